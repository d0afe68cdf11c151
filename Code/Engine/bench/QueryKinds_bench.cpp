// Selections over all items by one criterion of each kind an index can serve, against plain SQLite answering
// the same criterion over the same rows with a covering index on (name, value, item) and collecting the matching IDs, in the
// same run. Each benchmark times
// both in every iteration and reports "x_sqlite", the engine's time as a multiple of plain SQLite's.
//   int_greater  integer greater than (10 % of the items match)
//   int_equal    integer equality with 10 % of the items matching
//   date_range   date earlier than (10 % match)
//   text_prefix  begins-with on a text (1 % match)
//   filter_path  a criterion path over every item: "?*X<L>%.Set._G" equal to 7, the items that have a parent over
//                the link class L (a third of them) and whose own value is 7 (about 3 % match); plain SQLite
//                joins its links table (indexed by child and role) to the value lookup
//   apply_path   ApplyPath "?*class%" over every item: the items that exist (each has a class); plain SQLite
//                lists its items
#include "QueryKindItems.h"
#include "QueryObject.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Com/OleAuto.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kItems = 100000;

using namespace query_kinds;

struct Vault {
  CvTempStateRoot root;
  std::shared_ptr<Store> store;
  std::unique_ptr<StoreTransaction> txn;
  sqlite3* plain = nullptr;
};

void BuildEngine(Vault& v) {
  Store::Open(v.root.path() + "/kinds.engine", true, &v.store);
  std::unique_ptr<StoreTransaction> t;
  v.store->Begin(nullptr, {}, &t);
  t->CreateItem(FolderId(), FolderClass());
  for (uint32_t i = 0; i < kItems; ++i) {
    WriteItem(t.get(), i);
    if (i % 10000 == 9999) t->Flush();
  }
  t->Commit();
  v.store->Begin(nullptr, {}, &v.txn);
}

