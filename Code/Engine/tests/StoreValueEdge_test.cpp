// Texts and numbers at the edge of what the databases hold: on both back ends each is either kept exactly (read
// back with the same code units or bits, before and after the commit, and found by a Select for it) or refused
// with E_INVALIDARG where it is written or asked for, never changed on the way.
#include "PgRows.h"
#include "PgTestSupport.h"
#include "QueryObject.h"
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <Com/OleAuto.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

GUID Id(uint32_t n) {
  GUID g{};
  g.Data1 = n;
  g.Data2 = 0x5A;
  return g;
}

StoreValue Text(std::u16string s) {
  StoreValue v;
  v.vt = VT_BSTR;
  v.s = std::move(s);
  return v;
}

StoreValue Real(double d, uint16_t vt = VT_R8) {
  StoreValue v;
  v.vt = vt;
  v.d = d;
  return v;
}

// Equal to the last bit: -0.0 is not 0.0 here.
bool Identical(const StoreValue& a, const StoreValue& b) {
  return a.vt == b.vt && a.i == b.i && std::memcmp(&a.d, &b.d, sizeof a.d) == 0 && a.s == b.s && a.bytes == b.bytes;
}

std::string Describe(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    char unit[8];
    std::snprintf(unit, sizeof unit, c < 0x80 && c >= 0x20 ? "%c" : "<%04X>", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

class StoreValueEdgeTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override { ASSERT_EQ(OpenTestStore(GetParam(), root_.path() + "/values.db", &store_), S_OK); }

  std::unique_ptr<StoreTransaction> Begin() {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
    return t;
  }

  // The items a Select of "name <code> value" keeps, over all items (value index) and over listed members
  // (member by member); *hr the first failure.
  std::vector<GUID> Select(StoreTransaction& t, const std::u16string& name, ULONG code, const StoreValue& value,
                           bool listed, HRESULT* hr) {
    ComPtr<IKSEngineQuery> from, result;
    std::vector<GUID> ids;
    *hr = t.ListItems(nullptr, &ids);
    if (*hr == S_OK) *hr = listed ? QueryObject::Create(&t, nullptr, ids, &from) : QueryObject::CreateAllItems(&t, nullptr, &from);
    VARIANT operand;
    VariantInit(&operand);
    EXPECT_EQ(StoreValueToVariant(value, &operand), S_OK);
    BSTR path = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    if (*hr == S_OK) *hr = from->Select(0, 1, &path, &code, &operand, 0, nullptr, 0, &result);
    SysFreeString(path);
    VariantClear(&operand);
    std::vector<GUID> kept;
    ULONG count = 0;
    if (*hr == S_OK && result->Count(&count) == S_OK) {
      for (ULONG i = 0; i < count; ++i) {
        GUID id{};
        EXPECT_EQ(result->GetAt(i, &id), S_OK);
        kept.push_back(id);
      }
    }
    return kept;
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
};

// Every change set of the scope keeps its rows in its overflow database, which holds texts and numbers too.
struct SpilledSets {
  SpilledSets() { StoreSetSpillRows(1); }
  ~SpilledSets() { StoreSetSpillRows(0); }
};

struct ValueCase {
  const char* label;
  StoreValue value;
  bool kept;                 // false: refused with E_INVALIDARG
  std::u16string decoy = {};  // a kept text as a lossy conversion would make it; another item holds it
};

// Each value is written as an attribute value and, when it is a text, inside the attribute's name too. Beside it
// the store holds the texts that a lossy conversion would make of it (the replacement character, the unit after a
// lone surrogate taken into a pair, a leading U+FEFF taken as a byte order mark, the rest after a NUL ignored), so
// that a refused text cannot pass, nor a kept one be found, by matching one of those.
TEST_P(StoreValueEdgeTest, ValuesAreKeptExactlyOrRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ValueCase cases[] = {
      {"lone high surrogate at the end", Text(u"a\xD800"), false},
      {"lone high surrogate before a letter", Text(u"a\xD800" u"b"), false},
      {"lone low surrogate", Text(u"a\xDC00" u"b"), false},
      {"two high surrogates", Text(u"\xD83D\xD83D"), false},
      {"pair reversed", Text(u"\xDE00\xD83D"), false},
      {"surrogate pair", Text(u"a\U0001F600b"), true, u"a\U0001F601b"},
      {"U+FFFF", Text(u"x\xFFFFy"), true, u"x\xFFFDy"},
      {"U+FFFE", Text(u"\xFFFE"), true, u"\xFFFD"},
      {"U+FEFF first", Text(u"\xFEFFz"), true, u"z"},
      {"NUL inside", Text(std::u16string(u"n\0l", 3)), true, std::u16string(u"n\0m", 3)},
      {"NaN", Real(nan), false},
      {"negative NaN", Real(-nan), false},
      {"NaN as a single", Real(nan, VT_R4), false},
      {"NaN as a date", Real(nan, VT_DATE), false},
      {"+Inf", Real(inf), true},
      {"-Inf", Real(-inf), true},
      {"-Inf as a single", Real(-inf, VT_R4), true},
      {"-0.0", Real(-0.0), true},
      {"-0.0 as a date", Real(-0.0, VT_DATE), true},
  };
  const SpilledSets spilled;
  uint32_t n = 0;
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    const GUID item = Id(++n);
    const bool text = c.value.vt == VT_BSTR;
    // Numbers under names of their own: equal numbers of other cases (0.0 and -0.0, a double and a date) match.
    const std::u16string name = text ? u"Set._N" + c.value.s : u"Set._V" + std::u16string(1, u'A' + n);
    auto t = Begin();
    ASSERT_EQ(t->CreateItem(item, GUID{}), S_OK);
    if (!c.decoy.empty()) {
      ASSERT_EQ(t->CreateItem(Id(100 + n), GUID{}), S_OK);
      ASSERT_EQ(t->WriteAttribute(Id(100 + n), name, 0, {}, Text(c.decoy)), S_OK);
    }
    if (!c.kept) {  // neighbours a lossy conversion would reach
      ASSERT_EQ(t->WriteAttribute(item, u"Set._Na\xFFFD", 0, {}, Text(u"a\xFFFD")), S_OK);
      ASSERT_EQ(t->WriteAttribute(item, u"Set._Na\U00010062", 0, {}, Text(u"a\U00010062")), S_OK);
      ASSERT_EQ(t->WriteAttribute(item, u"Set._Na\xFFFD" u"b", 0, {}, Text(u"a\xFFFD" u"b")), S_OK);
    }
    const HRESULT written = t->WriteAttribute(item, name, 0, {}, c.value);
    HRESULT namedOnly = S_OK;
    if (text) namedOnly = t->WriteAttribute(item, name + u"2", 0, {}, Text(u"plain"));
    StoreValue read;
    if (c.kept) {  // pending, the change set spilled to its overflow database
      ASSERT_EQ(t->ReadAttribute(item, name, {}, &read), S_OK);
      EXPECT_TRUE(Identical(read, c.value)) << "pending: " << Describe(read.s) << " " << read.d;
    }
    ASSERT_EQ(t->Commit(), S_OK);

    t = Begin();
    for (ULONG code : {1u, 13u}) {  // equal, begins with
      if (code == 13 && !text) continue;
      for (bool listed : {false, true}) {
        SCOPED_TRACE(std::string(listed ? "listed" : "all items") + ", code " + std::to_string(code));
        HRESULT hr = S_OK;
        const std::vector<GUID> found = Select(*t, name, code, c.value, listed, &hr);
        EXPECT_EQ(hr, c.kept ? S_OK : E_INVALIDARG);
        if (c.kept) { EXPECT_EQ(found, std::vector<GUID>{item}); }
      }
    }
    if (c.kept) {
      EXPECT_EQ(written, S_OK);
      EXPECT_EQ(namedOnly, S_OK);
      ASSERT_EQ(t->ReadAttribute(item, name, {}, &read), S_OK);
      EXPECT_TRUE(Identical(read, c.value)) << Describe(read.s) << " " << read.d;
      std::vector<StoreAttribute> rows;
      ASSERT_EQ(t->ListAttributes(item, {}, 0, &rows), S_OK);
      bool listedExactly = false;
      for (const StoreAttribute& a : rows) listedExactly |= a.name == name && Identical(a.value, c.value);
      EXPECT_TRUE(listedExactly);
    } else {
      EXPECT_EQ(written, E_INVALIDARG);
      EXPECT_EQ(namedOnly, text ? E_INVALIDARG : S_OK);
      // Nothing was written, and a read of a name the store cannot hold finds nothing.
      std::vector<StoreAttribute> rows;
      ASSERT_EQ(t->ListAttributes(item, {}, 0, &rows), S_OK);
      EXPECT_EQ(rows.size(), 3u);
      if (text) {
        EXPECT_EQ(t->ReadAttribute(item, name, {}, &read), S_FALSE);
        EXPECT_TRUE(read.IsNone()) << Describe(read.s);
      }
    }
  }
}

// Counter names are texts the store keeps too: one it cannot hold is refused, U+FFFF names its own counter.
TEST_P(StoreValueEdgeTest, CounterNamesAreKeptExactlyOrRefused) {
  uint32_t value = 0;
  ASSERT_EQ(store_->CounterNext(Id(1), u"c\xFFFD", &value), S_OK);
  ASSERT_EQ(store_->CounterNext(Id(1), u"c\xFFFD", &value), S_OK);
  ASSERT_EQ(store_->CounterNext(Id(1), u"c\xFFFF", &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(store_->CounterGet(Id(1), u"c\xFFFF", &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(store_->CounterNext(Id(1), u"c\xD800", &value), E_INVALIDARG);
  EXPECT_EQ(store_->CounterGet(Id(1), u"c\xFFFD", &value), S_OK);
  EXPECT_EQ(value, 2u);
  auto t = Begin();
  EXPECT_EQ(t->CounterReset(Id(1), u"c\xDC00", 5), E_INVALIDARG);
  EXPECT_EQ(t->CounterNext(Id(1), u"c\xDC00", &value), E_INVALIDARG);
}

// Names of any length are kept on both back ends: attribute names, counter names and registered names of 3,000 and
// 10,000 characters, of letters that take one, three and four bytes each, with escaped characters inside, and
// names that differ only after a long common beginning or only in case. The commit that writes them keeps its
// other changes too.
TEST_P(StoreValueEdgeTest, LongNamesAreKept) {
  const std::u16string common = u"Set._" + std::u16string(2990, u'a');
  const std::u16string names[] = {
      common + u"0123",
      common + u"0124",  // differs from the first only at its end
      u"Set._" + std::u16string(9995, u'b'),
      std::u16string(3000, u'\x6F22'),                               // three bytes each
      u"Set._" + [] { std::u16string s; for (int i = 0; i < 2000; ++i) s += u"\U0001F600"; return s; }(),
      u"Set._" + std::u16string(2000, u'\\') + std::u16string(u"\0z", 2) + std::u16string(1000, u'c'),
  };
  const GUID item = Id(1), other = Id(2);
  auto t = Begin();
  ASSERT_EQ(t->CreateItem(item, GUID{}), S_OK);
  ASSERT_EQ(t->CreateItem(other, GUID{}), S_OK);
  ASSERT_EQ(t->WriteAttribute(other, u"Set._SHORT", 0, {}, Text(u"beside")), S_OK);
  for (size_t i = 0; i < std::size(names); ++i) {
    // A text value of 200 three-byte letters: the value index holds its beginning after the name.
    ASSERT_EQ(t->WriteAttribute(item, names[i], 0, {}, Text(std::u16string(200, u'\x4E00') + char16_t(u'0' + i))), S_OK);
    uint32_t value = 0;
    ASSERT_EQ(store_->CounterNext(Id(3), names[i], &value), S_OK);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(store_->RegisterAttribute(names[i], VT_BSTR, 0), S_OK);
  }
  ASSERT_EQ(t->CounterReset(Id(4), names[0], 7), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);

  t = Begin();
  StoreValue read;
  ASSERT_EQ(t->ReadAttribute(other, u"Set._SHORT", {}, &read), S_OK);
  std::vector<StoreAttribute> rows;
  ASSERT_EQ(t->ListAttributes(item, {}, 0, &rows), S_OK);
  EXPECT_EQ(rows.size(), std::size(names));
  std::vector<std::pair<std::u16string, uint16_t>> registered;
  ASSERT_EQ(store_->ListAttributeNames(&registered), S_OK);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(i);
    const StoreValue expected = Text(std::u16string(200, u'\x4E00') + char16_t(u'0' + i));
    ASSERT_EQ(t->ReadAttribute(item, names[i], {}, &read), S_OK);
    EXPECT_TRUE(Identical(read, expected));
    std::u16string upper = names[i];
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? c - 32 : c;
    ASSERT_EQ(t->ReadAttribute(item, upper, {}, &read), S_OK);  // names compare without case
    EXPECT_TRUE(Identical(read, expected));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const StoreAttribute& a) { return a.name == names[i]; }), 1);
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(), [&](const auto& r) { return r.first == names[i]; }), 1);
    for (ULONG code : {1u, 13u}) {
      for (bool listed : {false, true}) {
        HRESULT hr = S_OK;
        EXPECT_EQ(Select(*t, names[i], code, expected, listed, &hr), std::vector<GUID>{item});
        EXPECT_EQ(hr, S_OK);
      }
    }
    uint32_t value = 0;
    ASSERT_EQ(store_->CounterNext(Id(3), names[i], &value), S_OK);
    EXPECT_EQ(value, 2u);
  }
  uint32_t value = 0;
  ASSERT_EQ(store_->CounterGet(Id(4), names[0], &value), S_OK);
  EXPECT_EQ(value, 7u);
  ASSERT_EQ(store_->CounterGet(Id(4), names[1], &value), S_OK);
  EXPECT_EQ(value, 0u);

  // Changed and deleted again in a later commit: the rows of the long keys are found and ended.
  ASSERT_EQ(t->WriteAttribute(item, names[0], 0, {}, Text(u"changed")), S_OK);
  ASSERT_EQ(t->WriteAttribute(item, names[1], 0, {}, StoreValue{}), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  t = Begin();
  ASSERT_EQ(t->ReadAttribute(item, names[0], {}, &read), S_OK);
  EXPECT_TRUE(Identical(read, Text(u"changed")));
  EXPECT_EQ(t->ReadAttribute(item, names[1], {}, &read), S_FALSE);
  ASSERT_EQ(t->ReadAttribute(item, names[2], {}, &read), S_OK);
}

