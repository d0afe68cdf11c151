// The storage core's contracts that the model test does not reach: values, the KSLINK layout, moments, error
// codes, counters and IDs, joined transactions, purges, foreign files and two connections on one store.
#include "DataServerCheck.h"
#include "PgStoreSchema.h"
#include "Store.h"
#include "StoreBackends.h"
#include "StoreTestValues.h"

#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <Com/OleAuto.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace {

GUID Id(uint32_t n) { return StoreTestId(n, 0x5A); }

StoreValue Int(int64_t i) { return StoreTestInt(i); }

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, Store::Open(Db(), true, &store_)); }
  std::string Db() const { return root_.path() + "/core.db"; }
  std::unique_ptr<StoreTransaction> Begin(const Moment* moment = nullptr) {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store_->Begin(moment, {}, &t));
    return t;
  }
  // Commits one item with attribute "_V" = value; returns the commit moment.
  Moment CommitValue(const GUID& id, int64_t value) {
    auto t = Begin();
    StoreItem item;
    if (t->GetItem(id, &item) == KSCI_E_NOOBJECT) {
      EXPECT_EQ(S_OK, t->CreateItem(id, Id(0)));
    }
    EXPECT_EQ(S_OK, t->WriteAttribute(id, u"_V", 0, {}, Int(value)));
    EXPECT_EQ(S_OK, t->Commit());
    return store_->LastMoment();
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
};

// The cases that hold for every back end run against each (the others are about the embedded database's file).
class CoreBackendTest : public CoreTest, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, OpenTestStore(GetParam(), Db(), &store_)); }
};

