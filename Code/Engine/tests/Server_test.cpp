// The data server: database life cycle on a temporary state root (create, open, back up, restore, delete,
// rename, check), refusals (open elsewhere, foreign files, bad moments), a full disk through the fault VFS,
// and the library's exports.
#include "DataServerStores.h"
#include "Library.h"
#include "ServerFixture.h"
#include "StreamFolder.h"

#include <Com/ClassFactory.h>
#include <Registry/Registry.h>
#include <TestSupport/FaultVfs.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace fs = std::filesystem;

namespace {

bool IsDiskFull(HRESULT hr) { return hr == KSCI_E_DISK_FULL || hr == STG_E_MEDIUMFULL; }

// A progress sink answering SetPosition with a fixed result, after running onPosition when one is set. One made
// to show steps also answers IKSExtendedProgress and records the kinds reported and the counters set.
class TestProgress : public IKSExtendedProgress {
 public:
  explicit TestProgress(HRESULT answer, bool showsSteps = false) : answer_(answer), showsSteps_(showsSteps) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid != IID_IUnknown && iid != IID_IKSProgress && iid != IID_IDispatch &&
        !(showsSteps_ && iid == IID_IKSExtendedProgress)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IKSExtendedProgress*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG value) override {
    total = value;
    return S_OK;
  }
  HRESULT SetPosition(LONG position) override {
    ++calls;
    if (onPosition) onPosition(position);
    return answer_;
  }
  HRESULT ReportStep(LONG kind) override {
    kinds.push_back(kind);
    return S_OK;
  }
  HRESULT SetCounter(LONG index, LONG value) override {
    counters[index] = value;
    return S_OK;
  }
  int calls = 0;
  LONG total = 0;
  std::function<void(LONG)> onPosition;
  std::vector<LONG> kinds;
  LONG counters[3] = {0, 9, 0};
  ULONG refs_ = 1;

 private:
  HRESULT answer_;
  bool showsSteps_;
};

}  // namespace

using DataServerTest = ServerFixture;
// The data server's operations that every back end has.
using DataServerBackendTest = ServerBackendFixture;

TEST_P(DataServerBackendTest, CreatedDatabaseKeepsCommittedItemsAcrossServers) {
  CreateAndOpen();
  EXPECT_EQ(fs::exists(DatabasePath()), !OnServer());
  EXPECT_TRUE(fs::is_directory(streamDir));
  EXPECT_EQ(server->IsOpen(), S_OK);
  CommitItem(TestId(1));
  EXPECT_EQ(server->CreateDatabase(TestBstr(key)), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_FALSE(TestErrorText().empty());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);

  ComPtr<IKSDataServerMaintenance> other = NewServer();
  ASSERT_EQ(other->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  ComPtr<IUnknown> t = Begin(other);
  StoreItem item;
  EXPECT_EQ(Inner(t.Get()).GetItem(TestId(1), &item), S_OK);
}

// The cache and log sizes of the data store's key reach the opened store; a missing database name falls back
// to the data path.
TEST_F(DataServerTest, CacheLogAndDataPathSettingsAreApplied) {
  CreateAndOpen();
  const std::u16string cis = key + u"\\CompoundItemService";
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, cis.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
  auto dword = [&](const char16_t* name, DWORD v) {
    return RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  };
  ASSERT_EQ(dword(u"MaximumCacheSize", 100), ERROR_SUCCESS);
  ASSERT_EQ(dword(u"RelativeCacheSize", 5), ERROR_SUCCESS);  // below the least share: 15 %
  ASSERT_EQ(dword(u"MaximumLogSize", 2), ERROR_SUCCESS);
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  {
    Store& store = Inner(Begin().Get()).GetStore();
    auto lock = store.Lock();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.Db(), "SELECT * FROM pragma_cache_size, pragma_journal_size_limit", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), -100 * 1024 * 15 / 100);
    EXPECT_EQ(sqlite3_column_int64(st, 1), 2 * 1024 * 1024);
    sqlite3_finalize(st);
  }

  const std::u16string folder = Utf8ToWide(dataDir);
  ASSERT_EQ(RegDeleteValueW(h, u"Databasename"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, u"DataPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))), ERROR_SUCCESS);
  RegCloseKey(h);
  DataServerConfig config;
  ASSERT_EQ(config.Load(key), S_OK);
  EXPECT_EQ(config.databasePath, DatabasePath());
}

// A server-kind key without its server values names no server, and is never served by the embedded database.
TEST_F(DataServerTest, ServerAndOracleKindsAreRefusedRatherThanKeptInTheEmbeddedDatabase) {
  struct Case {
    const char16_t* dllName;
    HRESULT expected;
  } cases[] = {
      {u"QS5SQL.DLL", KSCI_E_CANNOT_READ_REGISTRY},  {u"QuorvelSQL.dll", KSCI_E_CANNOT_READ_REGISTRY},
      {u"qs3sql.dll", KSCI_E_CANNOT_READ_REGISTRY},  {u"D:\\Engine\\qs3ora.dll", KSCI_E_ENGINE_NOT_AVAILABLE},
      {u"QuorvelORA.dll", KSCI_E_ENGINE_NOT_AVAILABLE}, {u"/opt/engine/qs5ora.dll", KSCI_E_ENGINE_NOT_AVAILABLE},
      {u"qs5.dll", S_OK},  // last: it creates the database
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.dllName));
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\CompoundItemService").c_str(), 0, KEY_SET_VALUE, &h),
              ERROR_SUCCESS);
    const std::u16string name = c.dllName;
    ASSERT_EQ(RegSetValueExW(h, u"DllName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(server->CreateDatabase(TestBstr(key)), c.expected);
    EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), c.expected);
    EXPECT_EQ(std::filesystem::exists(DatabasePath()), c.expected == S_OK);
  }
}

