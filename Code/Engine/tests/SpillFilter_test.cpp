// The spill's filter: a key once added is always "maybe", through the filter's growth; keys never added are
// mostly "no" (else it saves nothing); a key is told apart by the field it was added under.
#include "SpillFilter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// IDs as fresh ones come: a counter in the first bytes, the rest fixed.
GUID Fresh(uint64_t n) {
  GUID g{};
  std::memcpy(&g, &n, sizeof n);
  g.Data4[7] = 0xC3;
  return g;
}

constexpr SpillFilter::Field kFields[] = {SpillFilter::Field::Item, SpillFilter::Field::AttributeItem,
                                          SpillFilter::Field::Parent, SpillFilter::Field::Child,
                                          SpillFilter::Field::LinkObject};

TEST(SpillFilterTest, AddedKeysStayMaybeThroughEveryStage) {
  SpillFilter filter(16);
  constexpr uint64_t kKeys = 20000;
  for (uint64_t n = 0; n < kKeys; ++n) {
    filter.Add(kFields[n % std::size(kFields)], Fresh(n));
    if (n % 3 == 0) filter.AddName(Fresh(n), u"name" + std::u16string(1, u'a' + n % 7));
  }
  EXPECT_GT(filter.Stages(), 5u) << "the filter never grew past its first stage";
  for (uint64_t n = 0; n < kKeys; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(filter.MayHold(kFields[n % std::size(kFields)], Fresh(n)));
    if (n % 3 == 0) {
      ASSERT_TRUE(filter.MayHoldName(Fresh(n), u"name" + std::u16string(1, u'a' + n % 7)));
    }
  }
}

TEST(SpillFilterTest, KeysNeverAddedAreMostlyNo) {
  SpillFilter filter(64);
  for (uint64_t n = 0; n < 5000; ++n) {
    filter.Add(SpillFilter::Field::Parent, Fresh(n));
    filter.AddName(Fresh(n), u"kept");
  }
  struct Case {
    const char* what;
    bool (*maybe)(const SpillFilter&, uint64_t);
  } cases[] = {
      {"other IDs",
       [](const SpillFilter& f, uint64_t n) { return f.MayHold(SpillFilter::Field::Parent, Fresh(n + 5000)); }},
      {"the same IDs as children",
       [](const SpillFilter& f, uint64_t n) { return f.MayHold(SpillFilter::Field::Child, Fresh(n)); }},
      {"the same IDs as items",
       [](const SpillFilter& f, uint64_t n) { return f.MayHold(SpillFilter::Field::Item, Fresh(n)); }},
      {"another name key", [](const SpillFilter& f, uint64_t n) { return f.MayHoldName(Fresh(n), u"other"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int maybe = 0;
    for (uint64_t n = 0; n < 5000; ++n) maybe += c.maybe(filter, n);
    EXPECT_LT(maybe, 250) << "more than 5% of the keys never added answer \"maybe\"";
  }
}

}  // namespace