TEST(StoreValueTest, VariantsRoundTrip) {
  struct Case {
    VARTYPE vt;
    void (*fill)(VARIANT*);
  } cases[] = {
      {VT_I2, [](VARIANT* v) { v->iVal = -7; }},
      {VT_I4, [](VARIANT* v) { v->lVal = -70000; }},
      {VT_UI1, [](VARIANT* v) { v->bVal = 200; }},
      {VT_R4, [](VARIANT* v) { v->fltVal = 1.5f; }},
      {VT_R8, [](VARIANT* v) { v->dblVal = -2.25; }},
      {VT_BOOL, [](VARIANT* v) { v->boolVal = VARIANT_TRUE; }},
      {VT_DATE, [](VARIANT* v) { v->date = 45000.5; }},
      {VT_CY, [](VARIANT* v) { v->cyVal.int64 = 123456789; }},
      {VT_BSTR, [](VARIANT* v) { v->bstrVal = SysAllocString(u"Wert"); }},
      {VT_ARRAY | VT_UI1, [](VARIANT* v) {
         v->parray = SafeArrayCreateVector(VT_UI1, 0, 16);
         void* p;
         SafeArrayAccessData(v->parray, &p);
         std::memset(p, 0xAB, 16);
         SafeArrayUnaccessData(v->parray);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    VARIANT in, out;
    VariantInit(&in);
    VariantInit(&out);
    in.vt = c.vt;
    c.fill(&in);
    StoreValue stored;
    ASSERT_EQ(S_OK, StoreValueFromVariant(in, &stored));
    ASSERT_EQ(S_OK, StoreValueToVariant(stored, &out));
    EXPECT_EQ(in.vt, out.vt);
    StoreValue again;
    ASSERT_EQ(S_OK, StoreValueFromVariant(out, &again));
    EXPECT_EQ(stored, again);
    VariantClear(&in);
    VariantClear(&out);
  }
  VARIANT obj;
  VariantInit(&obj);
  obj.vt = VT_UNKNOWN;
  StoreValue v;
  EXPECT_EQ(E_INVALIDARG, StoreValueFromVariant(obj, &v));
  obj.vt = VT_NULL;
  ASSERT_EQ(S_OK, StoreValueFromVariant(obj, &v));
  EXPECT_TRUE(v.IsNone());
}

TEST(StoreValueTest, KsLinkRecordLayout) {
  StoreLink l;
  l.key = {Id(1), Id(2), Id(3), Id(4)};
  l.created = 45000.25;
  l.deleted = 45001.5;
  l.createdContext = Id(5);
  l.deletedContext = Id(6);
  l.word = 0xFFFF;
  l.reserved = 0x01020304;
  uint8_t r[kKsLinkSize];
  StoreLinkToRecord(l, r);
  const std::pair<size_t, uint8_t> bytes[] = {{0, 1}, {16, 2}, {32, 3}, {48, 4}, {80, 5}, {96, 6},
                                              {112, 0xFF}, {113, 0xFF}, {114, 0}, {116, 4}, {119, 1}};
  for (auto [offset, value] : bytes) EXPECT_EQ(value, r[offset]) << "offset " << offset;
  double created;
  std::memcpy(&created, r + 64, 8);
  EXPECT_EQ(45000.25, created);
  StoreLink back = StoreLinkFromRecord(r);
  EXPECT_TRUE(back.key == l.key);
  EXPECT_EQ(l.deleted, back.deleted);
  EXPECT_EQ(l.reserved, back.reserved);
  EXPECT_EQ(l.deletedContext, back.deletedContext);
}

TEST_P(CoreBackendTest, MomentsIncreaseAtLeastTwoMillisecondsApart) {
  Moment last = 0;
  for (int n = 0; n < 5; ++n) {
    Moment m = CommitValue(Id(1), n);
    EXPECT_GE(m - last, kStoreMomentStep * 0.999);
    last = m;
  }
  Moment future = StoreNow() + 1.0;
  std::unique_ptr<StoreTransaction> t;
  EXPECT_EQ(KSCI_E_MOMENTINFUTURE, store_->Begin(&future, {}, &t));
}

// Quick commits must not run ahead of the clock, and every committed moment (and the moment 1 ms before it)
// must open as a past moment even when the clock lags behind the moments (here: a frozen clock).
TEST_P(CoreBackendTest, MomentsKeepToTheClockAndCommittedOnesAreNeverFuture) {
  for (int n = 0; n < 200; ++n) CommitValue(Id(1), n);
  EXPECT_LE(store_->LastMoment(), StoreNow() + kStoreMomentStep) << "moments ran ahead of the clock";

  CvFreezeClockForTests(true);
  for (int n = 0; n < 20; ++n) CommitValue(Id(1), n);
  const Moment last = store_->LastMoment();
  for (Moment m : {last, last - kStoreMillisecond}) {
    std::unique_ptr<StoreTransaction> t;
    EXPECT_EQ(S_OK, store_->Begin(&m, {}, &t));
  }
  CvFreezeClockForTests(false);
}

TEST_P(CoreBackendTest, PastMomentShowsOldStateAndRefusesWrites) {
  Moment first = CommitValue(Id(1), 10);
  Moment second = CommitValue(Id(1), 20);
  struct Case {
    Moment at;
    HRESULT item;
    int64_t value;
  } cases[] = {{first - kStoreMillisecond, KSCI_E_NOOBJECT, 0}, {first, S_OK, 10},
               {second - kStoreMillisecond, S_OK, 10}, {second, S_OK, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto t = Begin(&c.at);
    ASSERT_TRUE(t->IsHistory());
    StoreItem item;
    EXPECT_EQ(c.item, t->GetItem(Id(1), &item));
    StoreValue v;
    t->ReadAttribute(Id(1), u"_v", {}, &v);
    EXPECT_EQ(c.value ? Int(c.value) : StoreValue{}, v);
    EXPECT_EQ(E_ACCESSDENIED, t->WriteAttribute(Id(1), u"_V", 0, {}, Int(1)));
    EXPECT_EQ(E_ACCESSDENIED, t->CreateItem(Id(2), Id(0)));
    EXPECT_EQ(c.at, t->BaseMoment());
  }
}

TEST_P(CoreBackendTest, ErrorCodes) {
  CommitValue(Id(1), 1);
  auto t = Begin();
  const StoreLinkKey link{Id(1), Id(2), GUID{}, Id(9)};
  StoreItem item;
  StoreValue none;
  EXPECT_EQ(KSCI_E_NOOBJECT, t->GetItem(Id(2), &item));
  EXPECT_EQ(E_INVALIDARG, t->CreateItem(Id(1), Id(0)));
  EXPECT_EQ(KSCI_E_NOOBJECT, t->WriteAttribute(Id(2), u"_V", 0, {}, Int(1)));
  EXPECT_EQ(KSCI_E_NOATTRIBUTE, t->WriteAttribute(Id(1), u"_W", 0, {}, none));
  EXPECT_EQ(S_OK, t->WriteAttribute(Id(1), u"_v", 0, {}, none));
  EXPECT_EQ(KSCI_E_NOATTRIBUTE, t->WriteAttribute(Id(1), u"_V", 0, {}, none));
  EXPECT_EQ(KSCI_E_LINKNOTFOUND, t->DeleteLink(link, 0, 0, {}));
  EXPECT_EQ(KSCI_E_LINKNOTFOUND, t->UpdateLinkWord(link, 1, {}));
  EXPECT_EQ(S_OK, t->AddLink(link, 0xFFFF, 7, {}));
  EXPECT_EQ(KSCI_E_LINKALREADYEXISTS, t->AddLink(link, 0, 7, {}));
  EXPECT_EQ(S_OK, t->DeleteLink(link, 0, 0, {}));
  EXPECT_EQ(S_OK, t->DeleteLink(link, 0, 0, {})) << "ending an ended link changes nothing";
  EXPECT_EQ(E_KSCI_LOCKED, t->SetItemLock(Id(1), false));
  EXPECT_EQ(S_OK, t->SetItemLock(Id(1), true));
  EXPECT_EQ(E_KSCI_LOCKED, t->SetItemLock(Id(1), true));
  EXPECT_EQ(E_UNEXPECTED, t->EndWork());
  EXPECT_EQ(S_OK, t->Commit());
  EXPECT_EQ(E_UNEXPECTED, t->WriteAttribute(Id(1), u"_V", 0, {}, Int(1)));
}

std::u16string ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BStr text;
  info->GetDescription(&text);
  return std::u16string(text.View());
}

// Two open transactions whose changes cannot both hold: the later commit fails whole with the conflict code and
// names the item, the store stays sound, and the failed transaction can still be aborted.
TEST_P(CoreBackendTest, ConflictingCommitsFailWhole) {
  const GUID fixed = Id(70), child = Id(71);
  CommitValue(child, 1);
  struct Case {
    const char* name;
    bool existsBefore;
    void (*first)(StoreTransaction&, const GUID&, const GUID&);
    void (*second)(StoreTransaction&, const GUID&, const GUID&);
    bool existsAfter;
  } cases[] = {
      {"both create the fixed item", false,
       [](StoreTransaction& t, const GUID& id, const GUID& c) {
         EXPECT_EQ(S_OK, t.CreateItem(id, GUID{}));
         EXPECT_EQ(S_OK, t.AddLink({id, c, GUID{}, Id(9)}, 0, 0, {}));
       },
       [](StoreTransaction& t, const GUID& id, const GUID& c) {
         EXPECT_EQ(S_OK, t.CreateItem(id, GUID{}));
         EXPECT_EQ(S_OK, t.WriteAttribute(id, u"_V", 0, {}, Int(2)));
         EXPECT_EQ(S_OK, t.AddLink({id, c, GUID{}, Id(9)}, 0, 0, {}));
       },
       true},
      {"one purges what the other changes", true,
       [](StoreTransaction& t, const GUID& id, const GUID&) { EXPECT_EQ(S_OK, t.PurgeItem(id)); },
       [](StoreTransaction& t, const GUID& id, const GUID&) {
         EXPECT_EQ(S_OK, t.WriteAttribute(id, u"_W", 0, {}, Int(3)));
       },
       false},
      {"one purges where the other links", true,
       [](StoreTransaction& t, const GUID& id, const GUID&) { EXPECT_EQ(S_OK, t.PurgeItem(id)); },
       [](StoreTransaction& t, const GUID& id, const GUID& c) {
         EXPECT_EQ(S_OK, t.AddLink({id, c, GUID{}, Id(8)}, 0, 0, {}));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existsBefore) CommitValue(fixed, 1);
    auto first = Begin(), second = Begin();
    c.first(*first, fixed, child);
    c.second(*second, fixed, child);
    ASSERT_EQ(S_OK, first->Commit());
    EXPECT_EQ(KSCI_E_NEWER_VALUE_EXIST, second->Commit());
    EXPECT_NE(std::u16string::npos, ErrorDescription().find(CvGuidToString(fixed)));
    EXPECT_EQ(S_OK, second->Abort());
    std::vector<std::string> problems;
    EXPECT_EQ(S_OK, store_->Check(&problems)) << (problems.empty() ? "" : problems.front());
    auto t = Begin();
    StoreItem item;
    EXPECT_EQ(c.existsAfter ? S_OK : KSCI_E_NOOBJECT, t->GetItem(fixed, &item));
    StoreValue v;
    EXPECT_EQ(S_FALSE, t->ReadAttribute(fixed, u"_W", {}, &v));
    if (c.existsAfter) {
      ASSERT_EQ(S_OK, t->PurgeItem(fixed));
    }
    ASSERT_EQ(S_OK, t->Commit());
  }
}

// Mend repairs every row state the check reports.
TEST_F(CoreTest, MendRepairsWhatTheCheckReports) {
  CommitValue(Id(1), 1);
  auto t = Begin();
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(1), GUID{}, Id(9)}, 0, 0, {}));
  ASSERT_EQ(S_OK, t->Commit());
  CommitValue(Id(2), 1);
  {
    auto lock = store_->Lock();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store_->Db(),
                                      "INSERT INTO items SELECT * FROM items WHERE vto=1e9;"
                                      "INSERT INTO links SELECT * FROM links WHERE vto=1e9;"
                                      "UPDATE attrs SET vfrom=vfrom+1 WHERE item=(SELECT id FROM items LIMIT 1);"
                                      "INSERT INTO items SELECT id, class, state, locked, created, vfrom, vfrom-1 "
                                      "FROM items WHERE vto=1e9 LIMIT 1;",
                                      nullptr, nullptr, nullptr));
  }
  std::vector<std::string> problems;
  ASSERT_EQ(S_FALSE, store_->Check(&problems));
  EXPECT_GE(problems.size(), 4u);
  ASSERT_EQ(S_OK, store_->Mend());
  problems.clear();
  EXPECT_EQ(S_OK, store_->Check(&problems)) << (problems.empty() ? "" : problems.front());
  t = Begin();
  StoreItem item;
  EXPECT_EQ(S_OK, t->GetItem(Id(1), &item));
  StoreLinkFilter f;
  f.parent = Id(1);
  std::vector<StoreLink> links;
  ASSERT_EQ(S_OK, t->FindLinks(f, {}, &links));
  EXPECT_EQ(1u, links.size());
}

