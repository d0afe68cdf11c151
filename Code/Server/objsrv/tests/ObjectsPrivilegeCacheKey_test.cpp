// The privilege cache's key: the user's names compare without regard to case, for letters beyond ASCII too, so
// that one user never gets two entries (or another user's entry) by the spelling of a name.
#include "KsPrivilegeCache.h"

#include <gtest/gtest.h>

#include <Base/Utf.h>

#include <string_view>
#include <vector>

namespace {

TEST(PrivilegeCacheKeyTest, NamesDifferingOnlyInCaseGiveOneKey) {
  struct Case {
    std::vector<std::u16string_view> first;
    std::vector<std::u16string_view> second;
    bool same;
  } cases[] = {
      {{u"MÜLLER", u"*"}, {u"müller", u"*"}, true},
      {{u"Ärzte", u"Öl"}, {u"ÄRZTE", u"öL"}, true},
      {{u"Müller"}, {u"Muller"}, false},
      {{u"a", u"b"}, {u"b", u"a"}, false},
      {{u"ab"}, {u"a", u"b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(std::u16string(c.first[0])));
    const KsPrivilegeCache::Key a = KsPrivilegeCache::MakeKey(u"Vault", GUID_NULL, c.first);
    const KsPrivilegeCache::Key b = KsPrivilegeCache::MakeKey(u"Vault", GUID_NULL, c.second);
    EXPECT_EQ(a.names == b.names, c.same);
  }
}

}  // namespace
