// The committed-row interface of the storage core, run against each back end: the embedded SQLite rows and the
// PostgreSQL rows. What one back end answers the other must answer too.
#include "PgRows.h"
#include "PgStoreSchema.h"
#include "PgTestSupport.h"
#include "SqliteRows.h"
#include "DataServerCheck.h"
#include "Store.h"
#include "StoreRows.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <Engine/EngineCodes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

enum class Backend { Sqlite, Postgres };

GUID Id(uint32_t n) { return GUID{n, 0x4242, 0x1111, {9, 8, 7, 6, 5, 4, 3, 2}}; }

// One back end's rows on a fresh store, and commits over them.
class RowsHarness {
 public:
  explicit RowsHarness(Backend backend) {
    if (backend == Backend::Sqlite) {
      EXPECT_EQ(Store::Open(root_.path() + "/rows.hdb", true, &store_), S_OK);
      rows_ = &store_->Rows();
      return;
    }
    account_ = PgTestAccount::Make();
    schema_ = PgUniqueName("store");
    std::unique_ptr<PgConnection> admin = PgConnect(account_.Account());
    EXPECT_EQ(PgCreateStoreSchema(*admin, "\"" + schema_ + "\""), S_OK);
    pg_ = OpenPg();
    rows_ = pg_.get();
  }

  // Another client of the same server store (its own connections).
  std::unique_ptr<PgRows> OpenPg() {
    std::unique_ptr<PgRows> rows;
    EXPECT_EQ(PgRows::Open(account_.Account(), Utf8ToWide(schema_), &rows), S_OK);
    return rows;
  }

  StoreRows& Rows() { return *rows_; }

  // One commit through `rows` (default: the harness's); body gets the commit's moment. The commit is kept
  // when the body succeeds.
  HRESULT Commit(const std::function<HRESULT(StoreRows&, Moment)>& body, StoreRows* rows = nullptr,
                 Moment* stamped = nullptr) {
    StoreRows& r = rows ? *rows : *rows_;
    std::optional<Store::Access> lock;
    if (store_) lock.emplace(store_->Lock());
    HRESULT hr = r.BeginCommit();
    if (FAILED(hr)) return hr;
    Moment m = 0;
    hr = r.StampCommit(&m);
    if (SUCCEEDED(hr)) hr = body(r, m);
    if (SUCCEEDED(hr) && stamped) *stamped = m;
    const HRESULT end = r.EndCommit(SUCCEEDED(hr));
    return FAILED(hr) ? hr : end;
  }

  const PgTestAccount& Account() const { return account_; }
  const std::string& Schema() const { return schema_; }

 private:
  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
  PgTestAccount account_;
  std::string schema_;
  std::unique_ptr<PgRows> pg_;
  StoreRows* rows_ = nullptr;
};

StoreValue Value(uint16_t vt) {
  StoreValue v;
  v.vt = vt;
  return v;
}

class StoreRowsTest : public ::testing::TestWithParam<Backend> {
 protected:
  RowsHarness h{GetParam()};
};

TEST_P(StoreRowsTest, ItemAndAttributeVersionsReadBackAtEachMoment) {
  const GUID item = Id(1), cls = Id(2), level = Id(3);
  struct Case {
    const char16_t* key;
    StoreValue value;
  };
  std::vector<Case> cases;
  StoreValue text = Value(VT_BSTR);
  text.s = u"Gr\u00fc\u00dfe 'x'; -- \u20ac";
  StoreValue bytes = Value(VT_ARRAY | VT_UI1);
  bytes.bytes = {0, 1, 0xFF, 0x5C, 0x78};
  StoreValue real = Value(VT_R8);
  real.d = 0.1 + 0.2;
  StoreValue date = Value(VT_DATE);
  date.d = 46000.123456789;
  StoreValue big = Value(VT_I8);
  big.i = -9007199254740993;
  StoreValue flag = Value(VT_BOOL);
  flag.i = -1;
  // The characters the server's bulk row form gives meaning to (field and row ends, its escape, its null mark).
  StoreValue control = Value(VT_BSTR);
  control.s = std::u16string(u"a\tb\nc\rd\\e\\N\0f", 13);
  StoreValue controlBytes = Value(VT_ARRAY | VT_UI1);
  controlBytes.bytes = {'\t', '\n', '\r', '\\', 'N', 0};
  cases = {{u"TEXT", text}, {u"BYTES", bytes}, {u"REAL", real}, {u"DATE", date}, {u"BIG", big}, {u"FLAG", flag},
           {u"NONE", StoreValue{}}, {u"CONTROL", control}, {u"CONTROLBYTES", controlBytes}};
  Moment first = 0, second = 0;
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment m) {
                  HRESULT hr = r.WriteItemRow(StoreItem{item, cls, 0x10, true, m}, false, m);
                  for (const Case& c : cases) {
                    if (SUCCEEDED(hr))
                      hr = r.WriteAttributeRow(item, c.key, StoreAttribute{c.key, GUID{}, 1, c.value, m}, true, m);
                  }
                  if (SUCCEEDED(hr))
                    hr = r.WriteAttributeRow(item, u"TEXT", StoreAttribute{u"Text", level, 0, real, m}, true, m);
                  if (SUCCEEDED(hr)) hr = r.WriteCounter(item, u"n", 7, m);
                  return hr;
                },
                nullptr, &first),
            S_OK);
  StoreValue changed = Value(VT_I4);
  changed.i = 42;
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment m) {
                  bool current = false;
                  HRESULT hr = r.ItemIsCurrent(item, &current);
                  EXPECT_TRUE(current);
                  if (SUCCEEDED(hr))
                    hr = r.WriteAttributeRow(item, u"BIG", StoreAttribute{u"Big", GUID{}, 0, changed, m}, false, m);
                  StoreAttribute gone{u"REAL", GUID{}, 0, {}, m};
                  gone.removed = true;
                  if (SUCCEEDED(hr)) hr = r.WriteAttributeRow(item, u"REAL", gone, false, m);
                  if (SUCCEEDED(hr)) hr = r.WriteCounter(item, u"n", 8, m);
                  return hr;
                },
                nullptr, &second),
            S_OK);
  ASSERT_LT(first, second);
  Moment last = 0;
  ASSERT_EQ(h.Rows().ReadLastMoment(&last), S_OK);
  EXPECT_EQ(last, second);

  bool found = false;
  StoreItem read;
  ASSERT_EQ(h.Rows().ReadItem(item, kStoreForever, &found, &read), S_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(read.classId, cls);
  EXPECT_EQ(read.state, 0x10);
  EXPECT_TRUE(read.locked);
  EXPECT_EQ(read.created, first);
  ASSERT_EQ(h.Rows().ReadItem(item, first - kStoreMillisecond, &found, &read), S_OK);
  EXPECT_FALSE(found);

  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.key));
    std::map<GUID, StoreAttribute> rows;
    ASSERT_EQ(h.Rows().ReadAttributeRows(item, c.key, first, &rows), S_OK);
    ASSERT_EQ(rows.count(GUID{}), 1u);
    EXPECT_EQ(rows[GUID{}].value, c.value);
    EXPECT_EQ(rows[GUID{}].name, c.key);
    EXPECT_EQ(rows[GUID{}].written, first);
  }
  std::map<GUID, StoreAttribute> rows;
  ASSERT_EQ(h.Rows().ReadAttributeRows(item, u"TEXT", kStoreForever, &rows), S_OK);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[level].value, real);
  ASSERT_EQ(h.Rows().ReadAttributeRows(item, u"BIG", kStoreForever, &rows), S_OK);
  EXPECT_EQ(rows[GUID{}].value, changed);
  rows.clear();
  ASSERT_EQ(h.Rows().ReadAttributeRows(item, u"REAL", kStoreForever, &rows), S_OK);
  EXPECT_TRUE(rows.empty());

  std::vector<std::u16string> since;
  ASSERT_EQ(h.Rows().ListAttributeRows(item, kStoreForever, &first,
                                       [&](std::u16string&& key, StoreAttribute&&) { since.push_back(key); }),
            S_OK);
  EXPECT_EQ(since, std::vector<std::u16string>{u"BIG"});
  size_t atLevel = 0, all = 0;
  ASSERT_EQ(h.Rows().ListLevelAttributeRows(item, level, [&](std::u16string&&, StoreAttribute&&) { ++atLevel; }), S_OK);
  ASSERT_EQ(h.Rows().ListAttributeRows(item, kStoreForever, nullptr, [&](std::u16string&&, StoreAttribute&&) { ++all; }),
            S_OK);
  EXPECT_EQ(atLevel, 1u);
  EXPECT_EQ(all, cases.size());  // REAL gone, TEXT at two levels

  std::vector<GUID> items;
  ASSERT_EQ(h.Rows().ListItems(&cls, kStoreForever, &items), S_OK);
  EXPECT_EQ(items, std::vector<GUID>{item});
  items.clear();
  ASSERT_EQ(h.Rows().ListItems(&item, kStoreForever, &items), S_OK);
  EXPECT_TRUE(items.empty());
}