// The check's text counts the findings by kind on its first line, then names, kind by kind, the items they concern
// (each once, the first ten and how many more).
TEST(DataServerCheckText, CountsEachKindThenNamesTheItemsItConcerns) {
  std::vector<std::string> problems = {"integrity: row 3 missing from index items_id"};
  for (int i = 1; i <= 12; ++i) problems.push_back(DataServerCheck::Finding("content file missing", Id(i)));
  problems.push_back(DataServerCheck::Finding("content file missing", Id(1)));
  const std::u16string text = DataServerCheck::Describe(problems);
  const std::u16string first = u"14 inconsistencies were found: integrity: row 3 missing from index items_id (1); "
                               u"content file missing (13).\ncontent file missing: ";
  ASSERT_EQ(first, text.substr(0, first.size()));
  const std::string named = WideToUtf8(text.substr(first.size()));
  std::string expected;
  for (int i = 1; i <= 10; ++i) {
    OLECHAR id[40] = {};
    StringFromGUID2(Id(i), id, 40);
    expected += (i > 1 ? ", " : "") + WideToUtf8(id);
  }
  EXPECT_EQ(expected + " and 2 more.", named);
  EXPECT_EQ(u"1 inconsistency was found: link to an item that has no row (1).\nlink to an item that has no row: " +
                Utf8ToWide(DataServerCheck::Finding("", Id(4)).substr(1)) + u".",
            DataServerCheck::Describe({DataServerCheck::Finding("link to an item that has no row", Id(4))}));
}

// A link whose child lost its row (a crash, a damaged file) is found, once per link, and mend drops it.
TEST_F(CoreTest, ALinkToAnItemWithoutARowIsFoundAndDropped) {
  CommitValue(Id(1), 1);
  CommitValue(Id(2), 1);
  auto t = Begin();
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(2), GUID{}, Id(8)}, 0, 0, {}));
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(2), GUID{}, Id(9)}, 0, 0, {}));
  ASSERT_EQ(S_OK, t->Commit());
  std::vector<std::string> problems;
  ASSERT_EQ(S_OK, store_->Check(&problems)) << (problems.empty() ? "" : problems.front());
  {
    auto lock = store_->Lock();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store_->Db(), "DELETE FROM items WHERE id=(SELECT child FROM links LIMIT 1)",
                                      nullptr, nullptr, nullptr));
  }
  ASSERT_EQ(S_FALSE, store_->Check(&problems));
  // Each named by the item the link leaves.
  EXPECT_EQ(2, std::count(problems.begin(), problems.end(),
                          DataServerCheck::Finding("link to an item that has no row", Id(1))));
  ASSERT_EQ(S_OK, store_->Mend());
  problems.clear();
  EXPECT_EQ(S_OK, store_->Check(&problems)) << (problems.empty() ? "" : problems.front());
  StoreLinkFilter f;
  f.parent = Id(1);
  std::vector<StoreLink> links;
  ASSERT_EQ(S_OK, Begin()->FindLinks(f, {}, &links));
  EXPECT_TRUE(links.empty());
}

TEST_F(CoreTest, ForeignFilesAreRefused) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {{"text.db", "this is not a database at all, just some text that is long enough......"},
               {"other.db", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = root_.path() + "/" + c.name;
    if (c.content) {
      std::ofstream(path) << c.content;
    } else {
      std::shared_ptr<Store> s;
      ASSERT_EQ(S_OK, Store::Open(path, true, &s));
      s.reset();
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(68);  // the application id of the SQLite header
      f.write("\0\0\0\1", 4);
    }
    std::shared_ptr<Store> s;
    EXPECT_EQ(KSCI_E_INCOMPATIBLEDATABASE, Store::Open(path, false, &s));
    EXPECT_EQ(nullptr, s);
  }
}

