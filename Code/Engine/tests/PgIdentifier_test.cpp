// Names from the registry that the server back end puts into statements.
#include "PgIdentifier.h"

#include <Base/Utf.h>
#include <gtest/gtest.h>

namespace {

TEST(PgIdentifier, OnlyPlainNamesAreQuotedAndEverythingElseRefused) {
  struct Case {
    std::u16string name;
    std::string quoted;  // empty: refused
  } cases[] = {
      {u"Vault1", "\"Vault1\""},
      {u"_x", "\"_x\""},
      {u"select", "\"select\""},  // a key word is harmless once quoted
      {std::u16string(63, u'a'), "\"" + std::string(63, 'a') + "\""},  // the server's longest name
      {std::u16string(64, u'a'), ""},
      {u"", ""},
      {u"1abc", ""},
      {u"a b", ""},
      {u"a\"b", ""},
      {u"x\"; DROP SCHEMA y; --", ""},
      {u"a-b", ""},
      {u"a.b", ""},
      {u"\u00e4bc", ""},  // letters beyond ASCII could change length or case under the server's rules
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    std::string out;
    const HRESULT hr = PgQuoteName(c.name, "schema", &out);
    if (!c.quoted.empty()) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(out, c.quoted);
    } else {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_FALSE(PgIsPlainName(c.name));
    }
  }
}

}  // namespace