TEST_P(DataServerBackendTest, BeginTransactionChecksTheMoment) {
  CreateAndOpen();
  struct Case {
    const char* what;
    VARTYPE vt;
    double date;
    HRESULT expected;
  } cases[] = {
      {"future moment", VT_DATE, 2958465.0, KSCI_E_MOMENTINFUTURE},  // 9999-12-31
      {"past moment (history mode)", VT_DATE, 1.0, S_OK},
      {"no moment", VT_EMPTY, 0, S_OK},
      {"not a date", VT_BSTR, 0, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT moment;
    VariantInit(&moment);
    moment.vt = c.vt;
    if (c.vt == VT_DATE) moment.date = c.date;
    if (c.vt == VT_BSTR) moment.bstrVal = SysAllocString(u"soon");
    ComPtr<IUnknown> t;
    EXPECT_EQ(server->BeginTransaction(&moment, nullptr, nullptr, 0, nullptr, 2, t.ReleaseAndGetAddressOf()),
              c.expected);
    EXPECT_EQ(t != nullptr, c.expected == S_OK);
    VariantClear(&moment);
  }
}

TEST_P(DataServerBackendTest, MaintenanceIsRefusedWhileTheDatabaseIsOpenElsewhere) {
  CreateAndOpen();
  ComPtr<IKSDataServerMaintenance> maintainer = NewServer();
  const std::string backup = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), nullptr), S_OK);
  struct Case {
    const char* what;
    HRESULT (*run)(IKSDataServerMaintenance*, BSTR key, BSTR folder);
  } cases[] = {
      {"delete", [](IKSDataServerMaintenance* s, BSTR k, BSTR) { return s->Delete(k); }},
      {"restore", [](IKSDataServerMaintenance* s, BSTR k, BSTR f) { return s->Restore(k, f, nullptr); }},
      {"rename", [](IKSDataServerMaintenance* s, BSTR k, BSTR) { return s->Rename(k, TestBstr(u"X"), 0, nullptr); }},
      {"check", [](IKSDataServerMaintenance* s, BSTR k, BSTR) { return s->Check(k, 0x4000FFF9, -1, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(maintainer.Get(), TestBstr(key), TestBstr(backup)), KSCI_E_DB_LOCKED);
    EXPECT_FALSE(TestErrorText().empty());
  }
  EXPECT_EQ(fs::exists(DatabasePath()), !OnServer());
  // The object's own binding does not stand in its way: it is released first.
  EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
  EXPECT_EQ(server->IsOpen(), S_FALSE);
}

TEST_P(DataServerBackendTest, RestoreBringsBackTheStateOfTheBackup) {
  EXPECT_EQ(server->PrepareBackup(TestBstr(root.path() + "/b"), nullptr), E_UNEXPECTED);  // not bound
  CreateAndOpen();
  CommitItem(TestId(1));
  // Counters and IDs handed out before the backup are in it: the restored store counts on from them.
  auto next = [&] {
    uint32_t v = 0;
    EXPECT_EQ(Inner(Begin().Get()).GetStore().CounterNext(GUID{}, u"C", &v), S_OK);
    return v;
  };
  auto newId = [&] {
    GUID id{};
    EXPECT_EQ(Inner(Begin().Get()).GetStore().NewId(&id), S_OK);
    return id;
  };
  for (int i = 0; i < 3; ++i) next();
  const GUID before = newId();
  const std::string backup = root.path() + "/backup";
  TestProgress progress(S_OK);
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), &progress), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_GT(progress.calls, 0);
  EXPECT_TRUE(fs::exists(backup + "/" + (OnServer() ? WideToUtf8(schema) + ".pgdump" : std::string("V1.hdb"))));
  EXPECT_EQ(TestBackupFiles(backup).size(), 1u) << "no partial file left";
  CommitItem(TestId(2));
  if (!OnServer()) {
    EXPECT_EQ(server->PrepareBackup(TestBstr(dataDir), nullptr), E_INVALIDARG);  // never over the live database
  }
  EXPECT_TRUE(HasItem(TestId(2)));
  EXPECT_EQ(next(), 4u);
  ASSERT_EQ(server->Close(), S_OK);

  ASSERT_EQ(server->Restore(TestBstr(key), TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  EXPECT_TRUE(HasItem(TestId(1)));
  EXPECT_FALSE(HasItem(TestId(2)));
  EXPECT_EQ(next(), 4u);
  EXPECT_NE(newId(), before);
}

// A backup copies one snapshot and leaves the writing connection to the clients: a commit made on another thread
// while the copy is under way ends before the copy does, and is in the live store but not in the backup.
TEST_F(DataServerTest, ACommitGoesThroughWhileABackupCopiesAndStaysOutOfIt) {
  CreateAndOpen();
  constexpr uint32_t kItems = 2000;  // some megabytes: the copy takes many steps
  {
    ComPtr<IUnknown> t = Begin();
    StoreValue notes;
    notes.vt = VT_BSTR, notes.s = std::u16string(2000, u'n');
    for (uint32_t n = 1; n <= kItems; ++n) {
      ASSERT_EQ(Inner(t.Get()).CreateItem(TestId(n), GUID_NULL), S_OK);
      ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(n), u"Notes", 0, {}, notes), S_OK);
    }
    ASSERT_EQ(Commit(t.Get()), S_OK) << WideToUtf8(TestErrorText());
  }
  std::shared_ptr<Store> store;
  ASSERT_EQ(DataServerStores::Acquire(DatabasePath(), false, &store), S_OK);
  const GUID later = TestId(kItems + 1);
  std::future<HRESULT> commit;
  LONG copied = -1;
  bool committedMeanwhile = false;
  TestProgress progress(S_OK);
  progress.onPosition = [&](LONG position) {
    if (commit.valid()) return;
    copied = position;
    commit = std::async(std::launch::async, [&] {
      std::unique_ptr<StoreTransaction> t;
      HRESULT hr = store->Begin(nullptr, {}, &t);
      if (SUCCEEDED(hr)) hr = t->CreateItem(later, GUID_NULL);
      return SUCCEEDED(hr) ? t->Commit() : hr;
    });
    // Bounded only so that a commit held up until the copy ends fails the test instead of hanging it.
    committedMeanwhile = commit.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  };
  const std::string backup = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), &progress), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_TRUE(commit.valid());
  EXPECT_LT(copied, progress.total) << "the commit came after the copy";
  EXPECT_TRUE(committedMeanwhile);
  EXPECT_EQ(commit.get(), S_OK);
  EXPECT_TRUE(HasItem(later));
  store.reset();
  ASSERT_EQ(server->Close(), S_OK);

  ASSERT_EQ(server->Restore(TestBstr(key), TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  EXPECT_TRUE(HasItem(TestId(1)));
  EXPECT_TRUE(HasItem(TestId(kItems)));
  EXPECT_FALSE(HasItem(later));
}

TEST_P(DataServerBackendTest, DeleteRemovesTheStreamFolderOnlyWhenRootPathIsSet) {
  struct Case {
    const char* what;
    bool keepRootPath;
  } cases[] = {{"RootPath present", true}, {"RootPath removed by the caller", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterStore(key, streamDir);
    ASSERT_EQ(server->CreateDatabase(TestBstr(key)), S_OK) << WideToUtf8(TestErrorText());
    WriteFile(streamDir + "/AA/stream", "content");
    if (!c.keepRootPath) {
      HKEY k = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\StreamService").c_str(), 0, KEY_ALL_ACCESS, &k), 0);
      RegDeleteValueW(k, u"RootPath");
      RegCloseKey(k);
    }
    ASSERT_EQ(server->Delete(TestBstr(key)), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_FALSE(fs::exists(DatabasePath()));
    EXPECT_EQ(fs::exists(streamDir), !c.keepRootPath);
    fs::remove_all(streamDir);
  }
}

// The repair swap: the data store's database is renamed away, the twin's takes its name, the data store takes
// it and drops the old one.
TEST_F(DataServerTest, RenameSwapsInTheTwinsDatabase) {
  const std::u16string twinKey = u"SOFTWARE\\Test\\Installed DataStores\\V1TWIN";
  ASSERT_EQ(DataServerConfig::Register(twinKey, Utf8ToWide(streamDir), Utf8ToWide(dataDir)), S_OK);
  CreateAndOpen();
  CommitItem(TestId(1));
  ComPtr<IKSDataServerMaintenance> twin = NewServer();
  ASSERT_EQ(twin->CreateDatabase(TestBstr(twinKey)), S_OK);
  ASSERT_EQ(twin->Open(TestBstr(twinKey), TestBstr(u"V1TWIN")), S_OK);
  {
    ComPtr<IUnknown> t = Begin(twin);
    ASSERT_EQ(Inner(t.Get()).CreateItem(TestId(2), GUID_NULL), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK);
  }
  ASSERT_EQ(twin->Close(), S_OK);

  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(u"V1TEMP"), 0, nullptr), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(fs::exists(dataDir + "/V1TEMP.hdb"));
  EXPECT_EQ(twin->Rename(TestBstr(twinKey), TestBstr(u"V1TEMP"), 0, nullptr), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(twin->Rename(TestBstr(twinKey), TestBstr(u"V1"), 0, nullptr), S_OK);
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(u"V1"), -1, TestBstr(u"V1TEMP")), S_OK);
  EXPECT_FALSE(fs::exists(dataDir + "/V1TEMP.hdb"));

  DataServerConfig config;
  ASSERT_EQ(config.Load(key), S_OK);
  EXPECT_EQ(config.databasePath, DatabasePath());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  EXPECT_TRUE(HasItem(TestId(2)));
  EXPECT_FALSE(HasItem(TestId(1)));
}

TEST_P(DataServerBackendTest, CheckAnswersTheProgressSink) {
  CreateAndOpen();
  CommitItem(TestId(1));
  ASSERT_EQ(server->Close(), S_OK);
  struct Case {
    const char* what;
    HRESULT sinkAnswer;
    VARIANT_BOOL checkOnly;
    HRESULT expected;
  } cases[] = {
      {"sound database, check only", S_OK, -1, S_OK},
      {"sound database, check and mend", S_OK, 0, S_OK},
      {"sink asks to stop", S_FALSE, -1, KSCI_E_ABORTED},
      {"sink gone away: work goes on", E_ACCESSDENIED, 0, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgress progress(c.sinkAnswer);
    EXPECT_EQ(server->Check(TestBstr(key), 0x4000FFF9, c.checkOnly, &progress), c.expected);
  }
  EXPECT_FALSE(DataServerStores::IsOpen(StoreKey()));
}

// At each step a check or a restore reports, the store is held closed to this process: another data server's open
// is refused, on either back end; once the operation is done it opens.
TEST_P(DataServerBackendTest, CheckAndRestoreKeepTheStoreClosedAtEachStepTheyReport) {
  CreateAndOpen();
  CommitItem(TestId(1));
  const std::string backup = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Close(), S_OK);
  struct Case {
    const char* what;
    HRESULT (*run)(IKSDataServerMaintenance*, BSTR key, BSTR folder, IKSProgress* progress);
  } cases[] = {
      {"check and mend", [](IKSDataServerMaintenance* s, BSTR k, BSTR, IKSProgress* p) { return s->Check(k, 0, 0, p); }},
      {"restore", [](IKSDataServerMaintenance* s, BSTR k, BSTR f, IKSProgress* p) { return s->Restore(k, f, p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSDataServerMaintenance> other = NewServer();
    std::vector<HRESULT> opens;
    TestProgress progress(S_OK);
    progress.onPosition = [&](LONG) { opens.push_back(other->Open(TestBstr(key), TestBstr(u"V1"))); };
    EXPECT_EQ(c.run(server.Get(), TestBstr(key), TestBstr(backup), &progress), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_FALSE(opens.empty());
    EXPECT_EQ(std::count(opens.begin(), opens.end(), KSCI_E_DB_LOCKED), static_cast<ptrdiff_t>(opens.size()));
    EXPECT_EQ(other->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  }
}

TEST_F(DataServerTest, ForeignFilesAreRefusedWithAClearCode) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"text file", [](const std::string& p) { WriteFile(p, "this is no database at all, just some text\n"); }},
      {"other SQLite database",
       [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dataDir);
    c.make(DatabasePath());
    EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), KSCI_E_INCOMPATIBLEDATABASE);
    EXPECT_FALSE(TestErrorText().empty());

    // A backup folder holding such a file is refused and the data store keeps its database.
    fs::remove_all(dataDir);
    ASSERT_EQ(server->CreateDatabase(TestBstr(key)), S_OK);
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
    CommitItem(TestId(7));
    ASSERT_EQ(server->Close(), S_OK);
    const std::string backup = root.path() + "/foreign";
    c.make(backup + "/V1.hdb");
    EXPECT_EQ(server->Restore(TestBstr(key), TestBstr(backup), nullptr), KSCI_E_INCOMPATIBLEDATABASE);
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
    EXPECT_TRUE(HasItem(TestId(7)));
    ASSERT_EQ(server->Close(), S_OK);
    fs::remove_all(backup);
  }
}

TEST_F(DataServerTest, FullDiskFailsCleanlyAndLeavesTheStoreConsistent) {
  FaultVfs::Install();
  CreateAndOpen();
  CommitItem(TestId(1));

  ComPtr<IUnknown> t = Begin();
  ASSERT_EQ(Inner(t.Get()).CreateItem(TestId(2), GUID_NULL), S_OK);
  FaultVfs::Arm(FaultPlan{1, SQLITE_FULL, true, ""});  // every write from the first on: a full disk
  HRESULT commit = Commit(t.Get());
  const std::string backup = root.path() + "/backup";
  HRESULT prepared = server->PrepareBackup(TestBstr(backup), nullptr);
  FaultVfs::Disarm();
  t = nullptr;

  EXPECT_TRUE(IsDiskFull(commit)) << std::hex << commit;
  EXPECT_TRUE(IsDiskFull(prepared)) << std::hex << prepared;
  EXPECT_FALSE(fs::exists(backup + "/V1.hdb"));
  EXPECT_FALSE(fs::exists(backup + "/V1.hdb.part"));
  EXPECT_TRUE(HasItem(TestId(1)));
  EXPECT_FALSE(HasItem(TestId(2)));
  CommitItem(TestId(3));
  ASSERT_EQ(server->Close(), S_OK);
  EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
}

TEST_F(DataServerTest, LibraryExportsServeTheDataServerClass) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_KSDataServer, IID_IClassFactory, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IKSDataServer> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKSDataServer, reinterpret_cast<void**>(made.ReleaseAndGetAddressOf())), S_OK);
  void* none = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_KSStreamService, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);

  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::u16string inproc = u"CLSID\\{B34AA9A8-B4A7-11D0-A75B-002018345407}\\InprocServer32";
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, inproc.c_str(), 0, KEY_READ, &k), 0);
  RegCloseKey(k);
  // The progress interface, which callers implement, names this library as the module of its proxies, so that a
  // process called back through it finds them.
  const std::u16string progress = u"Interface\\{77CB6B09-B4AD-11D0-A75C-002018345407}\\ProxyStubClsid32";
  const std::u16string proxies = u"CLSID\\{77CB6B09-B4AD-11D0-A75C-002018345407}\\InprocServer32";
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, progress.c_str(), 0, KEY_READ, &k), 0);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, proxies.c_str(), 0, KEY_READ, &k), 0);
  RegCloseKey(k);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, inproc.c_str(), 0, KEY_READ, &k), 0);
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, progress.c_str(), 0, KEY_READ, &k), 0);
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, proxies.c_str(), 0, KEY_READ, &k), 0);

  uint32_t counters[56] = {};
  EXPECT_EQ(GetStatistics(nullptr), 1);
  CreateAndOpen();
  ASSERT_EQ(GetStatistics(counters), 0);
  EXPECT_GE(counters[static_cast<int>(LibraryCounter::OpenDataStores)], 1u);
}