// A database of the previous format opens, keeps its data (a doubled row collapses to the later one) and gets
// the current attribute table; a format newer than the engine's is refused.
TEST_F(CoreTest, OlderFormatIsUpgradedOnOpen) {
  CommitValue(Id(1), 5);
  auto t = Begin();
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(1), GUID{}, Id(9)}, 0, 7, {}));
  ASSERT_EQ(S_OK, t->Commit());
  t.reset();
  store_.reset();
  auto exec = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Db().c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  auto indexes = [&] {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    sqlite3_open(Db().c_str(), &db);
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type='index'",
        [](void* out, int, char** values, char**) {
          static_cast<std::set<std::string>*>(out)->insert(values[0]);
          return 0;
        },
        &names, nullptr);
    sqlite3_close(db);
    return names;
  };
  // The format 1 attribute table, holding the rows above and a second current row of "_V" written later.
  exec("CREATE TABLE old(item BLOB NOT NULL, namekey TEXT NOT NULL, name TEXT NOT NULL, level BLOB NOT NULL,"
       "  mode INTEGER NOT NULL, vt INTEGER NOT NULL, val, vfrom REAL NOT NULL, vto REAL NOT NULL);"
       "INSERT INTO old SELECT * FROM attrs; INSERT INTO old SELECT item, namekey, name, level, mode, vt, 6, vfrom,"
       "  vto FROM attrs; DROP TABLE attrs; ALTER TABLE old RENAME TO attrs;"
       "CREATE INDEX attrs_item ON attrs(item, namekey, vto, level); CREATE INDEX attrs_name ON attrs(namekey, vto);"
       "PRAGMA user_version=1;");
  ASSERT_EQ(S_OK, Store::Open(Db(), false, &store_));
  StoreValue v;
  EXPECT_EQ(S_OK, Begin()->ReadAttribute(Id(1), u"_v", {}, &v));
  EXPECT_EQ(6, v.i);
  StoreLinkFilter f;
  f.parent = Id(1);
  std::vector<StoreLink> links;
  ASSERT_EQ(S_OK, Begin()->FindLinks(f, {}, &links));
  EXPECT_EQ(1u, links.size());
  EXPECT_EQ(S_OK, store_->Check(nullptr));
  std::set<std::string> names = indexes();
  EXPECT_TRUE(names.count("attrs_value"));
  EXPECT_FALSE(names.count("attrs_name"));
  EXPECT_FALSE(names.count("attrs_item"));
  CommitValue(Id(1), 7);
  EXPECT_EQ(S_OK, Begin()->ReadAttribute(Id(1), u"_V", {}, &v));
  EXPECT_EQ(7, v.i);

  store_.reset();
  exec("PRAGMA user_version=99;");
  EXPECT_EQ(KSCI_E_INCOMPATIBLEDATABASE, Store::Open(Db(), false, &store_));
}

// The user version of the database file: its format.
int64_t FileFormat(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_int64 format = -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    format = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return format;
}

// A store of the format before the side database (format 2: the counters' values and the ID sequence in the store's
// own rows, the counters without the moments of their resets, no table of file steps) opens and is marked with the
// current format, which the engines of format 2 refuse (they read formats 1 and 2 only); its counters and IDs go on
// from where format 2 left them. A store marked with a later format than this engine's is refused, named as made
// by a newer version of the engine, and left as it is.
TEST_F(CoreTest, EarlierFormatIsUpgradedAndMarkedAndALaterOneRefused) {
  CommitValue(Id(1), 5);
  store_.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Db() + Store::kCountersSuffix + suffix).c_str());
  auto exec = [&](const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Db().c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  exec("DROP TABLE counters; CREATE TABLE counters(owner BLOB NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL, "
       "PRIMARY KEY(owner, name)); INSERT INTO counters VALUES(zeroblob(16), 'C', 41); "
       "UPDATE meta SET value=5000 WHERE key='idseq'; DROP TABLE publications; DROP INDEX attrs_history; "
       "PRAGMA user_version=2;");

  ASSERT_EQ(S_OK, Store::Open(Db(), false, &store_));
  EXPECT_EQ(Store::kFormat, FileFormat(Db()));
  EXPECT_GT(Store::kFormat, 2) << "an engine of format 2 would open the upgraded store";
  uint32_t value = 0;
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &value));
  EXPECT_EQ(42u, value);
  GUID id{};
  ASSERT_EQ(S_OK, store_->NewId(&id));
  uint64_t sequence = 0;
  std::memcpy(&sequence, &id, sizeof sequence);
  EXPECT_GE(sequence, 5000u) << "an ID of the format 2 sequence was handed out again";
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CounterReset(GUID{}, u"C", 100));
  ASSERT_EQ(S_OK, t->Commit());
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &value));
  EXPECT_EQ(101u, value);
  StoreValue v;
  EXPECT_EQ(S_OK, Begin()->ReadAttribute(Id(1), u"_V", {}, &v));
  EXPECT_EQ(5, v.i);
  EXPECT_EQ(S_OK, store_->Check(nullptr));

  store_.reset();
  exec("PRAGMA user_version=" + std::to_string(Store::kFormat + 1));
  EXPECT_EQ(KSCI_E_INCOMPATIBLEDATABASE, Store::Open(Db(), true, &store_));
  EXPECT_NE(std::u16string::npos, ErrorDescription().find(u"newer version")) << WideToUtf8(ErrorDescription());
  EXPECT_EQ(Store::kFormat + 1, FileFormat(Db()));
}