void BuildPlain(Vault& v) {
  sqlite3_open((v.root.path() + "/kinds.plain").c_str(), &v.plain);
  sqlite3_exec(v.plain,
               "PRAGMA journal_mode=WAL; CREATE TABLE items(id BLOB PRIMARY KEY);"
               "CREATE TABLE attrs(item BLOB, name TEXT, val, PRIMARY KEY(item, name));"
               "CREATE INDEX attrs_value ON attrs(name, val, item);"
               "CREATE TABLE links(parent BLOB, child BLOB, role BLOB);"
               "CREATE INDEX links_child ON links(child, role); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* attr = nullptr;
  sqlite3_stmt* link = nullptr;
  const GUID folder = FolderId(), role = FolderClass();
  sqlite3_prepare_v2(v.plain, "INSERT INTO links VALUES(?1, ?2, ?3)", -1, &link, nullptr);
  sqlite3_prepare_v2(v.plain, "INSERT INTO items VALUES(?1)", -1, &item, nullptr);
  sqlite3_prepare_v2(v.plain, "INSERT INTO attrs VALUES(?1, ?2, ?3)", -1, &attr, nullptr);
  sqlite3_bind_blob(item, 1, &folder, sizeof folder, SQLITE_TRANSIENT);
  sqlite3_step(item);
  sqlite3_reset(item);
  for (uint32_t i = 0; i < kItems; ++i) {
    const GUID id = ItemId(i);
    sqlite3_bind_blob(item, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_step(item);
    sqlite3_reset(item);
    if (InFolder(i)) {
      sqlite3_bind_blob(link, 1, &folder, sizeof folder, SQLITE_TRANSIENT);
      sqlite3_bind_blob(link, 2, &id, sizeof id, SQLITE_TRANSIENT);
      sqlite3_bind_blob(link, 3, &role, sizeof role, SQLITE_TRANSIENT);
      sqlite3_step(link);
      sqlite3_reset(link);
    }
    auto put = [&](const char* name, auto bind) {
      sqlite3_bind_blob(attr, 1, &id, sizeof id, SQLITE_TRANSIENT);
      sqlite3_bind_text(attr, 2, name, -1, SQLITE_STATIC);
      bind();
      sqlite3_step(attr);
      sqlite3_reset(attr);
    };
    put("N", [&] { sqlite3_bind_int64(attr, 3, i); });
    put("G", [&] { sqlite3_bind_int64(attr, 3, i % 10); });
    put("D", [&] { sqlite3_bind_double(attr, 3, 40000 + i / 10.0); });
    const std::u16string s = TextOf(i);
    put("S", [&] { sqlite3_bind_text16(attr, 3, s.data(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT); });
  }
  sqlite3_finalize(item);
  sqlite3_finalize(attr);
  sqlite3_finalize(link);
  sqlite3_exec(v.plain, "COMMIT;", nullptr, nullptr, nullptr);
}

Vault& TheVault() {
  static Vault* v = [] {
    auto* made = new Vault();
    BuildEngine(*made);
    BuildPlain(*made);
    return made;
  }();
  return *v;
}

struct Kind {
  const char16_t* name;
  ULONG code;
  VARIANT value;
  const char* sql;  // the plain query; ?1 is bound to the same value, ?2 to the link class
};

Kind KindOf(int64_t k) {
  Kind kind{};
  VariantInit(&kind.value);
  switch (k) {
    case 0:
      kind = {u"Set._N", 5, {}, "SELECT item FROM attrs WHERE name='N' AND val > ?1"};
      kind.value.vt = VT_I4, kind.value.lVal = kItems - kItems / 10;
      break;
    case 1:
      kind = {u"Set._G", 1, {}, "SELECT item FROM attrs WHERE name='G' AND val = ?1"};
      kind.value.vt = VT_I4, kind.value.lVal = 7;
      break;
    case 2:
      kind = {u"Set._D", 2, {}, "SELECT item FROM attrs WHERE name='D' AND val < ?1"};
      kind.value.vt = VT_DATE, kind.value.date = 40000 + kItems / 100.0;
      break;
    case 3:
      kind = {u"Set._S", 13, {}, "SELECT item FROM attrs WHERE name='S' AND val >= ?1 AND val < ?1 || x'F48FBFBF'"};
      kind.value.vt = VT_BSTR, kind.value.bstrVal = SysAllocString(u"Name 42 ");
      break;
    case 5:
      kind = {u"?*class%", 0, {}, "SELECT id FROM items"};
      break;
    default:
      kind = {kFilterPath, 1, {},
              "SELECT item FROM attrs WHERE name='G' AND val = ?1 "
              "AND EXISTS(SELECT 1 FROM links WHERE child=attrs.item AND role=?2)"};
      kind.value.vt = VT_I4, kind.value.lVal = 7;
      break;
  }
  return kind;
}

void BindValue(sqlite3_stmt* st, const VARIANT& v) {
  if (v.vt == VT_I4) sqlite3_bind_int64(st, 1, v.lVal);
  else if (v.vt == VT_DATE) sqlite3_bind_double(st, 1, v.date);
  else sqlite3_bind_text16(st, 1, v.bstrVal, -1, SQLITE_TRANSIENT);
}

void BM_QueryKind(benchmark::State& state) {
  static const char* const kLabels[] = {"int_greater", "int_equal",   "date_range",
                                        "text_prefix", "filter_path", "apply_path"};
  Vault& v = TheVault();
  Kind kind = KindOf(state.range(0));
  state.SetLabel(kLabels[state.range(0)]);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(v.plain, kind.sql, -1, &st, nullptr);
  const GUID role = FolderClass();
  BSTR path = SysAllocString(kind.name);
  double engine = 0, plain = 0;
  ULONG engineCount = 0;
  sqlite3_int64 plainCount = 0;
  std::vector<GUID> plainIds;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ComPtr<IKSEngineQuery> all, found;
    QueryObject::CreateAllItems(v.txn.get(), nullptr, &all);
    if (state.range(0) == 5) all->ApplyPath(path, &found);
    else all->Select(0, 1, &path, &kind.code, &kind.value, 0, nullptr, 0, &found);
    if (found) found->Count(&engineCount);
    auto middle = std::chrono::steady_clock::now();
    if (kind.value.vt != VT_EMPTY) BindValue(st, kind.value);
    if (sqlite3_bind_parameter_count(st) > 1) sqlite3_bind_blob(st, 2, &role, sizeof role, SQLITE_STATIC);
    plainIds.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
      GUID id{};
      std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
      plainIds.push_back(id);
    }
    plainCount = static_cast<sqlite3_int64>(plainIds.size());
    sqlite3_reset(st);
    auto end = std::chrono::steady_clock::now();
    engine += std::chrono::duration<double>(middle - start).count();
    plain += std::chrono::duration<double>(end - middle).count();
  }
  if (static_cast<sqlite3_int64>(engineCount) != plainCount) state.SkipWithError("the answers differ");
  state.counters["matches"] = static_cast<double>(engineCount);
  state.counters["engine_ms"] = engine * 1e3 / state.iterations();
  state.counters["sqlite_ms"] = plain * 1e3 / state.iterations();
  if (plain > 0) state.counters["x_sqlite"] = engine / plain;
  sqlite3_finalize(st);
  SysFreeString(path);
  VariantClear(&kind.value);
}

}  // namespace

BENCHMARK(BM_QueryKind)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