// Import copies the source's rows (with or without history) and content streams into an empty data store.
TEST_P(DataServerBackendTest, ImportCopiesItemsHistoryAndStreamsIntoAnEmptyStore) {
  CreateAndOpen();
  CommitItem(TestId(1));
  CommitItem(TestId(2));
  // The source's counters and ID sequence go with the import: the target counts on from them.
  Store& source = Inner(Begin().Get()).GetStore();
  uint32_t counted = 0;
  GUID sourceId{};
  ASSERT_EQ(source.CounterNext(GUID{}, u"C", &counted), S_OK);
  ASSERT_EQ(source.CounterNext(GUID{}, u"C", &counted), S_OK);
  ASSERT_EQ(source.NewId(&sourceId), S_OK);
  StoreValue older;
  older.vt = VT_I4;
  older.i = 1;
  {
    ComPtr<IUnknown> t = Begin();
    ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(1), u"_N", 0, {}, older), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK);
  }
  const DATE past = Inner(Begin().Get()).GetStore().LastMoment();
  {
    ComPtr<IUnknown> t = Begin();
    StoreValue newer = older;
    newer.i = 2;
    ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(1), u"_N", 0, {}, newer), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK);
  }
  WriteFile(streamDir + "/streamless-marker", "");  // foreign files under the root are not streams

  struct Case {
    const char* what;
    bool filtered;  // only item 1
    LONG flags;     // 1 = without history
  } cases[] = {{"everything with history", false, 0}, {"item 1 without history", true, 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string targetKey = u"SOFTWARE\\Test\\Installed DataStores\\T" + Utf8ToWide(std::to_string(++n));
    const std::string targetStreams = root.path() + "/tstreams" + std::to_string(n);
    RegisterStore(targetKey, targetStreams);
    ComPtr<IKSDataServerMaintenance> target = NewServer();
    ASSERT_EQ(target->CreateDatabase(TestBstr(targetKey)), S_OK) << WideToUtf8(TestErrorText());
    ASSERT_EQ(target->Open(TestBstr(targetKey), TestBstr(u"T")), S_OK);
    WriteFile(StreamFolder(streamDir).StreamPath(TestId(1), u"CONT"), "content of 1");

    ComPtr<IUnknown> filter;
    if (c.filtered) {
      ComPtr<IUnknown> t = Begin(), service;
      ComPtr<IKSServiceProvider> provider;
      ComPtr<IKSCompoundItemService> items;
      ASSERT_EQ(t->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(provider.ReleaseAndGetAddressOf())), S_OK);
      ASSERT_EQ(provider->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()), S_OK);
      ASSERT_EQ(service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(items.ReleaseAndGetAddressOf())), S_OK);
      GUID one = TestId(1);
      ASSERT_EQ(items->CreateItemSet(1, &one, filter.ReleaseAndGetAddressOf()), S_OK);
    }
    TestProgress progress(S_OK);
    ASSERT_EQ(target->Import(server.Get(), nullptr, filter.Get(), &progress, c.flags), S_OK)
        << WideToUtf8(TestErrorText());
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(target->Import(server.Get(), nullptr, nullptr, nullptr, 0), E_UNEXPECTED);  // no longer empty

    ComPtr<IUnknown> now = Begin(target);
    StoreItem item;
    EXPECT_EQ(Inner(now.Get()).GetItem(TestId(1), &item), S_OK);
    EXPECT_EQ(Inner(now.Get()).GetItem(TestId(2), &item) == S_OK, !c.filtered);
    StoreValue value;
    ASSERT_EQ(Inner(now.Get()).ReadAttribute(TestId(1), u"_N", {}, &value), S_OK);
    EXPECT_EQ(value.i, 2);
    ASSERT_EQ(Inner(now.Get()).ReadAttributeAt(TestId(1), u"_N", {}, past, &value), c.flags == 1 ? S_FALSE : S_OK);
    if (c.flags == 0) {
      EXPECT_EQ(value.i, 1);
    }
    Store& imported = Inner(now.Get()).GetStore();
    ASSERT_EQ(imported.CounterNext(GUID{}, u"C", &counted), S_OK);
    EXPECT_EQ(counted, 3u);
    GUID targetId{};
    ASSERT_EQ(imported.NewId(&targetId), S_OK);
    EXPECT_NE(targetId, sourceId);
    std::ifstream copied(StreamFolder(targetStreams).StreamPath(TestId(1), u"CONT"));
    std::string content;
    std::getline(copied, content);
    EXPECT_EQ(content, "content of 1");
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, DataServerBackendTest,
                         ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), StoreBackendName);