// A read of one name at a past moment finds, at each level, the version valid then, however the levels' versions
// interleave: a level changed in every commit, one written once and kept, one made later and dropped, one made
// and then changed only long after. Commit k (1-based) writes the value k where a level changes.
TEST_P(StoreRowsTest, AttributeReadsAtEachMomentFindEachLevelsVersion) {
  const GUID item = Id(1), often = GUID{}, kept = Id(2), dropped = Id(3), late = Id(4);
  constexpr int kCommits = 12;
  // Per level, the commits that write it (a value k), and the one that drops it (0: none).
  const struct Level {
    GUID level;
    std::vector<int> writes;
    int drop;
  } levels[] = {{often, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0}, {kept, {1}, 0}, {dropped, {3, 5}, 8},
                {late, {2, 11}, 0}};
  std::vector<Moment> moments(kCommits + 1);
  for (int k = 1; k <= kCommits; ++k) {
    ASSERT_EQ(h.Commit(
                  [&](StoreRows& r, Moment m) {
                    HRESULT hr = S_OK;
                    for (const Level& l : levels) {
                      const bool first = l.writes.front() == k;
                      if (std::count(l.writes.begin(), l.writes.end(), k)) {
                        StoreValue v = Value(VT_I4);
                        v.i = k;
                        if (SUCCEEDED(hr)) hr = r.WriteAttributeRow(item, u"V", StoreAttribute{u"V", l.level, 0, v, m}, first, m);
                      }
                      if (l.drop == k) {
                        StoreAttribute gone{u"V", l.level, 0, {}, m};
                        gone.removed = true;
                        if (SUCCEEDED(hr)) hr = r.WriteAttributeRow(item, u"V", gone, false, m);
                      }
                    }
                    // A name before it that had a value only over commits 1 and 2 (then none current).
                    if ((k == 1 || k == 3) && SUCCEEDED(hr)) {
                      StoreAttribute u{u"U", often, 0, Value(VT_I4), m};
                      u.removed = k == 3;
                      hr = r.WriteAttributeRow(item, u"U", u, k == 1, m);
                    }
                    // A second name, whose versions the listing of the item's names must step over too.
                    if (k % 4 == 2 && SUCCEEDED(hr)) {
                      StoreValue v = Value(VT_I4);
                      v.i = 100 + k;
                      hr = r.WriteAttributeRow(item, u"W", StoreAttribute{u"W", often, 0, v, m}, k == 2, m);
                    }
                    return hr;
                  },
                  nullptr, &moments[k]),
              S_OK);
  }
  for (int k = 1; k <= kCommits; ++k) {
    // After the last commit, the present moment too: its reads step past the ended versions to the current ones.
    std::vector<Moment> ats{moments[k], moments[k] + kStoreMillisecond / 2};
    if (k == kCommits) ats.push_back(kStoreForever);
    for (Moment at : ats) {
      SCOPED_TRACE("after commit " + std::to_string(k) + (at == kStoreForever ? ", now" : ""));
      std::map<GUID, StoreAttribute> rows;
      ASSERT_EQ(h.Rows().ReadAttributeRows(item, u"V", at, &rows), S_OK);
      std::map<GUID, int64_t> expected;
      for (const Level& l : levels) {
        int last = 0;
        for (int w : l.writes) last = w <= k ? w : last;
        if (last && !(l.drop && l.drop <= k)) expected[l.level] = last;
      }
      std::map<GUID, int64_t> read;
      for (const auto& [level, row] : rows) read[level] = row.value.i;
      EXPECT_EQ(read, expected);
      // Every name of the item at once: the same rows of V, and W's version of then; since a moment, those of
      // them written after it.
      std::map<std::pair<std::u16string, GUID>, int64_t> all, expectedAll;
      for (const auto& [level, value] : expected) expectedAll[{u"V", level}] = value;
      if (k >= 2) expectedAll[{u"W", often}] = 100 + (k - 2) / 4 * 4 + 2;
      if (k < 3) expectedAll[{u"U", often}] = 0;
      std::map<std::pair<std::u16string, GUID>, Moment> written;
      ASSERT_EQ(h.Rows().ListAttributeRows(item, at, nullptr,
                                           [&](std::u16string&& key, StoreAttribute&& a) {
                                             all[{key, a.level}] = a.value.i;
                                             written[{key, a.level}] = a.written;
                                           }),
                S_OK);
      EXPECT_EQ(all, expectedAll);
      std::map<std::pair<std::u16string, GUID>, int64_t> since, expectedSince;
      const Moment after = moments[(k + 1) / 2];
      for (const auto& [key, value] : all) {
        if (written[key] > after) expectedSince[key] = value;
      }
      ASSERT_EQ(h.Rows().ListAttributeRows(item, at, &after,
                                           [&](std::u16string&& key, StoreAttribute&& a) {
                                             since[{key, a.level}] = a.value.i;
                                           }),
                S_OK);
      EXPECT_EQ(since, expectedSince);
    }
  }
  std::map<GUID, StoreAttribute> before;
  ASSERT_EQ(h.Rows().ReadAttributeRows(item, u"V", moments[1] - kStoreMillisecond, &before), S_OK);
  EXPECT_TRUE(before.empty());
}

