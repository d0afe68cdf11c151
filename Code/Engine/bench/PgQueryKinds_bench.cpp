// Selections over all items of a server store by one criterion of each kind the value index serves, against plain
// libpq asking the same question of the same tables (the store's own schema, its indexes and its current
// context-free rows) and collecting the matching IDs, in the same run, at 100,000 and 1,000,000 items. Each
// benchmark times both in every iteration and reports "x_libpq", the engine's time as a multiple of plain libpq's.
// The kinds are those of the embedded query-kind benchmark (QueryKinds_bench.cpp):
//   int_greater  integer greater than (10 % of the items match)
//   int_equal    integer equality with 10 % of the items matching
//   date_range   date earlier than (10 % match)
//   text_prefix  begins-with on a text, without case (1 % match); plain libpq reads the same index of the folded
//                texts' beginnings (kPgIndexedText; the prefix is shorter than the beginning it keeps)
//   filter_path  "?*X<L>%.Set._G" equal to 7: the items with a parent over L (a third) whose own value is 7
//   contains     text contains " 42 ", without case (1 % match): no index serves it; plain libpq has the server
//                test each current text of the name (upper case, strpos)
//   two_all      Set._G equal to 7 and Set._N greater than 90 % of the count (1 % match); plain libpq joins the two
//                names' current rows
//   listed       contains " 42 " over a listed query of every other item (0.5 % match); plain libpq passes the
//                same members as an array and has the server test their texts
//   not_contains text does not contain " 42 " (99 % match, the folder without a text among them); plain libpq
//                lists the current items that have no current text of the name containing it (upper case, strpos)
//   not_prefix   text does not begin with "Name 4" (89 % match); plain libpq as for not_contains, with the same
//                LIKE over the folded texts' beginnings as text_prefix
// and the small results, where a call's fixed cost (statements built, planned and sent) shows:
//   one_text     text equal to item 12342's, without case (one match); plain libpq as text_prefix, without '%'
//   one_prefix   begins-with item 12342's whole text (one match)
//   one_int      integer equality with one item matching
//   two_one      Set._G equal to 2 and Set._N equal to 12342 (one match); plain libpq joins as two_all
//   parent_one   the filter path equal to 12345 (one match, an item with a parent over L)
//   two_small    Set._S begins with "Name 42 " and Set._N greater than 99 % of the count (1 % match each, 0.01 %
//                both); plain libpq joins the two names' current rows as two_all
//   parents_ten  the parents over L of a listed query of every tenth item (one: the folder); plain libpq asks for
//                the distinct live context-free parents over L of the same members, passed as an array
//   prefix_few   begins-with "Name 42 12" (111 matches at 1,000,000 items, 11 at 100,000); plain libpq as
//                text_prefix
#include "PgBench.h"
#include "PgRows.h"
#include "PgStoreSchema.h"
#include "QueryKindItems.h"
#include "QueryObject.h"
#include "Store.h"

#include <Com/OleAuto.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace query_kinds;

struct Vault {
  std::shared_ptr<Store> store;
  std::unique_ptr<StoreTransaction> txn;
  std::unique_ptr<PgConnection> plain;
};

// The store built through the engine (commits of 10,000 items), then analysed, as a running server's autovacuum
// would, so that both sides plan with statistics.
Vault& VaultOf(uint32_t items) {
  static std::map<uint32_t, std::unique_ptr<Vault>> vaults;
  auto& slot = vaults[items];
  if (slot) return *slot;
  slot = std::make_unique<Vault>();
  Vault& v = *slot;
  const std::string schema = "kinds_" + std::to_string(items);
  Store::OpenServer(BenchPgSuperuser(), std::u16string(schema.begin(), schema.end()), true, &v.store);
  std::unique_ptr<StoreTransaction> t;
  v.store->Begin(nullptr, {}, &t);
  t->CreateItem(FolderId(), FolderClass());
  for (uint32_t i = 0; i < items; ++i) {
    WriteItem(t.get(), i);
    if (i % 10000 == 9999) {
      t->Commit();
      v.store->Begin(nullptr, {}, &t);
    }
  }
  t->Commit();
  v.store->Begin(nullptr, {}, &v.txn);
  PgConnection::Open(BenchPgSuperuser(), &v.plain);
  v.plain->ExecScript("SET search_path TO \"" + schema + "\"; ANALYZE");
  return v;
}

struct Kind {
  const char16_t* name;
  ULONG code;
  VARIANT value;
  std::string sql;  // the plain query; $1 is the value, $2 the link class (or the second value, or the members)
  std::string param;
  // A second criterion (two_all), combined with the first in mode 0.
  const char16_t* name2 = nullptr;
  ULONG code2 = 0;
  VARIANT value2{};
};