// A server store records its format too: one without the record (made before it) is marked with the current format
// when it opens; one marked with a later format is refused, named as made by a newer version, and left as it is.
TEST(ServerStoreFormatTest, EarlierFormatIsMarkedAndALaterOneRefused) {
  CvTempStateRoot root;  // the store's counters are kept under the state root
  const PgTestAccount account = PgTestAccount::Make();
  const std::string schema = PgUniqueName("format");
  std::shared_ptr<Store> store;
  ASSERT_EQ(S_OK, Store::OpenServer(account.Account(), Utf8ToWide(schema), true, &store));
  store.reset();
  std::unique_ptr<PgConnection> raw = PgConnect(account.Account());
  ASSERT_TRUE(raw);
  auto recorded = [&] {
    PgResult r;
    EXPECT_EQ(S_OK, raw->Exec("SELECT number FROM " + schema + ".meta WHERE key='format'", {}, &r));
    return r.Rows() == 1 ? r.Text(0, 0) : std::string("none");
  };
  EXPECT_EQ(std::to_string(kPgStoreFormat), recorded()) << "a new store";
  ASSERT_EQ(S_OK, raw->ExecScript("DELETE FROM " + schema + ".meta WHERE key='format'"));
  ASSERT_EQ(S_OK, Store::OpenServer(account.Account(), Utf8ToWide(schema), false, &store));
  EXPECT_EQ(std::to_string(kPgStoreFormat), recorded()) << "a store from before the record";
  store.reset();
  ASSERT_EQ(S_OK, raw->ExecScript("UPDATE " + schema + ".meta SET number=" + std::to_string(kPgStoreFormat + 1) +
                                  " WHERE key='format'"));
  EXPECT_EQ(KSCI_E_INCOMPATIBLEDATABASE, Store::OpenServer(account.Account(), Utf8ToWide(schema), true, &store));
  EXPECT_NE(std::u16string::npos, ErrorDescription().find(u"newer version")) << WideToUtf8(ErrorDescription());
  EXPECT_EQ(std::to_string(kPgStoreFormat + 1), recorded());
}

TEST_F(CoreTest, CountersAndIdsNeverRepeat) {
  uint32_t v = 0;
  auto t = Begin();
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &v));
  EXPECT_EQ(1u, v);
  ASSERT_EQ(S_OK, t->CounterReset(GUID{}, u"C", 100));
  ASSERT_EQ(S_OK, t->Abort());
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &v));
  EXPECT_EQ(2u, v) << "an aborted reset must not take effect";
  t = Begin();
  ASSERT_EQ(S_OK, t->CounterReset(GUID{}, u"C", 100));
  ASSERT_EQ(S_OK, t->Commit());
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C", &v));
  EXPECT_EQ(101u, v);
  ASSERT_EQ(S_OK, store_->CounterGet(Id(3), u"C", &v));
  EXPECT_EQ(0u, v) << "counters are per owner";

  std::set<GUID> ids;
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 1500; ++n) {
      GUID id;
      ASSERT_EQ(S_OK, store_->NewId(&id));
      EXPECT_TRUE(ids.insert(id).second);
      EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&id) + 8, "\0\0\0\0\0\0\0\0", 8));
    }
    store_.reset();
    ASSERT_EQ(S_OK, Store::Open(Db(), false, &store_));
  }
}

TEST_P(CoreBackendTest, JoinedTransactionWritesIntoTheCoordinator) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    const GUID id = Id(commit ? 10 : 11);
    auto coordinator = Begin();
    std::unique_ptr<StoreTransaction> joined;
    ASSERT_EQ(S_OK, store_->Join(coordinator.get(), nullptr, {Id(50)}, &joined));
    ASSERT_EQ(S_OK, joined->CreateItem(id, Id(0)));
    ASSERT_EQ(S_OK, joined->Commit()) << "completes only";
    StoreItem item;
    EXPECT_EQ(S_OK, coordinator->GetItem(id, &item));
    EXPECT_EQ(KSCI_E_NOOBJECT, Begin()->GetItem(id, &item));
    ASSERT_EQ(S_OK, commit ? coordinator->Commit() : coordinator->Abort());
    EXPECT_EQ(commit ? S_OK : KSCI_E_NOOBJECT, Begin()->GetItem(id, &item));
  }
}

TEST_P(CoreBackendTest, FlushInsideWorkBracketCannotBeDropped) {
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CreateItem(Id(1), Id(0)));
  ASSERT_EQ(S_OK, t->BeginWork());
  ASSERT_EQ(S_OK, t->WriteAttribute(Id(1), u"_A", 0, {}, Int(1)));
  ASSERT_EQ(S_OK, t->Flush());
  ASSERT_EQ(S_OK, t->WriteAttribute(Id(1), u"_B", 0, {}, Int(2)));
  ASSERT_EQ(S_OK, t->AbortWork());
  ASSERT_EQ(S_OK, t->Abort());
  auto r = Begin();
  StoreValue a, b;
  r->ReadAttribute(Id(1), u"_A", {}, &a);
  r->ReadAttribute(Id(1), u"_B", {}, &b);
  EXPECT_EQ(Int(1), a);
  EXPECT_TRUE(b.IsNone());
}

// Links made in one transaction are listed in the order made (not by ID), before and after the commit.
TEST_P(CoreBackendTest, LinksOfOneTransactionListInTheOrderMade) {
  const GUID parent = Id(1);
  const std::vector<GUID> children = {Id(40), Id(10), Id(30), Id(20)};
  auto listed = [&](StoreTransaction& t) {
    StoreLinkFilter f;
    f.parent = parent;
    std::vector<StoreLink> links;
    EXPECT_EQ(S_OK, t.FindLinks(f, {}, &links));
    std::vector<GUID> out;
    for (const StoreLink& l : links) out.push_back(l.key.child);
    return out;
  };
  auto t = Begin();
  ASSERT_EQ(S_OK, t->CreateItem(parent, Id(0)));
  for (const GUID& child : children) {
    ASSERT_EQ(S_OK, t->CreateItem(child, Id(0)));
    ASSERT_EQ(S_OK, t->AddLink({parent, child, GUID{}, Id(7)}, 0, 0, {}));
  }
  EXPECT_EQ(children, listed(*t)) << "pending";
  ASSERT_EQ(S_OK, t->Commit());
  t = Begin();
  EXPECT_EQ(children, listed(*t)) << "committed";
}