// Long names a server store of an older engine holds with their keys whole (from just over the bound of a whole key
// up to the longest that the server's indexes took, 2,650 bytes) are found after the store is opened again: reads,
// counters, registered names and a Select, and no key longer than the bound is left in the key columns.
TEST(ServerStoreKeysTest, WholeLongKeysOfAnOlderEngineAreFoundAfterOpening) {
  CvTempStateRoot root;  // the store's counters are kept under the state root
  const PgTestAccount account = PgTestAccount::Make();
  const std::u16string schema = Utf8ToWide(PgUniqueName("older"));
  const std::u16string names[] = {u"Set._" + std::u16string(1800, u'a'), std::u16string(883, u'\x6F22')};
  const GUID item = Id(1);
  std::shared_ptr<Store> store;
  ASSERT_EQ(Store::OpenServer(account.Account(), schema, true, &store), S_OK);
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->CreateItem(item, GUID{}), S_OK);
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_EQ(t->WriteAttribute(item, names[i], 0, {}, Text(u"value " + std::u16string(1, u'0' + i))), S_OK);
    ASSERT_EQ(t->CounterReset(Id(2), names[i], 5 + i), S_OK);
    ASSERT_EQ(store->RegisterAttribute(names[i], VT_BSTR, 0), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  t.reset();
  store.reset();

  // The rows as the older engine wrote them: each key whole, and no record of the change to shortened keys.
  std::unique_ptr<PgConnection> raw = PgConnect(account.Account());
  ASSERT_TRUE(raw);
  const std::string s = WideToUtf8(schema);
  for (const std::u16string& name : names) {
    const std::string whole = PgRows::TextParam(StoreNameKey(name)), shortened = PgRows::KeyParam(StoreNameKey(name));
    ASSERT_GT(whole.size(), PgRows::kWholeKeyBytes);
    ASSERT_LE(whole.size(), 2650u);
    for (const char* update : {"UPDATE %s.attrs SET namekey=$1 WHERE namekey=$2",
                               "UPDATE %s.catalogue SET namekey=$1 WHERE namekey=$2",
                               "UPDATE %s.counters SET name=$1 WHERE name=$2"}) {
      std::string sql = update;
      sql.replace(sql.find("%s"), 2, s);
      PgResult r;
      ASSERT_EQ(raw->Exec(sql, {whole, shortened}, &r), S_OK);
    }
  }
  ASSERT_EQ(raw->ExecScript("DELETE FROM " + s + ".meta WHERE key='shortkeys'"), S_OK);

  ASSERT_EQ(Store::OpenServer(account.Account(), schema, false, &store), S_OK);
  ASSERT_EQ(store->Begin(nullptr, {}, &t), S_OK);
  std::vector<std::pair<std::u16string, uint16_t>> registered;
  ASSERT_EQ(store->ListAttributeNames(&registered), S_OK);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(i);
    const StoreValue expected = Text(u"value " + std::u16string(1, u'0' + i));
    StoreValue read;
    ASSERT_EQ(t->ReadAttribute(item, names[i], {}, &read), S_OK);
    EXPECT_TRUE(Identical(read, expected));
    uint32_t value = 0;
    ASSERT_EQ(store->CounterGet(Id(2), names[i], &value), S_OK);
    EXPECT_EQ(value, 5u + i);
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(), [&](const auto& r) { return r.first == names[i]; }), 1);
    ComPtr<IKSEngineQuery> all, found;
    ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
    VARIANT operand;
    VariantInit(&operand);
    ASSERT_EQ(StoreValueToVariant(expected, &operand), S_OK);
    BSTR path = SysAllocStringLen(names[i].data(), static_cast<UINT>(names[i].size()));
    ULONG code = 1, count = 0;
    EXPECT_EQ(all->Select(0, 1, &path, &code, &operand, 0, nullptr, 0, &found), S_OK);
    SysFreeString(path);
    VariantClear(&operand);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Count(&count), S_OK);
    EXPECT_EQ(count, 1u);
  }
  PgResult left;
  ASSERT_EQ(raw->Exec("SELECT (SELECT count(*) FROM " + s + ".attrs WHERE octet_length(namekey) > 1800) + (SELECT "
                      "count(*) FROM " + s + ".catalogue WHERE octet_length(namekey) > 1800) + (SELECT count(*) FROM " +
                      s + ".counters WHERE octet_length(name) > 1800)", {}, &left), S_OK);
  EXPECT_EQ(left.Text(0, 0), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreValueEdgeTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