// Link reads at and between each commit find each link's version of then, through either end and with the
// filter's other fields: a link changed in every commit, one removed, one made later at a level of its own and
// changed again, and one to the same child from another parent.
TEST_P(StoreRowsTest, LinkReadsAtEachMomentFindEachLinksVersion) {
  const GUID parent = Id(10), otherParent = Id(20), r1 = Id(11), r2 = Id(12), level = Id(2);
  constexpr int kCommits = 8;
  const struct Link {
    StoreLinkKey key;
    GUID level;
    std::vector<int> writes;  // the commits that write it (word 100 + k)
    int remove;               // the commit that removes it (0: none)
  } links[] = {{{parent, Id(1), GUID{}, r1}, GUID{}, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
               {{parent, Id(2), GUID{}, r2}, GUID{}, {1}, 5},
               {{parent, Id(3), GUID{}, r1}, level, {3, 6}, 0},
               {{otherParent, Id(1), GUID{}, r1}, GUID{}, {2}, 0}};
  std::vector<Moment> moments(kCommits + 1);
  for (int k = 1; k <= kCommits; ++k) {
    ASSERT_EQ(h.Commit(
                  [&](StoreRows& r, Moment m) {
                    HRESULT hr = S_OK;
                    for (const Link& l : links) {
                      StoreLink row;
                      row.key = l.key, row.level = l.level, row.created = m, row.word = 100 + k;
                      if (std::count(l.writes.begin(), l.writes.end(), k) && SUCCEEDED(hr))
                        hr = r.WriteLinkRow(row, l.writes.front() == k, m);
                      row.removed = true;
                      if (l.remove == k && SUCCEEDED(hr)) hr = r.WriteLinkRow(row, false, m);
                    }
                    return hr;
                  },
                  nullptr, &moments[k]),
              S_OK);
  }
  StoreLinkFilter byParent, byParentAndRole, byChild, byChildAndRole, byBothEnds;
  byParent.parent = byParentAndRole.parent = byBothEnds.parent = parent;
  byParentAndRole.role = byChildAndRole.role = r1;
  byChild.child = byChildAndRole.child = Id(1);
  byBothEnds.child = Id(3);
  auto meets = [](const StoreLinkFilter& f, const StoreLinkKey& key) {
    return (!f.parent || *f.parent == key.parent) && (!f.child || *f.child == key.child) &&
           (!f.role || *f.role == key.role);
  };
  using Seen = std::map<std::tuple<GUID, GUID, GUID, GUID>, uint32_t>;  // parent, child, role, level -> word
  for (int k = 1; k <= kCommits; ++k) {
    // After the last commit, the present moment too: its reads step past the ended versions to the current ones.
    std::vector<Moment> ats{moments[k], moments[k] + kStoreMillisecond / 2};
    if (k == kCommits) ats.push_back(kStoreForever);
    for (Moment at : ats) {
      for (const StoreLinkFilter* f : {&byParent, &byParentAndRole, &byChild, &byChildAndRole, &byBothEnds}) {
        SCOPED_TRACE("after commit " + std::to_string(k) + ", filter " + std::to_string(f - &byParent));
        Seen expected, read;
        for (const Link& l : links) {
          int last = 0;
          for (int w : l.writes) last = w <= k ? w : last;
          if (last && !(l.remove && l.remove <= k) && meets(*f, l.key))
            expected[{l.key.parent, l.key.child, l.key.role, l.level}] = 100 + last;
        }
        std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> rows;
        ASSERT_EQ(h.Rows().ReadLinkRows(*f, at, &rows), S_OK);
        for (const auto& [key, l] : rows) read[{l.key.parent, l.key.child, l.key.role, l.level}] = l.word;
        EXPECT_EQ(read, expected);
      }
    }
  }
}

// Items are listed in the IDs' order (their bytes), whatever the order they were made in, at the present and at
// a past moment.
TEST_P(StoreRowsTest, ItemsAreListedInIdOrder) {
  const std::vector<GUID> made = {Id(3), Id(256), Id(1), Id(70000), Id(2)};
  Moment first = 0;
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment m) {
                  HRESULT hr = S_OK;
                  for (size_t i = 0; i + 1 < made.size() && SUCCEEDED(hr); ++i)
                    hr = r.WriteItemRow(StoreItem{made[i], Id(9), 0, false, m}, true, m);
                  return hr;
                },
                nullptr, &first),
            S_OK);
  ASSERT_EQ(h.Commit([&](StoreRows& r, Moment m) {
              return r.WriteItemRow(StoreItem{made.back(), Id(9), 0, false, m}, true, m);
            }),
            S_OK);
  for (Moment m : {kStoreForever, first}) {
    std::vector<GUID> listed, ofClass;
    ASSERT_EQ(h.Rows().ListItems(nullptr, m, &listed), S_OK);
    const GUID cls = Id(9);
    ASSERT_EQ(h.Rows().ListItems(&cls, m, &ofClass), S_OK);
    std::vector<GUID> want(made.begin(), made.end() - (m == first ? 1 : 0));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want);
    EXPECT_EQ(ofClass, want);
  }
}