TEST_P(CoreBackendTest, PurgeRemovesItemWithHistoryAndLinks) {
  Moment before = CommitValue(Id(1), 1);
  CommitValue(Id(2), 2);
  auto t = Begin();
  ASSERT_EQ(S_OK, t->AddLink({Id(2), Id(1), GUID{}, Id(9)}, 0, 7, {}));
  ASSERT_EQ(S_OK, t->Commit());
  t = Begin();
  ASSERT_EQ(S_OK, t->PurgeItem(Id(1)));
  StoreLinkFilter f;
  f.parent = Id(2);
  std::vector<StoreLink> links;
  ASSERT_EQ(S_OK, t->FindLinks(f, {}, &links));
  EXPECT_TRUE(links.empty());
  ASSERT_EQ(S_OK, t->Commit());
  StoreItem item;
  EXPECT_EQ(KSCI_E_NOOBJECT, Begin(&before)->GetItem(Id(1), &item));
  EXPECT_EQ(S_OK, Begin()->GetItem(Id(2), &item));
  EXPECT_EQ(S_OK, store_->Check(nullptr));
}

// Lookups by child alone see the pending links of that child only, as added, ended, moved, purged and
// dropped by a work bracket, overlaid on the committed ones.
TEST_P(CoreBackendTest, PendingLinksFoundByChild) {
  CommitValue(Id(1), 1);
  CommitValue(Id(2), 2);
  CommitValue(Id(3), 3);
  auto t = Begin();
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(3), GUID{}, Id(9)}, 0, 7, {}));
  ASSERT_EQ(S_OK, t->Commit());
  t = Begin();
  auto parentsOf = [&](const GUID& child, bool liveOnly) {
    StoreLinkFilter f;
    f.child = child;
    f.liveOnly = liveOnly;
    std::vector<StoreLink> links;
    EXPECT_EQ(S_OK, t->FindLinks(f, {}, &links));
    std::set<uint32_t> parents;
    for (const StoreLink& l : links) parents.insert(l.key.parent.Data1);
    return parents;
  };
  ASSERT_EQ(S_OK, t->AddLink({Id(2), Id(3), GUID{}, Id(9)}, 0, 7, {}));
  ASSERT_EQ(S_OK, t->AddLink({Id(1), Id(2), GUID{}, Id(9)}, 0, 7, {}));
  EXPECT_EQ((std::set<uint32_t>{1, 2}), parentsOf(Id(3), true));
  EXPECT_EQ((std::set<uint32_t>{1}), parentsOf(Id(2), true));
  ASSERT_EQ(S_OK, t->DeleteLink({Id(1), Id(3), GUID{}, Id(9)}, 0, 0, {}));
  EXPECT_EQ((std::set<uint32_t>{2}), parentsOf(Id(3), true));
  EXPECT_EQ((std::set<uint32_t>{1, 2}), parentsOf(Id(3), false));
  ASSERT_EQ(S_OK, t->BeginWork());
  ASSERT_EQ(S_OK, t->PurgeItem(Id(2)));
  EXPECT_EQ((std::set<uint32_t>{}), parentsOf(Id(3), true));
  EXPECT_EQ((std::set<uint32_t>{}), parentsOf(Id(2), false));
  ASSERT_EQ(S_OK, t->AbortWork());
  EXPECT_EQ((std::set<uint32_t>{2}), parentsOf(Id(3), true));
  ASSERT_EQ(S_OK, t->Commit());
  t = Begin();
  EXPECT_EQ((std::set<uint32_t>{2}), parentsOf(Id(3), true));
  EXPECT_EQ((std::set<uint32_t>{1}), parentsOf(Id(2), true));
}

// A commit that runs out of space fails whole, with error information; the transaction stays open and commits
// once there is room again.
TEST_F(CoreTest, FullDiskFailsTheCommitWhole) {
  auto t = Begin();
  for (uint32_t n = 1; n <= 400; ++n) {
    ASSERT_EQ(S_OK, t->CreateItem(Id(n), Id(0)));
    ASSERT_EQ(S_OK, t->WriteAttribute(Id(n), u"_TEXT", 0, {}, [] {
      StoreValue v;
      v.vt = VT_BSTR;
      v.s.assign(200, u'x');
      return v;
    }()));
  }
  {
    auto lock = store_->Lock();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store_->Db(), "PRAGMA max_page_count=20", nullptr, nullptr, nullptr));
  }
  EXPECT_EQ(KSCI_E_DISK_FULL, t->Commit());
  EXPECT_FALSE(t->IsEnded());
  std::vector<GUID> ids;
  ASSERT_EQ(S_OK, Begin()->ListItems(nullptr, &ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(S_OK, store_->Check(nullptr));
  {
    auto lock = store_->Lock();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store_->Db(), "PRAGMA max_page_count=1000000", nullptr, nullptr, nullptr));
  }
  ASSERT_EQ(S_OK, t->Commit());
  ASSERT_EQ(S_OK, Begin()->ListItems(nullptr, &ids));
  EXPECT_EQ(400u, ids.size());
}

// Counters committed on their own into a side database without room fail as a full disk, naming the side
// database's file (the file system without room), not the store's.
TEST_F(CoreTest, AFullCountersDatabaseIsNamedInItsFailure) {
  uint32_t value = 0;
  ASSERT_EQ(S_OK, store_->CounterNext(GUID{}, u"C0", &value));
  {
    auto lock = store_->SideLock();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store_->Db(), "PRAGMA max_page_count=1", nullptr, nullptr, nullptr));
  }
  HRESULT hr = S_OK;
  for (int n = 1; n <= 2000 && hr == S_OK; ++n) {
    hr = store_->CounterNext(GUID{}, u"Counter of a long name " + Utf8ToWide(std::to_string(n)), &value);
  }
  EXPECT_EQ(KSCI_E_DISK_FULL, hr);
  const std::u16string text = ErrorDescription();
  EXPECT_NE(std::u16string::npos, text.find(Utf8ToWide(Store::CountersPath(Db())) + u")")) << WideToUtf8(text);
}

