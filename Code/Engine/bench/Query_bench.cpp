// Indexed child-by-value lookup: the child of one parent over one role whose name equals a value, at 10,000,
// 100,000, 300,000 and 1,000,000 children, through an engine query (step to the children, select by the name)
// and, in the same run, through plain SQLite statements on the engine's own tables holding the same rows.
// The engine's cost should stay flat across the sizes and near the plain lookup.
//
// Beside it, the names of the same children that begin with a prefix (as a unique name is made: "Child 1234"
// meets "Child 1234" and "Child 12340" to "Child 12349" ...), through the item's FindChildValuesByPrefix and
// through one plain statement reading the same range of the same value index.
//
// The baselines' work: the same database file made by the engine (its tables and every index: the value index
// attrs(namekey, vt, val COLLATE NOCASE), links(child, role, vto), links(parent, role, vto), ...), the same rows,
// the same pragmas (WAL, synchronous FULL, 64 MB page cache, 1 GB memory map), one prepared statement per lookup
// with the same conditions (current context-free row, live link to the parent over the role). The engine does
// more only where its contract asks it: the prefix lookup also reads the range of the prefix with a lookalike
// letter (the "i" of "Child" as U+0130, which a comparison without case takes as equal); the child lookup also
// reads, in the same statement, the byte arrays equal to the text's bytes, and asks whether the text converts to a
// number, date, boolean or currency (it would then read those rows too), as a comparison converts the text to the
// stored value's type; the engine's lookup reads inside BEGIN ... COMMIT of its own, and both hand their answers
// out as COM values (a query object, a SAFEARRAY of BSTRs).
//
// Both sides time a warm steady state: before timing, each runs the same number of untimed random lookups.
// Without that the two sides start from unequal caches: the engine reads its file through a memory map whose
// pages each fault once per process, and its file, written before the plain one and larger, is the first to
// leave the system's cache when memory is short; at a million children a short timed run then measured those
// faults and re-reads rather than the lookup.
#include "ItemObject.h"
#include "QueryObject.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Com/OleAuto.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kName = u"CommonPropertySet._INTERNALNAME";

GUID MakeId(uint32_t n, uint16_t kind) {
  GUID g{};
  g.Data1 = n;
  g.Data2 = kind;
  return g;
}