TEST_P(StoreRowsTest, LinksKeepTheirOrderAndVersionsAndGoWithAPurge) {
  const GUID parent = Id(10), role = Id(11), other = Id(12);
  auto link = [&](uint32_t child, const GUID& r, Moment m) {
    StoreLink l;
    l.key = {parent, Id(child), GUID{}, r};
    l.created = m;
    l.word = 0xFFFFFFFF;
    l.kind = 3;
    return l;
  };
  Moment first = 0;
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment m) {
                  HRESULT hr = S_OK;
                  for (uint32_t child : {30u, 20u, 25u})
                    if (SUCCEEDED(hr)) hr = r.WriteLinkRow(link(child, role, m), true, m);
                  if (SUCCEEDED(hr)) hr = r.WriteLinkRow(link(40, other, m), true, m);
                  return hr;
                },
                nullptr, &first),
            S_OK);
  ASSERT_EQ(h.Commit([&](StoreRows& r, Moment m) {
              StoreLink ended = link(20, role, first);
              ended.deleted = m;
              return r.WriteLinkRow(ended, false, m);
            }),
            S_OK);
  StoreLinkFilter byRole;
  byRole.parent = parent;
  byRole.role = role;
  std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> rows;
  ASSERT_EQ(h.Rows().ReadLinkRows(byRole, kStoreForever, &rows), S_OK);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<StoreLink> inOrder;
  for (auto& [key, l] : rows) inOrder.push_back(l);
  std::sort(inOrder.begin(), inOrder.end(), [](const StoreLink& a, const StoreLink& b) { return a.order < b.order; });
  ASSERT_EQ(inOrder.size(), 3u);
  // The rows in the order written; the ended link's new version is a row written after the others.
  EXPECT_EQ(inOrder[0].key.child, Id(30));
  EXPECT_EQ(inOrder[1].key.child, Id(25));
  EXPECT_EQ(inOrder[2].key.child, Id(20));
  EXPECT_NE(inOrder[2].deleted, 0);
  EXPECT_EQ(inOrder[0].word, 0xFFFFFFFFu);
  EXPECT_EQ(inOrder[0].kind, 3);
  rows.clear();
  ASSERT_EQ(h.Rows().ReadLinkRows(byRole, first, &rows), S_OK);
  EXPECT_EQ(std::get<1>(*rows.begin()).deleted, 0);  // as it was before the second commit
  StoreLinkFilter byChild;
  byChild.child = Id(40);
  rows.clear();
  ASSERT_EQ(h.Rows().ReadLinkRows(byChild, kStoreForever, &rows), S_OK);
  EXPECT_EQ(rows.size(), 1u);

  ASSERT_EQ(h.Commit([&](StoreRows& r, Moment) { return r.PurgeItemRows(Id(40)); }), S_OK);
  rows.clear();
  ASSERT_EQ(h.Rows().ReadLinkRows(byChild, first, &rows), S_OK);
  EXPECT_TRUE(rows.empty());  // every version, also those of the past
}

TEST_P(StoreRowsTest, CommitThatIsNotKeptLeavesNothing) {
  Moment before = 0;
  ASSERT_EQ(h.Rows().ReadLastMoment(&before), S_OK);
  EXPECT_EQ(h.Commit([&](StoreRows& r, Moment m) {
              HRESULT hr = r.WriteItemRow(StoreItem{Id(5), Id(6), 0, false, m}, false, m);
              return SUCCEEDED(hr) ? E_ABORT : hr;
            }),
            E_ABORT);
  bool found = true;
  StoreItem item;
  ASSERT_EQ(h.Rows().ReadItem(Id(5), kStoreForever, &found, &item), S_OK);
  EXPECT_FALSE(found);
  Moment after = 0;
  ASSERT_EQ(h.Rows().ReadLastMoment(&after), S_OK);
  EXPECT_EQ(after, before);
}