// A reader on a second connection sees whole commits only: every item of a commit or none of it.
TEST_F(CoreTest, ReaderOnSecondConnectionSeesWholeCommits) {
  constexpr int kPerCommit = 50, kCommits = 20;
  std::shared_ptr<Store> other;
  ASSERT_EQ(S_OK, Store::Open(Db(), false, &other));
  std::atomic<bool> done{false};
  std::vector<std::pair<Moment, size_t>> seen;
  std::thread reader([&] {
    while (!done) {
      std::unique_ptr<StoreTransaction> t;
      if (FAILED(other->Begin(nullptr, {}, &t))) return;
      std::vector<GUID> ids;
      if (FAILED(t->ListItems(nullptr, &ids))) return;
      seen.emplace_back(other->LastMoment(), ids.size());
      // The same count must be read again at the moment it was committed.
      Moment m = other->LastMoment();
      std::unique_ptr<StoreTransaction> past;
      if (SUCCEEDED(other->Begin(&m, {}, &past)) && SUCCEEDED(past->ListItems(nullptr, &ids))) {
        seen.emplace_back(m, ids.size());
      }
    }
  });
  for (int c = 0; c < kCommits; ++c) {
    auto t = Begin();
    for (int n = 0; n < kPerCommit; ++n) ASSERT_EQ(S_OK, t->CreateItem(Id(1000 + c * kPerCommit + n), Id(0)));
    ASSERT_EQ(S_OK, t->Commit());
  }
  done = true;
  reader.join();
  ASSERT_FALSE(seen.empty());
  for (auto [moment, count] : seen) EXPECT_EQ(0u, count % kPerCommit) << "a partial commit was visible";
}

// A read on the same Store never waits for a commit running on another thread: it reads the last committed
// state while the commit holds the writing connection (here held open, uncommitted, until the read is done).
TEST_P(CoreBackendTest, ReadsOfOneStoreDoNotWaitForItsCommit) {
  CommitValue(Id(1), 1);
  std::promise<void> writing, readDone;
  std::thread writer([&] {
    auto lock = store_->Lock();
    sqlite3_exec(store_->Db(), "BEGIN IMMEDIATE; DELETE FROM attrs; DELETE FROM items;", nullptr, nullptr, nullptr);
    writing.set_value();
    readDone.get_future().wait();
    sqlite3_exec(store_->Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  });
  writing.get_future().wait();
  auto read = std::async(std::launch::async, [&] {
    auto t = Begin();
    StoreItem item;
    StoreValue v;
    std::vector<GUID> items;
    return t->GetItem(Id(1), &item) == S_OK && t->ReadAttribute(Id(1), u"_V", {}, &v) == S_OK && v.i == 1 &&
           t->ListItems(nullptr, &items) == S_OK && items.size() == 1;
  });
  // Not a measure of speed: only a guard so that a read stuck behind the writer fails instead of hanging.
  const bool finished = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  readDone.set_value();
  writer.join();
  ASSERT_TRUE(finished) << "the read waited for the commit";
  EXPECT_TRUE(read.get()) << "the read saw the uncommitted changes or failed";
}

}  // namespace