Kind KindOf(int64_t k, uint32_t items) {
  Kind kind{};
  VariantInit(&kind.value);
  const std::string current = " AND vto>=1e9 AND level='\\x'";
  switch (k) {
    case 0:
      kind = {u"Set._N", 5, {}, "SELECT item FROM attrs WHERE namekey='SET._N' AND vt=3 AND ival>$1" + current, ""};
      kind.value.vt = VT_I4, kind.value.lVal = static_cast<LONG>(items - items / 10);
      kind.param = std::to_string(kind.value.lVal);
      break;
    case 1:
      kind = {u"Set._G", 1, {}, "SELECT item FROM attrs WHERE namekey='SET._G' AND vt=3 AND ival=$1" + current, "7"};
      kind.value.vt = VT_I4, kind.value.lVal = 7;
      break;
    case 2:
      kind = {u"Set._D", 2, {}, "SELECT item FROM attrs WHERE namekey='SET._D' AND vt=7 AND dval<$1" + current, ""};
      kind.value.vt = VT_DATE, kind.value.date = 40000 + items / 100.0;
      kind.param = PgRows::NumberParam(kind.value.date);
      break;
    case 3:
      kind = {u"Set._S", 13, {},
              std::string("SELECT item FROM attrs WHERE namekey='SET._S' AND sval IS NOT NULL AND ") + kPgIndexedText +
                  " LIKE $1" + current,
              "name 42 %"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u"Name 42 ");
      break;
    case 5:
    case 7:
      kind = {u"Set._S", 7, {},
              "SELECT item FROM attrs WHERE namekey='SET._S' AND vt=8 AND strpos(upper(sval), $1) > 0" + current +
                  (k == 7 ? " AND item = ANY($2::bytea[])" : ""),
              " 42 "};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u" 42 ");
      break;
    case 6:
      kind = {u"Set._G", 1, {},
              "SELECT a.item FROM attrs a JOIN attrs b ON b.item=a.item AND b.namekey='SET._N' AND b.vt=3 AND "
              "b.ival>$2 AND b.vto>=1e9 AND b.level='\\x' WHERE a.namekey='SET._G' AND a.vt=3 AND a.ival=$1 AND "
              "a.vto>=1e9 AND a.level='\\x'",
              "7"};
      kind.value.vt = VT_I4, kind.value.lVal = 7;
      kind.name2 = u"Set._N", kind.code2 = 5;
      kind.value2.vt = VT_I4, kind.value2.lVal = static_cast<LONG>(items - items / 10);
      break;
    case 8:
    case 9:
      kind = {u"Set._S", k == 8 ? 8u : 12u, {},
              "SELECT id FROM items i WHERE vto>=1e9 AND NOT EXISTS(SELECT 1 FROM attrs WHERE item=i.id AND "
              "namekey='SET._S' AND sval IS NOT NULL AND " +
                  (k == 8 ? std::string("strpos(upper(sval), $1) > 0") : std::string(kPgIndexedText) + " LIKE $1") +
                  current + ")",
              k == 8 ? " 42 " : "name 4%"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(k == 8 ? u" 42 " : u"Name 4");
      break;
    case 10:
    case 11:
      kind = {u"Set._S", k == 10 ? 1u : 13u, {},
              std::string("SELECT item FROM attrs WHERE namekey='SET._S' AND sval IS NOT NULL AND ") + kPgIndexedText +
                  " LIKE $1" + current,
              k == 10 ? "name 42 12342" : "name 42 12342%"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u"Name 42 12342");
      break;
    case 12:
      kind = {u"Set._N", 1, {}, "SELECT item FROM attrs WHERE namekey='SET._N' AND vt=3 AND ival=$1" + current,
              "12345"};
      kind.value.vt = VT_I4, kind.value.lVal = 12345;
      break;
    case 13:
      kind = {u"Set._G", 1, {},
              "SELECT a.item FROM attrs a JOIN attrs b ON b.item=a.item AND b.namekey='SET._N' AND b.vt=3 AND "
              "b.ival=$2 AND b.vto>=1e9 AND b.level='\\x' WHERE a.namekey='SET._G' AND a.vt=3 AND a.ival=$1 AND "
              "a.vto>=1e9 AND a.level='\\x'",
              "2"};
      kind.value.vt = VT_I4, kind.value.lVal = 2;
      kind.name2 = u"Set._N", kind.code2 = 1;
      kind.value2.vt = VT_I4, kind.value2.lVal = 12342;
      break;
    case 14:
      kind = {kFilterPathN, 1, {},
              "SELECT item FROM attrs WHERE namekey='SET._N' AND vt=3 AND ival=$1" + current +
                  " AND EXISTS(SELECT 1 FROM links WHERE child=attrs.item AND role=$2 AND vto>=1e9 AND deleted=0)",
              "12345"};
      kind.value.vt = VT_I4, kind.value.lVal = 12345;
      break;
    case 15:
      kind = {u"Set._S", 13, {},
              std::string("SELECT item FROM attrs a WHERE namekey='SET._S' AND sval IS NOT NULL AND ") + kPgIndexedText +
                  " LIKE $1" + current + " AND EXISTS(SELECT 1 FROM attrs b WHERE b.item=a.item AND "
                  "b.namekey='SET._N' AND b.vt=3 AND b.ival>$2 AND b.vto>=1e9 AND b.level='\\x')",
              "name 42 %"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u"Name 42 ");
      kind.name2 = u"Set._N", kind.code2 = 5;
      kind.value2.vt = VT_I4, kind.value2.lVal = static_cast<LONG>(items - items / 100);
      break;
    case 16:
      kind = {nullptr, 0, {},
              "SELECT DISTINCT parent FROM links WHERE child = ANY($1::bytea[]) AND role=$2 AND vto>=1e9 AND "
              "deleted=0 AND level='\\x00000000000000000000000000000000'",
              ""};
      break;
    case 17:
      kind = {u"Set._S", 13, {},
              std::string("SELECT item FROM attrs WHERE namekey='SET._S' AND sval IS NOT NULL AND ") + kPgIndexedText +
                  " LIKE $1" + current,
              "name 42 12%"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u"Name 42 12");
      break;
    default:
      kind = {kFilterPath, 1, {},
              "SELECT item FROM attrs WHERE namekey='SET._G' AND vt=3 AND ival=$1" + current +
                  " AND EXISTS(SELECT 1 FROM links WHERE child=attrs.item AND role=$2 AND vto>=1e9 AND deleted=0)",
              "7"};
      kind.value.vt = VT_I4, kind.value.lVal = 7;
      break;
  }
  return kind;
}

