// What the file-system service's pages read and write in the registry of the test's state root.
#include "SnapinFixture.h"

#include "TemporaryLocation.h"

#include <KsTools/KsToolsUtilities.h>

#include <Registry/Registry.h>

#include <string>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

using FileServicePagesTest = SnapinTest;

TEST_F(FileServicePagesTest, TheTemporaryLocationIsWrittenAsTypedAndReadBackWithinItsLimit) {
  // Nothing stored yet: the system's temporary folder.
  EXPECT_EQ("", Narrow(TemporaryLocation::Read(nullptr)));
  const std::u16string tooLong(TemporaryLocation::kMaxChars + 1, u'x');
  const std::u16string longest(TemporaryLocation::kMaxChars, u'y');
  const struct Case {
    std::u16string written;
    std::u16string read;
  } cases[] = {
      {u"D:\\No Such\\Folder", u"D:\\No Such\\Folder"},
      // Choosing the system's folder keeps the value, empty.
      {u"", u""},
      {longest, longest},
      {tooLong, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S_OK, TemporaryLocation::Write(nullptr, CString(c.written)));
    EXPECT_EQ(Narrow(CString(c.read)), Narrow(TemporaryLocation::Read(nullptr)));
  }
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, TRUE, u"\\File System\\Parameters", &key));
  DWORD type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"TemporaryLocation", nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  RegCloseKey(key);
}

}  // namespace
