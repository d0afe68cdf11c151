// The check's text with a vault's extra root folders added: in the form the engine's findings have, so that the
// tools read each kind with its count.
#include "KsVaultRootFolders.h"

#include <Base/Utf.h>

#include <gtest/gtest.h>

namespace {

TEST(VaultRootFoldersFindingTest, TheRootFoldersJoinTheEnginesFindingsAndTheirCount) {
  const struct {
    const char* what;
    std::u16string engine;
    LONG extra;
    std::u16string text;
  } cases[] = {
      {"alone, one", u"", 1, u"1 inconsistency was found: a root folder more than the vault's one (1)."},
      {"alone, two", u"", 2, u"2 inconsistencies were found: a root folder more than the vault's one (2)."},
      {"after one finding", u"1 inconsistency was found: a lost content file (1).", 1,
       u"2 inconsistencies were found: a lost content file (1); a root folder more than the vault's one (1)."},
      {"after two kinds", u"3 inconsistencies were found: a (2); b (1).", 2,
       u"5 inconsistencies were found: a (2); b (1); a root folder more than the vault's one (2)."},
      {"before the lines that name what the findings concern",
       u"1 inconsistency was found: content file missing (1).\ncontent file missing: {A}.", 1,
       u"2 inconsistencies were found: content file missing (1); a root folder more than the vault's one (1)."
       u"\ncontent file missing: {A}."},
      {"after a text of another form", u"The database is damaged.", 1,
       u"2 inconsistencies were found: The database is damaged (1); a root folder more than the vault's one (1)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WideToUtf8(c.text), WideToUtf8(KsVaultRootFolders::AddFinding(c.engine, c.extra)));
  }
}

}  // namespace