void BM_PgQueryKind(benchmark::State& state) {
  static const char* const kLabels[] = {"int_greater", "int_equal",   "date_range", "text_prefix",  "filter_path",
                                        "contains",    "two_all",     "listed",     "not_contains", "not_prefix",
                                        "one_text",    "one_prefix",  "one_int",    "two_one",      "parent_one",
                                        "two_small",   "parents_ten", "prefix_few"};
  const uint32_t items = static_cast<uint32_t>(state.range(1));
  Vault& v = VaultOf(items);
  Kind kind = KindOf(state.range(0), items);
  state.SetLabel(kLabels[state.range(0)]);
  const int64_t k = state.range(0);
  std::vector<PgParam> params{kind.param};
  if (k == 4 || k == 14) params.push_back(PgRows::GuidParam(FolderClass()));
  if (k == 6 || k == 13 || k == 15) params.push_back(std::to_string(kind.value2.lVal));
  // The listed members (every other item, or every tenth for the parents' step) and the same IDs as plain libpq's
  // array parameter.
  const bool parents = k == 16;
  std::vector<GUID> listed;
  if (k == 7 || parents) {
    std::string array = "{";
    for (uint32_t i = 0; i < items; i += parents ? 10 : 2) {
      listed.push_back(ItemId(i));
      array += (i ? ",\"\\" : "\"\\") + PgRows::GuidParam(ItemId(i)) + "\"";
    }
    // The listed shape's members follow its text ($2); the parents' step has no value, its members are $1.
    if (parents) params = {array + "}", PgRows::GuidParam(FolderClass())};
    else params.push_back(array + "}");
  }
  BSTR names[2] = {kind.name ? SysAllocString(kind.name) : nullptr, kind.name2 ? SysAllocString(kind.name2) : nullptr};
  ULONG codes[2] = {kind.code, kind.code2};
  VARIANT values[2] = {kind.value, kind.value2};
  const LONG criteria = kind.name2 ? 2 : 1;
  double engine = 0, plain = 0;
  ULONG engineCount = 0;
  size_t plainCount = 0;
  std::vector<GUID> plainIds;
  uint64_t statements = 0;
  for (auto _ : state) {
    const uint64_t sentBefore = PgConnection::StatementsSent();
    auto start = std::chrono::steady_clock::now();
    ComPtr<IKSEngineQuery> all, found;
    if (listed.empty()) QueryObject::CreateAllItems(v.txn.get(), nullptr, &all);
    else QueryObject::Create(v.txn.get(), nullptr, listed, &all);
    GUID role = FolderClass();
    if (parents) all->StepLink(2, &role, 1, 1, 0, nullptr, 0, &found);
    else all->Select(0, criteria, names, codes, values, 0, nullptr, 0, &found);
    if (found) found->Count(&engineCount);
    auto middle = std::chrono::steady_clock::now();
    statements += PgConnection::StatementsSent() - sentBefore;
    PgResult r;
    v.plain->Exec(kind.sql, params, &r);
    plainIds.clear();
    for (int i = 0; i < r.Rows(); ++i) plainIds.push_back(PgRows::GuidColumn(r, i, 0));
    plainCount = plainIds.size();
    auto end = std::chrono::steady_clock::now();
    engine += std::chrono::duration<double>(middle - start).count();
    plain += std::chrono::duration<double>(end - middle).count();
  }
  if (engineCount != plainCount || plainCount == 0) state.SkipWithError("the answers differ");
  state.counters["matches"] = static_cast<double>(engineCount);
  state.counters["statements"] = static_cast<double>(statements) / state.iterations();
  state.counters["engine_ms"] = engine * 1e3 / state.iterations();
  state.counters["libpq_ms"] = plain * 1e3 / state.iterations();
  if (plain > 0) state.counters["x_libpq"] = engine / plain;
  SysFreeString(names[0]);
  SysFreeString(names[1]);
  VariantClear(&kind.value);
}

}  // namespace

BENCHMARK(BM_PgQueryKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {100000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgQueryKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {1000000}})
    ->Unit(benchmark::kMillisecond);