namespace {

// Texts cross to the databases narrowed when ASCII and through the engine's UTF-8 conversion otherwise: every
// kind reads back as written (values and names, pending in the change set, spilled to its overflow, and
// committed).
TEST_P(CoreBackendTest, TextsOfEveryKindReadBackAsWritten) {
  const std::u16string texts[] = {u"", u"plain ascii", std::u16string(300, u'x'), u"caf\u00e9",
                                  u"\u65e5\u672c", u"pair \U0001F600 end", std::u16string(u"nul\0inside", 10),
                                  std::u16string(200, u'a') + u"\u00fc"};
  auto write = [&](StoreTransaction& t) {
    for (size_t n = 0; n < std::size(texts); ++n) {
      StoreValue v;
      v.vt = VT_BSTR;
      v.s = texts[n];
      ASSERT_EQ(S_OK, t.WriteAttribute(Id(1), u"Set._T" + texts[n].substr(0, 20) + std::u16string(1, u'a' + n), 0, {},
                                       v));
    }
  };
  auto check = [&](StoreTransaction& t, const char* stage) {
    std::vector<StoreAttribute> rows;
    ASSERT_EQ(S_OK, t.ListAttributes(Id(1), {}, 0, &rows));
    std::set<std::u16string> names, values;
    for (const StoreAttribute& a : rows) names.insert(a.name), values.insert(a.value.s);
    for (size_t n = 0; n < std::size(texts); ++n) {
      SCOPED_TRACE(std::string(stage) + " text " + std::to_string(n));
      EXPECT_EQ(1u, names.count(u"Set._T" + texts[n].substr(0, 20) + std::u16string(1, u'a' + n)));
      EXPECT_EQ(1u, values.count(texts[n]));
    }
  };
  for (size_t spillRows : {size_t{0}, size_t{1}}) {
    StoreSetSpillRows(spillRows);
    auto t = Begin();
    StoreItem item;
    if (t->GetItem(Id(1), &item) == KSCI_E_NOOBJECT) {
      ASSERT_EQ(S_OK, t->CreateItem(Id(1), Id(0)));
    }
    write(*t);
    check(*t, spillRows ? "spilled" : "pending");
    ASSERT_EQ(S_OK, t->Commit());
    t = Begin();
    check(*t, "committed");
  }
  StoreSetSpillRows(0);
}

// A writer going through many items (in ID order, which a server store serves by looking ahead, or in the order
// they were made, for which it reads every item's ID once the writer has asked about enough of them) is refused at
// once for each item that does not exist at its write, whichever way it went: never made, purged before the writer
// began, purged by another transaction of the process while the writer runs (after the writer's last refusal, so
// that only what was read before could answer), or purged by the writer itself; an item the writer made is
// written.
TEST_P(CoreBackendTest, WritesToManyItemsAreRefusedForEachItemMissingAtTheWrite) {
  constexpr uint32_t kItems = 1400;  // more than the looks after which a whole read pays
  const std::set<uint32_t> neverMade = {4, 13, 22, 31, 40, 150, 600, 1001, 1080, 1150, 1399};
  const std::set<uint32_t> purgedBefore = {1, 12, 23, 34, 700, 1002, 1090, 1160};
  std::vector<uint32_t> madeOrder, idOrder;
  for (uint32_t n = 1; n <= kItems + 5; ++n) madeOrder.push_back(n);
  idOrder = madeOrder;
  std::sort(idOrder.begin(), idOrder.end(), [](uint32_t a, uint32_t b) { return Id(a) < Id(b); });
  {
    auto t = Begin();
    for (uint32_t n = 1; n <= kItems; ++n) {
      if (!neverMade.count(n)) ASSERT_EQ(S_OK, t->CreateItem(Id(n), Id(0)));
    }
    ASSERT_EQ(S_OK, t->Commit());
    t = Begin();
    for (uint32_t n : purgedBefore) ASSERT_EQ(S_OK, t->PurgeItem(Id(n)));
    ASSERT_EQ(S_OK, t->Commit());
  }
  for (const auto* order : {&idOrder, &madeOrder}) {
    SCOPED_TRACE(order == &idOrder ? "in ID order" : "in the order made");
    const std::vector<uint32_t>& ns = *order;
    // The positions (in this order) of what changes while the writer runs: items well after the last refusal.
    const size_t meanwhileAt = 1200, writerPurgesAt = 1050, writerMakesAt = 1100;
    const std::set<uint32_t> purgedMeanwhile = {ns[1250], ns[1251]}, purgedByWriter = {ns[1060]};
    const auto made = std::find_if(ns.begin() + writerMakesAt + 1, ns.end(),
                                   [&](uint32_t n) { return neverMade.count(n) > 0; });
    ASSERT_NE(made, ns.end());
    const uint32_t madeByWriter = *made;
    auto writer = Begin();
    std::string refused;
    for (size_t at = 0; at < ns.size(); ++at) {
      if (at == meanwhileAt) {
        auto other = Begin();
        for (uint32_t m : purgedMeanwhile) ASSERT_EQ(S_OK, other->PurgeItem(Id(m)));
        ASSERT_EQ(S_OK, other->Commit());
      }
      if (at == writerPurgesAt) {
        for (uint32_t m : purgedByWriter) ASSERT_EQ(S_OK, writer->PurgeItem(Id(m)));
      }
      if (at == writerMakesAt) ASSERT_EQ(S_OK, writer->CreateItem(Id(madeByWriter), Id(0)));
      const HRESULT hr = writer->WriteAttribute(Id(ns[at]), u"_V", 0, {}, Int(ns[at]));
      if (hr == KSCI_E_NOOBJECT) refused += std::to_string(ns[at]) + " ";
      else EXPECT_EQ(S_OK, hr) << ns[at];
    }
    std::string expected;
    for (uint32_t n : ns) {
      if ((neverMade.count(n) && n != madeByWriter) || purgedBefore.count(n) || purgedMeanwhile.count(n) ||
          purgedByWriter.count(n) || n > kItems) {
        expected += std::to_string(n) + " ";
      }
    }
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(S_OK, writer->Abort());
    auto restore = Begin();  // the items purged meanwhile come back as new items for the next order
    for (uint32_t m : purgedMeanwhile) ASSERT_EQ(S_OK, restore->CreateItem(Id(m), Id(0)));
    ASSERT_EQ(S_OK, restore->Commit());
  }
}

// A transaction that makes many items asks a server store about them in a few statements, in every transaction of
// the process: into an empty store, and into one whose items' IDs lie among the new ones (made IDs spread over
// the whole range, as Id's do). Each creation of an item that exists is still refused at once: one committed
// before the transaction began, and one another transaction of the process commits while it runs; an item that
// transaction purges can be made again.
TEST_P(CoreBackendTest, BulkCreationsAskAFewTimesAndRefuseEachItemThatExists) {
  constexpr uint32_t kItems = 2000;
  const GUID classId = Id(0);
  for (uint32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "into an empty store" : "among the IDs of committed items");
    // Round 0 makes the even numbers, round 1 the odd ones; round 1's refusals and meanwhile-changes use round 0's.
    auto number = [&](uint32_t k) { return 2 * k + 2 + round; };
    const uint32_t committedAt = 300, meanwhileAt = 900;
    const uint32_t madeMeanwhile = number(1500), purgedMeanwhile = 2 * 1200 + 2;
    auto writer = Begin();
    uint64_t asked = 0;
    for (uint32_t k = 0; k < kItems; ++k) {
      if (round == 1 && k == meanwhileAt) {
        auto other = Begin();
        ASSERT_EQ(S_OK, other->CreateItem(Id(madeMeanwhile), classId));
        ASSERT_EQ(S_OK, other->PurgeItem(Id(purgedMeanwhile)));
        ASSERT_EQ(S_OK, other->Commit());
      }
      const uint64_t before = PgConnection::StatementsSent();
      const HRESULT made = writer->CreateItem(Id(number(k)), classId);
      if (round == 1 && k == committedAt) EXPECT_EQ(E_INVALIDARG, writer->CreateItem(Id(number(k) - 1), classId));
      if (round == 1 && k == meanwhileAt) EXPECT_EQ(S_OK, writer->CreateItem(Id(purgedMeanwhile), classId));
      asked += PgConnection::StatementsSent() - before;
      EXPECT_EQ(round == 1 && number(k) == madeMeanwhile ? E_INVALIDARG : S_OK, made) << number(k);
      ASSERT_EQ(S_OK, writer->WriteAttribute(Id(number(k)), u"_V", 0, {}, Int(number(k))));
    }
    EXPECT_LT(asked, kItems / 10) << "statements of " << kItems << " creations";
    ASSERT_EQ(S_OK, writer->Commit());
  }
  auto t = Begin();
  std::vector<GUID> items;
  ASSERT_EQ(S_OK, t->ListItems(&classId, &items));
  EXPECT_EQ(items.size(), 2 * kItems);
  StoreValue v;
  EXPECT_EQ(S_FALSE, t->ReadAttribute(Id(2 * 1200 + 2), u"_V", {}, &v)) << "the purged item was made again, bare";
  EXPECT_EQ(S_OK, t->ReadAttribute(Id(2 * 1200 + 3), u"_V", {}, &v));
  std::vector<std::string> problems;
  EXPECT_EQ(S_OK, store_->Check(&problems)) << (problems.empty() ? "" : problems.front());
}

INSTANTIATE_TEST_SUITE_P(Backends, CoreBackendTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