TEST_P(StoreRowsTest, IdsCountersCatalogueAndFileSteps) {
  uint64_t a = 0, b = 0;
  ASSERT_EQ(h.Rows().ReserveIds(1024, &a), S_OK);
  ASSERT_EQ(h.Rows().ReserveIds(10, &b), S_OK);
  EXPECT_EQ(b, a + 1024);

  const GUID owner = Id(50);
  struct Case {
    const char16_t* name;
    std::optional<uint32_t> from;
    uint32_t step;
    uint32_t expected;
  } cases[] = {
      {u"c", std::nullopt, 1, 1}, {u"c", std::nullopt, 1, 2}, {u"c", 41u, 1, 42}, {u"c", std::nullopt, 1, 43},
      {u"C", std::nullopt, 1, 1},  // names are exact
      {u"wrap", 0xFFFFFFFEu, 1, 0xFFFFFFFFu}, {u"wrap", std::nullopt, 1, 0},
      // a block of numbers at once: from nothing, from the stored value, from a given one, across the wrap
      {u"block", std::nullopt, 64, 64}, {u"block", std::nullopt, 64, 128}, {u"block", 1000u, 64, 1064},
      {u"block", 0xFFFFFFF0u, 64, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name) + " " + std::to_string(c.expected));
    uint32_t value = 7;
    ASSERT_EQ(h.Rows().AdvanceCounter(owner, c.name, c.from ? &*c.from : nullptr, c.step, &value), S_OK);
    EXPECT_EQ(value, c.expected);
    ASSERT_EQ(h.Rows().ReadCounter(owner, c.name, &value), S_OK);
    EXPECT_EQ(value, c.expected);
  }
  uint32_t none = 7;
  ASSERT_EQ(h.Rows().ReadCounter(Id(51), u"c", &none), S_OK);
  EXPECT_EQ(none, 0u);

  ASSERT_EQ(h.Rows().RegisterAttribute(u"ZETA", u"Zeta", VT_I4, 0), S_OK);
  ASSERT_EQ(h.Rows().RegisterAttribute(u"ALPHA", u"alpha", VT_BSTR, 1), S_OK);
  ASSERT_EQ(h.Rows().RegisterAttribute(u"ALPHA", u"Alpha", VT_DATE, 1), S_OK);
  ASSERT_EQ(h.Rows().RegisterAttribute(u"_SYS", u"_sys", VT_I2, 0), S_OK);
  std::vector<std::pair<std::u16string, uint16_t>> names;
  ASSERT_EQ(h.Rows().ListAttributeNames(&names), S_OK);
  const std::vector<std::pair<std::u16string, uint16_t>> expected{
      {u"Alpha", VT_DATE}, {u"Zeta", VT_I4}, {u"_sys", VT_I2}};  // by the key's bytes: '_' after letters
  EXPECT_EQ(names, expected);
  EXPECT_EQ(h.Rows().SetItemOption(owner, 3), S_OK);
  EXPECT_EQ(h.Rows().SetItemOption(owner, 4), S_OK);
  EXPECT_EQ(h.Rows().DeclareProperty(u"A.B", 1, 2), S_OK);
  EXPECT_EQ(h.Rows().DeclareProperty(u"A.B", 3, 4), S_OK);

  int64_t first = 0, last = 0;
  ASSERT_EQ(h.Commit([&](StoreRows& r, Moment) {
              return r.RecordSteps("1 2", {{"/s/a", "/t/a"}, {"", "/t/b"}}, &first, &last);
            }),
            S_OK);
  EXPECT_EQ(last, first + 1);
  std::vector<StoreRows::RecordedStep> steps;
  ASSERT_EQ(h.Rows().ListSteps(&steps), S_OK);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].owner, "1 2");
  EXPECT_EQ(steps[0].step.source, "/s/a");
  EXPECT_EQ(steps[1].step.source, "");
  EXPECT_EQ(steps[1].step.target, "/t/b");
  ASSERT_EQ(h.Rows().ForgetSteps(first, first), S_OK);
  ASSERT_EQ(h.Rows().ListSteps(&steps), S_OK);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].seq, last);
}