// A check names its steps to a sink that shows them: the rows, the content files where the data store has a stream
// folder, and a repair phase added on the way when it mends what it found.
TEST_F(DataServerTest, ACheckReportsItsStepsToASinkThatShowsThem) {
  CreateAndOpen();
  CommitItem(TestId(1));
  ASSERT_EQ(server->Close(), S_OK);
  TestProgress sound(S_OK, true);
  ASSERT_EQ(server->Check(TestBstr(key), 0, -1, &sound), S_OK) << WideToUtf8(TestErrorText());
  const LONG planned = sound.counters[1];
  std::vector<LONG> inspected{1};
  if (planned == 2) inspected.push_back(12);
  EXPECT_EQ(sound.kinds, inspected);
  EXPECT_EQ(sound.counters[2], 0);

  // A current version that ends before it begins: found, then mended in the added step.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
  const int damaged = sqlite3_exec(db,
                                   "INSERT INTO items SELECT id, class, state, locked, created, vfrom, vfrom-1 "
                                   "FROM items WHERE vto=1e9 LIMIT 1;",
                                   nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(damaged, SQLITE_OK);
  TestProgress mended(S_OK, true);
  ASSERT_EQ(server->Check(TestBstr(key), 0, 0, &mended), S_OK) << WideToUtf8(TestErrorText());
  std::vector<LONG> withRepair = inspected;
  withRepair.push_back(14);
  EXPECT_EQ(mended.kinds, withRepair);
  EXPECT_EQ(mended.counters[1], planned);
  EXPECT_EQ(mended.counters[2], 1);
}
