// The texts of the folder names' check and repair: the findings joined to the engine's with the paths they concern,
// and the numbered name a child that cannot be merged takes.
#include "KsVaultFolderNames.h"

#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VaultFolderNamesTextTest, TheFindingsJoinTheEnginesAndNameTheirPathsBelowTheCount) {
  const std::u16string kind = u"a child named as an earlier one in its folder";
  std::vector<std::u16string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back(u"\\F" + Utf8ToWide(std::to_string(i)));
  const struct {
    const char* what;
    std::u16string engine;
    LONG count;
    std::vector<std::u16string> paths;
    std::u16string text;
  } cases[] = {
      {"alone", u"", 2, {u"\\Crowd", u"\\A\\B"},
       u"2 inconsistencies were found: " + kind + u" (2).\n" + kind + u": \\Crowd, \\A\\B."},
      {"after the engine's lines", u"1 inconsistency was found: content file missing (1).\ncontent file missing: {A}.",
       1, {u"\\Crowd"},
       u"2 inconsistencies were found: content file missing (1); " + kind + u" (1).\ncontent file missing: {A}.\n" +
           kind + u": \\Crowd."},
      {"many paths", u"", 12, twelve,
       u"12 inconsistencies were found: " + kind + u" (12).\n" + kind +
           u": \\F1, \\F2, \\F3, \\F4, \\F5, \\F6, \\F7, \\F8, \\F9, \\F10 and 2 more."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WideToUtf8(c.text), WideToUtf8(KsVaultFolderNames::AddFinding(c.engine, c.count, c.paths)));
  }
}

TEST(VaultFolderNamesTextTest, ANumberedNameKeepsADocumentsExtensionLast) {
  const struct {
    std::u16string name;
    bool document;
    LONG n;
    std::u16string numbered;
  } cases[] = {
      {u"Report.txt", true, 2, u"Report (2).txt"},
      {u"archive.tar.gz", true, 3, u"archive.tar (3).gz"},
      {u"Crowd", false, 2, u"Crowd (2)"},
      {u"v1.2", false, 2, u"v1.2 (2)"},  // a folder's name has no extension
      {u".profile", true, 2, u".profile (2)"},
      {u"Notes.", true, 2, u"Notes. (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(WideToUtf8(c.numbered), WideToUtf8(KsVaultFolderNames::NumberedName(c.name, c.document, c.n)));
  }
}

}  // namespace