std::u16string ChildName(uint32_t n) {
  std::string s = "Child " + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// One vault per size, built once for the whole run.
struct Vault {
  std::shared_ptr<Store> store;
  std::unique_ptr<StoreTransaction> txn;
  sqlite3* plain = nullptr;
  GUID parent = MakeId(0, 1), role = MakeId(0, 2);
};

void BuildEngine(Vault* v, const std::string& path, uint32_t count) {
  Store::Open(path, true, &v->store);
  std::unique_ptr<StoreTransaction> build;
  v->store->Begin(nullptr, {}, &build);
  build->CreateItem(v->parent, v->role);
  for (uint32_t i = 1; i <= count; ++i) {
    GUID child = MakeId(i, 3);
    build->CreateItem(child, v->role);
    StoreValue name;
    name.vt = VT_BSTR;
    name.s = ChildName(i);
    build->WriteAttribute(child, kName, 0, {}, name);
    build->AddLink(StoreLinkKey{v->parent, child, GUID_NULL, v->role}, 0xFFFF, 7, {});
    if (i % 1000 == 0) build->Flush();  // keeps the pending set (memory) small
  }
  build->Commit();
  v->store->Begin(nullptr, {}, &v->txn);
}

// Plain SQLite on the engine's own tables (the database is made by the engine), rows as wide as the engine's,
// with the pragmas of the engine's connections (WAL, 64 MB page cache, 1 GB memory map).
void BuildPlain(Vault* v, const std::string& path, uint32_t count) {
  {
    std::shared_ptr<Store> made;
    Store::Open(path, true, &made);
  }
  sqlite3_open(path.c_str(), &v->plain);
  sqlite3_exec(v->plain,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;"
               "PRAGMA mmap_size=1073741824; BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* attr = nullptr;
  sqlite3_stmt* link = nullptr;
  const GUID none{};
  const double moment = 46000.5;
  sqlite3_prepare_v2(v->plain, "INSERT INTO items VALUES(?1, ?2, 0, 0, ?3, ?3, 1e9)", -1, &item, nullptr);
  sqlite3_prepare_v2(v->plain, "INSERT INTO attrs VALUES(?1, ?2, ?3, x'', 0, 8, ?4, ?5, 1e9)", -1, &attr, nullptr);
  sqlite3_prepare_v2(v->plain, "INSERT INTO links VALUES(?1, ?2, ?3, ?4, ?3, ?5, 0, ?3, ?3, 65535, 0, 7, ?5, 1e9)",
                     -1, &link, nullptr);
  auto addItem = [&](const GUID& id) {
    sqlite3_bind_blob(item, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_bind_blob(item, 2, &v->role, sizeof(GUID), SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 3, moment);
    sqlite3_step(item);
    sqlite3_reset(item);
  };
  addItem(v->parent);
  const std::u16string key = StoreNameKey(kName);
  for (uint32_t i = 1; i <= count; ++i) {
    GUID child = MakeId(i, 3);
    addItem(child);
    std::u16string name = ChildName(i);
    sqlite3_bind_blob(attr, 1, &child, sizeof child, SQLITE_TRANSIENT);
    sqlite3_bind_text16(attr, 2, key.data(), static_cast<int>(key.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(attr, 3, kName, -1, SQLITE_STATIC);
    sqlite3_bind_text16(attr, 4, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_double(attr, 5, moment);
    sqlite3_step(attr);
    sqlite3_reset(attr);
    sqlite3_bind_blob(link, 1, &v->parent, sizeof(GUID), SQLITE_TRANSIENT);
    sqlite3_bind_blob(link, 2, &child, sizeof child, SQLITE_TRANSIENT);
    sqlite3_bind_blob(link, 3, &none, sizeof none, SQLITE_TRANSIENT);
    sqlite3_bind_blob(link, 4, &v->role, sizeof(GUID), SQLITE_TRANSIENT);
    sqlite3_bind_double(link, 5, moment);
    sqlite3_step(link);
    sqlite3_reset(link);
  }
  sqlite3_finalize(item);
  sqlite3_finalize(attr);
  sqlite3_finalize(link);
  sqlite3_exec(v->plain, "COMMIT;", nullptr, nullptr, nullptr);
}

// Untimed lookups before timing: enough random ones to bring the pages a lookup touches into memory, and for half a
// second at least: just after a vault is made, lookups run slower for a while (the side timed first bore it).
template <class Lookup>
void WarmUp(uint32_t count, const Lookup& lookup) {
  const uint32_t least = std::min<uint32_t>(count, 20000);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  std::mt19937 warm(11);
  for (uint32_t i = 0; i < least || std::chrono::steady_clock::now() < until; ++i) lookup(1 + warm() % count);
}

Vault& VaultOf(uint32_t count) {
  static CvTempStateRoot root;
  static std::map<uint32_t, std::unique_ptr<Vault>> vaults;
  auto& slot = vaults[count];
  if (!slot) {
    slot = std::make_unique<Vault>();
    std::string base = root.path() + "/v" + std::to_string(count);
    BuildEngine(slot.get(), base + ".engine", count);
    BuildPlain(slot.get(), base + ".plain", count);
  }
  return *slot;
}

// The engine's lookup of the child named "Child <wanted>": true when it answers that child alone.
class EngineLookups {
 public:
  explicit EngineLookups(Vault& v) : v_(v), path_(SysAllocString(kName)) {
    QueryObject::Create(v.txn.get(), nullptr, {v.parent}, &parent_);
  }
  ~EngineLookups() { SysFreeString(path_); }
  bool operator()(uint32_t wanted) const {
    ULONG equal = 1;
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(ChildName(wanted).c_str());
    BSTR path = path_;
    ComPtr<IKSEngineQuery> children, found;
    parent_->StepLink(1, &v_.role, 1, 1, 0, nullptr, 0, &children);
    children->Select(0, 1, &path, &equal, &value, 0, nullptr, 0, &found);
    VariantClear(&value);
    GUID id{};
    return found && found->GetAt(0, &id) == S_OK && id.Data1 == wanted;
  }

 private:
  Vault& v_;
  BSTR path_;
  ComPtr<IKSEngineQuery> parent_;
};

// The same lookup as one plain prepared statement: the current context-free name equal without (ASCII) case, of a
// live child link of the parent over the role.
class PlainLookups {
 public:
  explicit PlainLookups(Vault& v) : v_(v), key_(StoreNameKey(kName)) {
    sqlite3_prepare_v2(v.plain,
                       "SELECT a.item FROM attrs a WHERE a.namekey = ?1 AND a.vt = 8 AND a.val = ?2 COLLATE NOCASE "
                       "AND a.vto >= 1e9 AND a.level = x'' AND EXISTS(SELECT 1 FROM links l WHERE l.child = a.item "
                       "AND l.role = ?3 AND l.parent = ?4 AND l.vto >= 1e9 AND l.deleted = 0)",
                       -1, &st_, nullptr);
  }
  ~PlainLookups() { sqlite3_finalize(st_); }
  bool operator()(uint32_t wanted) const {
    std::u16string name = ChildName(wanted);
    sqlite3_bind_text16(st_, 1, key_.data(), static_cast<int>(key_.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(st_, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st_, 3, &v_.role, sizeof(GUID), SQLITE_STATIC);
    sqlite3_bind_blob(st_, 4, &v_.parent, sizeof(GUID), SQLITE_STATIC);
    GUID id{};
    if (sqlite3_step(st_) == SQLITE_ROW) std::memcpy(&id, sqlite3_column_blob(st_, 0), sizeof id);
    sqlite3_reset(st_);
    return id.Data1 == wanted;
  }

 private:
  Vault& v_;
  const std::u16string key_;
  sqlite3_stmt* st_ = nullptr;
};

template <class Lookups>
void TimeLookups(benchmark::State& state) {
  uint32_t count = static_cast<uint32_t>(state.range(0));
  const Lookups lookup(VaultOf(count));
  WarmUp(count, lookup);
  std::mt19937 random(7);
  for (auto _ : state) {
    if (!lookup(1 + random() % count)) state.SkipWithError("wrong child");
  }
}

void EngineLookup(benchmark::State& state) { TimeLookups<EngineLookups>(state); }
void PlainLookup(benchmark::State& state) { TimeLookups<PlainLookups>(state); }

// Both lookups in turns of 64 each, every turn timed, so that both meet the same load at the same time: the mean
// time of each ("engine_us", "plain_us") and their ratio ("x_plain"), a figure the machine's other work moves
// little, where two benchmarks run one after the other may each meet another load.
void LookupPair(benchmark::State& state) {
  constexpr int kTurn = 64;
  uint32_t count = static_cast<uint32_t>(state.range(0));
  const EngineLookups engine(VaultOf(count));
  const PlainLookups plain(VaultOf(count));
  WarmUp(count, engine);
  WarmUp(count, plain);
  std::mt19937 random(7);
  double engineSeconds = 0, plainSeconds = 0;
  auto turn = [&](const auto& lookup, double* seconds) {
    uint32_t wanted[kTurn];
    for (uint32_t& w : wanted) w = 1 + random() % count;
    const auto start = std::chrono::steady_clock::now();
    bool right = true;
    for (uint32_t w : wanted) right = lookup(w) && right;
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return right;
  };
  for (auto _ : state) {
    if (!turn(engine, &engineSeconds) || !turn(plain, &plainSeconds)) state.SkipWithError("wrong child");
  }
  const double lookups = static_cast<double>(state.iterations()) * kTurn;
  state.counters["engine_us"] = engineSeconds / lookups * 1e6;
  state.counters["plain_us"] = plainSeconds / lookups * 1e6;
  if (plainSeconds > 0) state.counters["x_plain"] = engineSeconds / plainSeconds;
}

// A prefix that the names of about eleven children begin with (fewer near the top of the range).
std::u16string PrefixOf(uint32_t n) { return ChildName(n); }

void EnginePrefix(benchmark::State& state) {
  uint32_t count = static_cast<uint32_t>(state.range(0));
  Vault& v = VaultOf(count);
  ComPtr<IKSItem> parent;
  ItemObject::Create(nullptr, v.txn.get(), v.parent, &parent);
  BSTR name = SysAllocString(kName);
  auto names = [&](uint32_t n) {
    BSTR prefix = SysAllocString(PrefixOf(n).c_str());
    VARIANT values;
    VariantInit(&values);
    const bool found = parent->FindChildValuesByPrefix(&v.role, name, prefix, 0, nullptr, &values) == S_OK &&
                       values.vt == (VT_ARRAY | VT_BSTR) && values.parray->rgsabound[0].cElements >= 1;
    VariantClear(&values);
    SysFreeString(prefix);
    return found;
  };
  WarmUp(count, names);
  std::mt19937 random(7);
  for (auto _ : state) {
    if (!names(1 + random() % count)) state.SkipWithError("no names");
  }
  SysFreeString(name);
}

void PlainPrefix(benchmark::State& state) {
  uint32_t count = static_cast<uint32_t>(state.range(0));
  Vault& v = VaultOf(count);
  sqlite3_stmt* st = nullptr;
  // The current context-free names in the prefix's range (ASCII case folded), of live children of the parent.
  sqlite3_prepare_v2(v.plain,
                     "SELECT a.val FROM attrs a WHERE a.namekey = ?1 AND a.vt = 8 AND a.val >= ?2 COLLATE NOCASE "
                     "AND a.val < ?3 COLLATE NOCASE AND a.vto >= 1e9 AND a.level = x'' AND EXISTS(SELECT 1 FROM "
                     "links l WHERE l.child = a.item AND l.role = ?4 AND l.parent = ?5 AND l.vto >= 1e9 AND "
                     "l.deleted = 0)",
                     -1, &st, nullptr);
  const std::u16string key = StoreNameKey(kName);
  auto names = [&](uint32_t n) {
    const std::u16string prefix = PrefixOf(n), end = prefix + u"\U0010FFFF";
    sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(st, 2, prefix.data(), static_cast<int>(prefix.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_text16(st, 3, end.data(), static_cast<int>(end.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 4, &v.role, sizeof(GUID), SQLITE_STATIC);
    sqlite3_bind_blob(st, 5, &v.parent, sizeof(GUID), SQLITE_STATIC);
    std::vector<std::u16string> texts;
    while (sqlite3_step(st) == SQLITE_ROW) {
      texts.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(st, 0)));
    }
    sqlite3_reset(st);
    return !texts.empty();
  };
  WarmUp(count, names);
  std::mt19937 random(7);
  for (auto _ : state) {
    if (!names(1 + random() % count)) state.SkipWithError("no names");
  }
  sqlite3_finalize(st);
}

}  // namespace

BENCHMARK(EnginePrefix)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPrefix)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineLookup)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLookup)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LookupPair)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
