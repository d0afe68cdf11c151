// The English resource library the build puts beside the programs: the library's search finds it, and it holds
// every text and picture the library reads from it.
#include <Ccl/Icons.h>
#include <Ccl/Text.h>

#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr LANGID kEnglish = 0x0409;

std::string ModuleFileName(HMODULE module) {
  std::array<WCHAR, 1024> path{};
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  const std::string name = WideToUtf8(std::u16string(path.data(), length));
  return name.substr(name.find_last_of('/') + 1);
}

TEST(CclResourceLibrary, IsFoundAndHoldsTheTexts) {
  HMODULE library = CcGetResourceModule();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(ModuleFileName(library), "CclRes.so");
  const std::vector<std::pair<UINT, std::u16string>> texts = {
      {1, u"OK"},        {2, u"Cancel"},      {3, u"&Abort"},     {4, u"&Retry"},
      {5, u"&Ignore"},   {6, u"&Yes"},        {7, u"&No"},        {8, u"Close"},
      {9, u"Help"},      {10, u"&Try Again"}, {11, u"&Continue"}, {16, u"Do not show this message again"},
      {20, u"&Details <<"}, {21, u"&Details >>"}};
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(std::u16string(CcLoadModuleString(library, id, kEnglish).GetString()), text) << id;
    EXPECT_EQ(std::u16string(CcLoadModuleString(library, id, 0).GetString()), text) << id;
  }
}

TEST(CclResourceLibrary, HoldsTheHelpButtonPictures) {
  for (WORD id : {WORD{0xFF04}, WORD{0xFF05}})
    for (int side : {16, 32}) {
      const QIcon icon = CcLoadIconResource(CcGetResourceModule(), id, side);
      ASSERT_FALSE(icon.isNull()) << id << " " << side;
      const QImage image = icon.pixmap(side, side).toImage();
      EXPECT_EQ(image.size(), QSize(side, side));
      // A round picture: the corners are clear, the middle is not.
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << id;
      EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 4)), 255) << id;
    }
}

}  // namespace
