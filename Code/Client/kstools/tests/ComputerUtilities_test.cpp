// Share names, the calling user's name, the server's comment and local time.
#include <KsTools/KsToolsUtilities.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ComputerUtilitiesTest, ShareNamesWithReservedCharactersAreRefused) {
  CvTempStateRoot root;
  struct Case {
    std::u16string name;
    HRESULT result;
  } cases[] = {
      {u"Vaults", S_OK},
      {u"admin$", S_OK},  // a hidden share
      {u"with blank", S_OK},
      {u"a*b", static_cast<HRESULT>(0x8007007B)},
      {u"a?b", static_cast<HRESULT>(0x8007007B)},
      {u"a\\b", static_cast<HRESULT>(0x8007007B)},
      {u"x\"y", static_cast<HRESULT>(0x8007007B)},
      {u"a;b", static_cast<HRESULT>(0x8007007B)},
      {std::u16string(u"tab\there"), static_cast<HRESULT>(0x8007007B)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.result, KsValidateShareName(nullptr, c.name.c_str()));
  }
}

TEST(ComputerUtilitiesTest, TheCallingUserIsNamedWithItsDomain) {
  CvTempStateRoot root;
  BStr name;
  ASSERT_EQ(S_OK, KsGetUserSamName(&name));
  const std::u16string text = name.Get();
  const size_t slash = text.find(u'\\');
  ASSERT_NE(std::u16string::npos, slash) << WideToUtf8(text);
  EXPECT_GT(slash, 0u);
  EXPECT_LT(slash + 1, text.size());
}

TEST(ComputerUtilitiesTest, ThisComputerHasNoServerComment) {
  CvTempStateRoot root;
  EXPECT_EQ(nullptr, KsGetServerComment(nullptr));
}

TEST(ComputerUtilitiesTest, UniversalTimeBecomesTheLocalZonesTime) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "EST5", 1);  // five hours behind, no daylight time
  const DATE noon = 45000.5;  // 2023-03-15 12:00 UTC
  EXPECT_NEAR(noon - 5.0 / 24, KsToolsVariantTimeToLocal(noon), 1e-6);
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