// Rows that break the store's keys fail the commit, wherever the back end finds out (at the row or at the end),
// and nothing of the commit stays.
TEST_P(StoreRowsTest, ACommitWhoseRowsBreakAKeyLeavesNothing) {
  const GUID item = Id(1);
  const HRESULT hr = h.Commit([&](StoreRows& r, Moment m) {
    HRESULT result = r.WriteItemRow(StoreItem{item, Id(2), 0, false, m}, false, m);
    for (int i = 0; i < 2 && SUCCEEDED(result); ++i)
      result = r.WriteAttributeRow(item, u"A", StoreAttribute{u"A", GUID{}, 0, Value(VT_I4), m}, true, m);
    return result;
  });
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  bool found = true;
  StoreItem read;
  ASSERT_EQ(h.Rows().ReadItem(item, kStoreForever, &found, &read), S_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(h.Commit([&](StoreRows& r, Moment m) { return r.WriteItemRow(StoreItem{item, Id(2), 0, false, m}, false, m); }),
            S_OK)
      << "the connection goes on working";
}

// Attributes whose item has no row at all (a store damaged outside the engine, or written by an older one) are
// reported by the check and dropped by the mend; the attributes of items that exist stay.
TEST_P(StoreRowsTest, CheckReportsAndMendDropsAttributesOfAnItemWithoutRows) {
  const GUID kept = Id(1), gone = Id(2);
  ASSERT_EQ(h.Commit([&](StoreRows& r, Moment m) {
    HRESULT hr = r.WriteItemRow(StoreItem{kept, Id(9), 0, false, m}, true, m);
    for (const GUID& item : {kept, gone})
      for (const char16_t* key : {u"A", u"B"})
        if (SUCCEEDED(hr)) hr = r.WriteAttributeRow(item, key, StoreAttribute{key, GUID{}, 0, Value(VT_I4), m}, true, m);
    return hr;
  }),
            S_OK);
  std::vector<std::string> problems;
  ASSERT_EQ(h.Rows().CheckRows(&problems), S_OK);
  EXPECT_EQ(problems, std::vector<std::string>{DataServerCheck::Finding("attribute of an item that has no row", gone)});

  ASSERT_EQ(h.Rows().MendRows(), S_OK);
  problems.clear();
  ASSERT_EQ(h.Rows().CheckRows(&problems), S_OK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  const std::pair<GUID, size_t> expected[] = {{kept, 2}, {gone, 0}};
  for (const auto& [item, count] : expected) {
    size_t rows = 0;
    ASSERT_EQ(h.Rows().ListAttributeRows(item, kStoreForever, nullptr, [&](std::u16string&&, StoreAttribute&&) { ++rows; }),
              S_OK);
    EXPECT_EQ(rows, count);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreRowsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

// What only a server store meets: connections that drop, and clients in other sessions committing at once.
class PgRowsTest : public ::testing::Test {
 protected:
  RowsHarness h{Backend::Postgres};
};

TEST_F(PgRowsTest, ConnectionLostMidCommitAppliesNothingAndTheNextCommitReconnects) {
  auto& rows = static_cast<PgRows&>(h.Rows());
  ASSERT_EQ(rows.BeginCommit(), S_OK);
  Moment m = 0;
  ASSERT_EQ(rows.StampCommit(&m), S_OK);
  ASSERT_EQ(rows.WriteItemRow(StoreItem{Id(7), Id(8), 0, false, m}, false, m), S_OK);
  std::unique_ptr<PgConnection> admin = PgConnect(PgSuperuser());
  ASSERT_EQ(admin->Exec("SELECT pg_terminate_backend($1::integer)", {std::to_string(rows.CommitBackendPid())}), S_OK);
  const HRESULT write = rows.WriteItemRow(StoreItem{Id(9), Id(8), 0, false, m}, false, m);
  EXPECT_EQ(write, KSCI_E_ENGINE_NOT_AVAILABLE);
  EXPECT_EQ(rows.EndCommit(true), KSCI_E_COMMIT_FAILED);
  bool found = true;
  StoreItem item;
  ASSERT_EQ(rows.ReadItem(Id(7), kStoreForever, &found, &item), S_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(h.Commit([&](StoreRows& r, Moment at) { return r.WriteItemRow(StoreItem{Id(7), Id(8), 0, false, at}, false, at); }),
            S_OK);
  ASSERT_EQ(rows.ReadItem(Id(7), kStoreForever, &found, &item), S_OK);
  EXPECT_TRUE(found);
}

TEST_F(PgRowsTest, ClientsCommittingAtOnceLoseNoWriteAndStampDistinctMoments) {
  constexpr int kClients = 3, kCommits = 15;
  const GUID shared = Id(100);
  std::vector<std::unique_ptr<PgRows>> clients;
  for (int c = 0; c < kClients; ++c) clients.push_back(h.OpenPg());
  std::vector<std::vector<Moment>> moments(kClients);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      for (int k = 0; k < kCommits; ++k) {
        Moment m = 0;
        StoreValue v = Value(VT_I4);
        v.i = c * 1000 + k;
        HRESULT hr = h.Commit(
            [&](StoreRows& r, Moment at) {
              HRESULT w = r.WriteItemRow(StoreItem{Id(1000 + c * 100 + k), Id(1), 0, false, at}, false, at);
              // Every client also writes one attribute of one item: each commit's value becomes one version.
              if (SUCCEEDED(w)) w = r.WriteAttributeRow(shared, u"LAST", StoreAttribute{u"Last", GUID{}, 0, v, at},
                                                        false, at);
              return w;
            },
            clients[c].get(), &m);
        if (FAILED(hr)) ++failures;
        moments[c].push_back(m);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  const GUID cls = Id(1);
  std::vector<GUID> items;
  ASSERT_EQ(h.Rows().ListItems(&cls, kStoreForever, &items), S_OK);
  EXPECT_EQ(items.size(), size_t{kClients * kCommits});
  std::vector<Moment> all;
  for (const auto& client : moments) all.insert(all.end(), client.begin(), client.end());
  std::sort(all.begin(), all.end());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i] - all[i - 1], kStoreMomentStep * 0.999) << i;
  std::unique_ptr<PgConnection> reader = PgConnect(h.Account().Account());
  PgResult versions;
  ASSERT_EQ(reader->Exec("SELECT count(*), count(*) FILTER (WHERE vto = 1e9) FROM \"" + h.Schema() +
                             "\".attrs WHERE namekey = 'LAST'",
                         {}, &versions),
            S_OK);
  EXPECT_EQ(versions.Text(0, 0), std::to_string(kClients * kCommits));
  EXPECT_EQ(versions.Text(0, 1), "1");
}

// The reads at a past moment keep one plan made without their values; every other statement of the store (the
// query index's reads on the reading connection among them) keeps the server's own choice, plans made for its
// values, after the past reads have run as well as before.
TEST_F(PgRowsTest, OnlyThePastReadsKeepAPlanMadeWithoutTheirValues) {
  auto& rows = static_cast<PgRows&>(h.Rows());
  const GUID item = Id(1);
  std::vector<Moment> moments;
  for (int k = 1; k <= 2; ++k) {
    Moment at = 0;
    ASSERT_EQ(h.Commit(
                  [&](StoreRows& r, Moment m) {
                    StoreValue v = Value(VT_I4);
                    v.i = k;
                    return r.WriteAttributeRow(item, u"V", StoreAttribute{u"V", GUID{}, 0, v, m}, k == 1, m);
                  },
                  nullptr, &at),
              S_OK);
    moments.push_back(at);
  }
  for (int k = 1; k <= 2; ++k) {
    std::map<GUID, StoreAttribute> found;
    ASSERT_EQ(rows.ReadAttributeRows(item, u"V", moments[k - 1], &found), S_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.value.i, k);
  }
  PgResult mode;
  ASSERT_EQ(rows.ReadSql("SHOW plan_cache_mode", {}, &mode), S_OK);
  EXPECT_EQ(mode.Text(0, 0), "auto");
}

// A server store made before the indexes of ended and of current versions and of number keys (without them, or
// without some) gets the missing ones at its next open, under the names the statements' plans are read by; the
// number keys' one serves the lookups' expression.
TEST_F(PgRowsTest, AStoreWithoutTheVersionIndexesGetsThemAtItsNextOpen) {
  const std::vector<std::string> all = {"attrs_history", "links_ended_parent", "links_ended_child", "attrs_current",
                                        "links_current", "attrs_number"};
  const struct {
    const char* what;
    std::vector<std::string> dropped;
  } cases[] = {{"none of them", all},
               {"all but the current links' one", {"links_current"}},
               {"all but the number keys' one", {"attrs_number"}}};
  std::unique_ptr<PgConnection> owner = PgConnect(h.Account().Account());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& index : c.dropped)
      ASSERT_EQ(owner->ExecScript("DROP INDEX \"" + h.Schema() + "\"." + index), S_OK);
    std::shared_ptr<Store> store;
    ASSERT_EQ(Store::OpenServer(h.Account().Account(), Utf8ToWide(h.Schema()), false, &store), S_OK);
    PgResult found;
    ASSERT_EQ(owner->Exec("SELECT indexname FROM pg_indexes WHERE schemaname = $1 ORDER BY indexname", {h.Schema()},
                          &found),
              S_OK);
    std::vector<std::string> names;
    for (int i = 0; i < found.Rows(); ++i) names.push_back(found.Text(i, 0));
    for (const std::string& index : all) EXPECT_EQ(std::count(names.begin(), names.end(), index), 1) << index;
  }
  // The upgrade knows the number keys' index by its name: the index of that name serves the lookups' expression.
  ASSERT_EQ(owner->ExecScript("SET enable_seqscan = off"), S_OK);
  PgResult plan;
  ASSERT_EQ(owner->Exec("EXPLAIN SELECT 1 FROM \"" + h.Schema() + "\".attrs WHERE namekey = 'x' AND " + kPgNumberKey +
                            " = ANY('{1,NaN}'::double precision[])",
                        {}, &plan),
            S_OK);
  std::string lines;
  for (int i = 0; i < plan.Rows(); ++i) lines += plan.Text(i, 0) + "\n";
  // An index of another expression would be scanned by the name alone, the keys compared row by row (a filter).
  EXPECT_NE(lines.find("attrs_number"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Filter"), std::string::npos) << lines;
}

// The entries a bitmap scan of the index meets for the statement (every entry of its range but those the server
// has marked dead), from the server's account of the scan; -1 when the plan does not scan that index so.
long IndexEntriesMet(PgConnection& c, const std::string& sql, const std::vector<PgParam>& params,
                     const std::string& index) {
  PgResult plan;
  if (c.ExecScript("SET enable_seqscan = off; SET enable_indexscan = off; SET enable_indexonlyscan = off") != S_OK ||
      c.Exec("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " + sql, params, &plan) != S_OK ||
      c.ExecScript("RESET enable_seqscan; RESET enable_indexscan; RESET enable_indexonlyscan") != S_OK)
    return -1;
  for (int i = 0; i < plan.Rows(); ++i) {
    const std::string line = plan.Text(i, 0);
    const size_t at = line.find("Bitmap Index Scan on " + index + " ");
    const size_t rows = line.find("actual rows=");
    if (at != std::string::npos && rows != std::string::npos) return std::stol(line.substr(rows + 12));
  }
  return -1;
}

// A value and a link that change at every commit leave the indexes of current versions a few entries of the versions
// those commits ended (dead rows, which the server keeps until a vacuum): reading an item's current values or a
// parent's current links through them meets a few entries, not one per version, however the read is planned. A
// store made before them, whose former indexes kept an entry per version, gets them at its next open, and keeps its
// values; one that holds two current versions of a link (which Check reports) keeps the former indexes until mended.
TEST_F(PgRowsTest, ValuesAndLinksChangedOftenLeaveFewEntriesInTheIndexesOfCurrentVersions) {
  constexpr int kChanges = 150;
  const GUID parent = Id(1), child = Id(2), role = Id(3);
  const StoreLinkKey link{parent, child, GUID{}, role};
  std::unique_ptr<PgConnection> owner = PgConnect(h.Account().Account());
  const std::string schema = "\"" + h.Schema() + "\"";
  ASSERT_EQ(owner->ExecScript("SET search_path TO " + schema + "; ALTER TABLE attrs SET (autovacuum_enabled = off); "
                              "ALTER TABLE links SET (autovacuum_enabled = off)"),
            S_OK);
  const std::string values = "SELECT 1 FROM attrs WHERE item=$1 AND vto>=1e9";
  const std::string links = "SELECT 1 FROM links WHERE parent=$1 AND vto>=1e9";
  const std::vector<PgParam> item{PgRows::GuidParam(parent)};
  auto change = [&](std::shared_ptr<Store>& store, int from) {
    for (int k = from; k < from + kChanges; ++k) {
      std::unique_ptr<StoreTransaction> t;
      ASSERT_EQ(store->Begin(nullptr, {}, &t), S_OK);
      if (k == 0) {
        ASSERT_EQ(t->CreateItem(parent, GUID{}), S_OK);
        ASSERT_EQ(t->CreateItem(child, GUID{}), S_OK);
        ASSERT_EQ(t->AddLink(link, 0, 7, {}), S_OK);
      }
      StoreValue v = Value(VT_I4);
      v.i = k;
      ASSERT_EQ(t->WriteAttribute(parent, u"_V", 0, {}, v), S_OK);
      ASSERT_EQ(t->UpdateLinkWord(link, static_cast<uint32_t>(k), {}), S_OK);
      ASSERT_EQ(t->Commit(), S_OK);
    }
  };
  auto expectFewEntries = [&] {
    EXPECT_LE(IndexEntriesMet(*owner, values, item, "attrs_current"), 3);
    EXPECT_LE(IndexEntriesMet(*owner, links, item, "links_current"), 3);
    EXPECT_GE(IndexEntriesMet(*owner, values, item, "attrs_current"), 1);
  };
  std::shared_ptr<Store> store;
  ASSERT_EQ(Store::OpenServer(h.Account().Account(), Utf8ToWide(h.Schema()), false, &store), S_OK);
  change(store, 0);
  expectFewEntries();

  // The former indexes (not unique, a parent's links by the parent alone) and format, as stores made before them
  // have: the store is upgraded and marked with the current format, which engines of the former one refuse.
  store.reset();
  ASSERT_EQ(owner->ExecScript("DROP INDEX attrs_current, links_current; CREATE INDEX attrs_current ON attrs(item, "
                              "namekey, level) WHERE vto >= 1e9; CREATE INDEX links_current ON links(parent) WHERE "
                              "vto >= 1e9; UPDATE meta SET number = 2 WHERE key = 'format'"),
            S_OK);
  ASSERT_EQ(Store::OpenServer(h.Account().Account(), Utf8ToWide(h.Schema()), false, &store), S_OK);
  PgResult format;
  ASSERT_EQ(owner->Exec("SELECT number FROM meta WHERE key = 'format'", {}, &format), S_OK);
  EXPECT_EQ(format.Text(0, 0), "3");
  change(store, kChanges);
  expectFewEntries();
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store->Begin(nullptr, {}, &t), S_OK);
  StoreValue v;
  ASSERT_EQ(t->ReadAttribute(parent, u"_V", {}, &v), S_OK);
  EXPECT_EQ(v.i, 2 * kChanges - 1);

  // Two current versions of the link: the former indexes stay until the store is mended.
  store.reset(), t.reset();
  ASSERT_EQ(owner->ExecScript("DROP INDEX attrs_current, links_current; CREATE INDEX attrs_current ON attrs(item, "
                              "namekey, level) WHERE vto >= 1e9; CREATE INDEX links_current ON links(parent) WHERE "
                              "vto >= 1e9; INSERT INTO links(parent, child, lobj, role, level, created, deleted, cctx, "
                              "dctx, word, reserved, kind, vfrom, vto) SELECT parent, child, lobj, role, level, "
                              "created, deleted, cctx, dctx, word, reserved, kind, vfrom, vto FROM links WHERE "
                              "vto >= 1e9"),
            S_OK);
  ASSERT_EQ(Store::OpenServer(h.Account().Account(), Utf8ToWide(h.Schema()), false, &store), S_OK);
  auto unique = [&] {
    PgResult r;
    EXPECT_EQ(owner->Exec("SELECT count(*) FROM pg_index WHERE indisunique AND indexrelid IN ('attrs_current'::regclass, "
                          "'links_current'::regclass)", {}, &r),
              S_OK);
    return r.Text(0, 0);
  };
  EXPECT_EQ(unique(), "0");
  EXPECT_EQ(store->Check(nullptr), S_FALSE);
  ASSERT_EQ(store->Mend(), S_OK);
  EXPECT_EQ(store->Check(nullptr), S_OK);
  EXPECT_EQ(unique(), "2");
}

// A commit that changes existing attribute values and links (ending their current versions, removing some) goes to
// the server in a few statements whatever the number of rows, as one that creates them does, and leaves exactly the
// versions that one statement per row would: the new values current, the old ones readable at their moment.
TEST_F(PgRowsTest, ChangingExistingValuesAndLinksTakesAFewStatementsAndKeepsEveryVersion) {
  constexpr uint32_t kRows = 3000;
  const GUID parent = Id(1), role = Id(2);
  auto link = [&](uint32_t n, uint32_t word) {
    StoreLink l;
    l.key = {parent, Id(10 + n), GUID{}, role};
    l.word = word;
    return l;
  };
  auto value = [](int64_t i) {
    StoreValue v = Value(VT_I4);
    v.i = i;
    return v;
  };
  Moment made = 0, changed = 0;
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment at) {
                  HRESULT hr = S_OK;
                  for (uint32_t n = 0; n < kRows && SUCCEEDED(hr); ++n) {
                    hr = r.WriteItemRow(StoreItem{Id(10 + n), Id(3), 0, false, at}, true, at);
                    if (SUCCEEDED(hr))
                      hr = r.WriteAttributeRow(Id(10 + n), u"V", StoreAttribute{u"V", GUID{}, 0, value(n), at}, true, at);
                    StoreLink l = link(n, 0);
                    l.created = at;
                    if (SUCCEEDED(hr)) hr = r.WriteLinkRow(l, true, at);
                  }
                  return hr;
                },
                nullptr, &made),
            S_OK);
  const uint64_t before = PgConnection::StatementsSent();
  ASSERT_EQ(h.Commit(
                [&](StoreRows& r, Moment at) {
                  HRESULT hr = S_OK;
                  for (uint32_t n = 0; n < kRows && SUCCEEDED(hr); ++n) {
                    StoreAttribute a{u"V", GUID{}, 0, value(n + 100000), at};
                    a.removed = n % 3 == 0;
                    hr = r.WriteAttributeRow(Id(10 + n), u"V", a, false, at);
                    StoreLink l = link(n, 7);
                    l.created = made;
                    l.removed = n % 5 == 0;
                    if (SUCCEEDED(hr)) hr = r.WriteLinkRow(l, false, at);
                  }
                  return hr;
                },
                nullptr, &changed),
            S_OK);
  EXPECT_LT(PgConnection::StatementsSent() - before, 20u) << "a round trip per changed row";
  for (uint32_t n = 0; n < kRows; n += 7) {
    SCOPED_TRACE(n);
    std::map<GUID, StoreAttribute> now, then;
    ASSERT_EQ(h.Rows().ReadAttributeRows(Id(10 + n), u"V", kStoreForever, &now), S_OK);
    ASSERT_EQ(h.Rows().ReadAttributeRows(Id(10 + n), u"V", made, &then), S_OK);
    ASSERT_EQ(then.size(), 1u);
    EXPECT_EQ(then.begin()->second.value.i, n);
    if (n % 3 == 0) {
      EXPECT_TRUE(now.empty());
    } else {
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(now.begin()->second.value.i, n + 100000);
      EXPECT_EQ(now.begin()->second.written, changed);
    }
  }
  StoreLinkFilter byParent;
  byParent.parent = parent;
  std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> now, then;
  ASSERT_EQ(h.Rows().ReadLinkRows(byParent, kStoreForever, &now), S_OK);
  ASSERT_EQ(h.Rows().ReadLinkRows(byParent, made, &then), S_OK);
  EXPECT_EQ(then.size(), size_t{kRows});
  for (const auto& [key, l] : then) EXPECT_EQ(l.word, 0u);
  EXPECT_EQ(now.size(), size_t{kRows - (kRows + 4) / 5});
  for (const auto& [key, l] : now) EXPECT_EQ(l.word, 7u);
  std::vector<std::string> problems;
  ASSERT_EQ(h.Rows().CheckRows(&problems), S_OK);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(PgRowsTest, ClientsReservingIdsAndCountingAtOnceNeverShareAValue) {
  constexpr int kClients = 3, kRounds = 20;
  std::vector<std::unique_ptr<PgRows>> clients;
  for (int c = 0; c < kClients; ++c) clients.push_back(h.OpenPg());
  std::vector<std::vector<uint64_t>> seen(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      for (int k = 0; k < kRounds; ++k) {
        uint64_t first = 0;
        uint32_t value = 0;
        if (clients[c]->ReserveIds(1000, &first) == S_OK) seen[c].push_back(first);
        if (clients[c]->AdvanceCounter(Id(1), u"n", nullptr, 1, &value) == S_OK) seen[c].push_back(uint64_t{1} << 40 | value);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<uint64_t> all;
  size_t count = 0;
  for (const auto& client : seen) all.insert(client.begin(), client.end()), count += client.size();
  EXPECT_EQ(count, size_t{2 * kClients * kRounds});
  EXPECT_EQ(all.size(), count);
}

}  // namespace
