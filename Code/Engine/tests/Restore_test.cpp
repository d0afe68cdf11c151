// Restores and backups as a crash or a failing disk meets them: the old database's write-ahead log, a database
// another connection has open, and each file step failing in turn (through the data server's hook for its own
// steps, and through the fault VFS for SQLite's); and the backup, which a restore only reads.
#include "DataServerFiles.h"
#include "QueryObject.h"
#include "ServerFixture.h"
#include "StreamBackup.h"
#include "StreamFolder.h"

#include <TestSupport/FaultLoop.h>
#include <sqlite3.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

DataServerFiles::Step g_failedStep;
int g_failure = 0;  // the errno of the failed step

// Fails one file step of the data server with an errno while it lives.
class FailedStep {
 public:
  FailedStep(DataServerFiles::Step step, int error) {
    g_failedStep = step, g_failure = error;
    DataServerFiles::SetFaultForTests([](DataServerFiles::Step s) { return s == g_failedStep ? g_failure : 0; });
  }
  ~FailedStep() { DataServerFiles::SetFaultForTests(nullptr); }
  FailedStep(const FailedStep&) = delete;
  FailedStep& operator=(const FailedStep&) = delete;
};

// What the test does at the restore's rename, on the restore's thread, while the restore waits (once).
std::function<void()> g_atRename;

class AtRename {
 public:
  explicit AtRename(std::function<void()> action) {
    g_atRename = std::move(action);
    DataServerFiles::SetFaultForTests([](DataServerFiles::Step s) {
      if (s == DataServerFiles::Step::Rename && g_atRename) std::exchange(g_atRename, nullptr)();
      return 0;
    });
  }
  ~AtRename() {
    DataServerFiles::SetFaultForTests(nullptr);
    g_atRename = nullptr;
  }
  AtRename(const AtRename&) = delete;
  AtRename& operator=(const AtRename&) = delete;
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records in the engine database database a file step of owner (a process, as StoreOwnOwner names it) that renames
// source to target, as a commit records it before the step runs.
void RecordStep(const std::string& database, const std::string& owner, const std::string& source,
                const std::string& target) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const std::string step = "INSERT INTO publications(owner, source, target) VALUES('" + owner + "', '" + source +
                           "', '" + target + "')";
  const int rc = sqlite3_exec(db, step.c_str(), nullptr, nullptr, nullptr);
  const std::string message = sqlite3_errmsg(db);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The format number an engine database records in its header (0 when it cannot be read).
int Format(const std::string& database) {
  std::ifstream in(database, std::ios::binary);
  unsigned char version[4] = {};
  in.seekg(60);  // the user version of the SQLite header, big-endian
  in.read(reinterpret_cast<char*>(version), sizeof version);
  return version[0] << 24 | version[1] << 16 | version[2] << 8 | version[3];
}

// The items of the whole store whose text attribute `name` meets (code, text), through the engine query.
HRESULT TestSelectAll(StoreTransaction& t, const std::u16string& name, ULONG code, const std::u16string& text,
                      std::vector<GUID>* found) {
  found->clear();
  ComPtr<IKSEngineQuery> all, result;
  HRESULT hr = QueryObject::CreateAllItems(&t, nullptr, &all);
  if (FAILED(hr)) return hr;
  TestBstr path(name);
  BSTR paths[] = {path};
  VARIANT operand;
  VariantInit(&operand);
  operand.vt = VT_BSTR;
  operand.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  hr = all->Select(0, 1, paths, &code, &operand, 0, nullptr, 0, &result);
  VariantClear(&operand);
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = result->Count(&count);
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    GUID id{};
    hr = result->GetAt(i, &id);
    found->push_back(id);
  }
  return hr;
}

class RestoreTest : public ServerFixture {
 protected:
  std::string BackupFolder() const { return root.path() + "/backup"; }

  // A backup holding item 1, and a database holding items 1 and 2, the second only in its write-ahead log, as a
  // process that died leaves it: a connection of the test's own keeps the store's closing connection from
  // running the log into the file, and closes without doing so itself.
  void MakeBackupAndLoggedDatabase() {
    fs::remove_all(dataDir);
    fs::remove_all(BackupFolder());
    CreateAndOpen();
    CommitItem(TestId(1));
    ASSERT_EQ(server->PrepareBackup(TestBstr(BackupFolder()), nullptr), S_OK) << WideToUtf8(TestErrorText());
    sqlite3* keeper = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &keeper, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(keeper, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(keeper, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    CommitItem(TestId(2));
    ASSERT_EQ(server->Close(), S_OK);
    sqlite3_close(keeper);
    ASSERT_GT(fs::file_size(DatabasePath() + "-wal"), 0u);
  }

  HRESULT Restore() { return server->Restore(TestBstr(key), TestBstr(BackupFolder()), nullptr); }

  // Which of items 1 and 2 the data store holds: "1" is the backup's content, "12" the old database's.
  std::string Content() {
    EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
    std::string held;
    for (uint32_t n : {1u, 2u})
      if (HasItem(TestId(n))) held += std::to_string(n);
    EXPECT_EQ(server->Close(), S_OK);
    return held;
  }

  // Restores with the fault VFS failing SQLite's calls on the data folder: the nth, or every one from the nth.
  void RestoreMeetingFailedWrites(bool persistent);

  // The copy a restore writes beside the database, or a companion its open left.
  bool PartLeft() const {
    for (const char* left : {".part", ".part-wal", ".part-shm", ".part-journal"})
      if (fs::exists(DatabasePath() + left)) return true;
    return false;
  }
};

TEST_F(RestoreTest, RestoreGivesTheBackupsContentWhateverTheOldDatabaseLeft) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& database);  // after the old database was left with its log
  } cases[] = {
      {"a database with a write-ahead log", [](const std::string&) {}},
      {"a damaged database with its log",
       [](const std::string& db) { std::fstream(db, std::ios::in | std::ios::out | std::ios::binary) << "damaged"; }},
      {"only the log and shared memory of a database", [](const std::string& db) { fs::remove(db); }},
      // A restore that died while it opened its copy: the log left beside it must not go into the next copy.
      {"a log left beside the copy", [](const std::string& db) { fs::copy_file(db + "-wal", db + ".part-wal"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBackupAndLoggedDatabase();
    c.spoil(DatabasePath());
    WriteFile(DatabasePath() + "-shm", std::string(32768, '\x7f'));
    ASSERT_EQ(Restore(), S_OK) << WideToUtf8(TestErrorText());
    for (const char* left : {"-wal", "-shm", "-journal", ".part"})
      EXPECT_FALSE(fs::exists(DatabasePath() + left)) << left;
    EXPECT_EQ(Content(), "1");
    EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
  }
}

// A connection the data server does not know of (another process's) holds the database open.
TEST_F(RestoreTest, RestoreRefusesADatabaseThatAnotherConnectionHasOpen) {
  MakeBackupAndLoggedDatabase();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Restore(), KSCI_E_DB_LOCKED);
  EXPECT_FALSE(TestErrorText().empty());
  sqlite3_close(other);
  EXPECT_FALSE(PartLeft());
  EXPECT_EQ(Content(), "12");
}

// The backup carries a file step that a process which died before running it left pending. A restore refused
// because the data store is in use changes nothing: neither the database, nor its files, nor the backup; the
// step runs once a restore goes through.
TEST_F(RestoreTest, ARefusedRestoreLeavesTheDataStoreAndTheBackupAsTheyWere) {
  struct Case {
    const char* what;
    bool inThisProcess;  // a data server of this process has the store open, else another program's connection
  } cases[] = {{"open in another program", false}, {"open in this process", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBackupAndLoggedDatabase();
    const std::string staged = streamDir + "/staged", published = streamDir + "/published";
    WriteFile(staged, "content");
    fs::remove(published);
    const std::string backup = BackupFolder() + "/V1.hdb";
    ASSERT_NO_FATAL_FAILURE(RecordStep(backup, "999999999 1", staged, published));  // no such process
    const std::string backupBytes = FileBytes(backup), databaseBytes = FileBytes(DatabasePath()),
                      logBytes = FileBytes(DatabasePath() + "-wal");

    sqlite3* other = nullptr;
    ComPtr<IKSDataServerMaintenance> user = NewServer();
    if (c.inThisProcess) {
      ASSERT_EQ(user->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
    } else {
      ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_EQ(Restore(), KSCI_E_DB_LOCKED);
    EXPECT_TRUE(fs::exists(staged)) << "the backup's pending step ran";
    EXPECT_FALSE(fs::exists(published));
    EXPECT_TRUE(FileBytes(backup) == backupBytes) << "the backup was written to";
    EXPECT_FALSE(PartLeft());
    if (!c.inThisProcess) {
      EXPECT_TRUE(FileBytes(DatabasePath()) == databaseBytes) << "the database was written to";
      EXPECT_TRUE(FileBytes(DatabasePath() + "-wal") == logBytes) << "the database's log was written to";
    }
    sqlite3_close(other);
    user->Close();
    EXPECT_EQ(Content(), "12");

    ASSERT_EQ(Restore(), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(FileBytes(published), "content");
    EXPECT_EQ(Content(), "1");
  }
}

// Between the check that nobody uses the old database and the new one in its place, nobody may open the old one:
// a data server of this process is refused, another program's connection finds it locked, and an open that waits
// for the lock goes on with the new database once it is in place.
TEST_F(RestoreTest, NobodyOpensTheOldDatabaseWhileTheRestoreReplacesIt) {
  FaultVfs::Install();
  MakeBackupAndLoggedDatabase();
  std::thread waiter;
  std::shared_ptr<Store> waited;
  HRESULT waitedResult = E_FAIL, restored = E_FAIL;
  std::promise<void> blocked;
  std::once_flag once;
  const std::string database = DatabasePath();
  {
    AtRename window([&] {
      ComPtr<IKSDataServerMaintenance> user = NewServer();
      EXPECT_EQ(user->Open(TestBstr(key), TestBstr(u"V1")), KSCI_E_DB_LOCKED);
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      const int read = sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      sqlite3_close(other);
      ASSERT_EQ(read, SQLITE_BUSY) << "the old database is not locked";
      // The restore goes on only once the waiting open has met the lock.
      FaultVfs::OnBusyLock([&](const std::string& path) {
        if (path == database) std::call_once(once, [&] { blocked.set_value(); });
      });
      waiter = std::thread([&] { waitedResult = Store::Open(database, false, &waited); });
      blocked.get_future().wait();
    });
    restored = Restore();
  }
  ASSERT_TRUE(waiter.joinable()) << "no open waited at the rename";
  waiter.join();
  FaultVfs::OnBusyLock(nullptr);
  ASSERT_EQ(restored, S_OK);
  ASSERT_EQ(waitedResult, S_OK);
  int moved = 1;
  ASSERT_EQ(sqlite3_file_control(waited->Db(), "main", SQLITE_FCNTL_HAS_MOVED, &moved), SQLITE_OK);
  EXPECT_EQ(moved, 0) << "the waiting open kept the replaced database";
  waited.reset();
  EXPECT_EQ(Content(), "1");
  EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
}

// A backup holds the content streams as its database copy knows them: one changed after the backup is not, one
// whose commit has left its file step still to run is, as the step publishes it; and the copy records no step, so
// that no restore of it touches a file of the store it came from. The restore brings the backup's streams back.
TEST_F(RestoreTest, ABackupHoldsTheStreamsOfItsDatabaseAndTheRestoreBringsThemBack) {
  CreateAndOpen();
  CommitItem(TestId(1));
  const StreamFolder streams(streamDir);
  WriteFile(streams.StreamPath(TestId(1), u"CONT"), "committed");
  const std::string staged = streamDir + "/~staging/pending";
  WriteFile(staged, "published by a step");
  // This process runs it.
  ASSERT_NO_FATAL_FAILURE(RecordStep(DatabasePath(), StoreOwnOwner(), staged, streams.StreamPath(TestId(2), u"CONT")));

  ASSERT_EQ(server->PrepareBackup(TestBstr(BackupFolder()), nullptr), S_OK) << WideToUtf8(TestErrorText());
  WriteFile(streams.StreamPath(TestId(1), u"CONT"), "changed after the backup");
  const std::string held = BackupFolder() + "/V1.hdb.streams/";
  EXPECT_EQ(FileBytes(held + streams.RelativePath(TestId(1), u"CONT")), "committed");
  EXPECT_EQ(FileBytes(held + streams.RelativePath(TestId(2), u"CONT")), "published by a step");
  EXPECT_FALSE(fs::exists(held + "~staging"));
  EXPECT_FALSE(fs::exists(streamDir + "/~backup")) << "the linked files were left behind";
  EXPECT_TRUE(fs::exists(staged)) << "the live store's step is its own";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((BackupFolder() + "/V1.hdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM publications", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 0) << "the backup records steps";
  sqlite3_finalize(count);
  sqlite3_close(db);

  fs::remove_all(streamDir);
  ASSERT_EQ(Restore(), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_EQ(FileBytes(streams.StreamPath(TestId(1), u"CONT")), "committed");
  EXPECT_EQ(FileBytes(streams.StreamPath(TestId(2), u"CONT")), "published by a step");
  EXPECT_FALSE(fs::exists(streamDir + ".restoring")) << "the copy of the backup's streams was left behind";
}

namespace running {
std::string source, target;  // the pending step the probe runs, as its commit's thread would
void Step() { fs::rename(source, target); }
}  // namespace running

// A commit's thread runs its file steps without waiting for a backup's hold: a step that runs after the backup
// linked the stream files, but before it applied the pending steps, is in the backup all the same.
TEST_F(RestoreTest, AStepThatRunsWhileTheBackupLinksTheStreamsIsInTheBackup) {
  CreateAndOpen();
  CommitItem(TestId(1));
  const StreamFolder streams(streamDir);
  running::source = streamDir + "/~staging/pending";
  running::target = streams.StreamPath(TestId(2), u"CONT");
  WriteFile(running::source, "published by a step");
  fs::create_directories(fs::path(running::target).parent_path());
  ASSERT_NO_FATAL_FAILURE(RecordStep(DatabasePath(), StoreOwnOwner(), running::source, running::target));

  StreamBackupSetLinkedProbe(&running::Step);
  const HRESULT backedUp = server->PrepareBackup(TestBstr(BackupFolder()), nullptr);
  StreamBackupSetLinkedProbe(nullptr);
  ASSERT_EQ(backedUp, S_OK) << WideToUtf8(TestErrorText());
  ASSERT_FALSE(fs::exists(running::source)) << "the step did not run during the backup";
  EXPECT_EQ(FileBytes(BackupFolder() + "/V1.hdb.streams/" + streams.RelativePath(TestId(2), u"CONT")),
            "published by a step");
}

TEST_F(RestoreTest, RestoreWithAFailedFileStepLeavesTheOldDatabaseAndNoCopy) {
  using Step = DataServerFiles::Step;
  struct Case {
    const char* what;
    Step step;
    int error;
    HRESULT expected;
    const char* content;
  } cases[] = {
      {"copy written on a full disk", Step::Write, ENOSPC, STG_E_MEDIUMFULL, "12"},
      {"copy not flushed", Step::Sync, EIO, KSCI_E_FILE_ERROR, "12"},
      {"copy not renamed", Step::Rename, EACCES, KSCI_E_FILE_ERROR, "12"},
      // The rename cannot be taken back: the copy is in place, and the caller learns that it may not last.
      {"folder not flushed", Step::SyncFolder, EIO, KSCI_E_FILE_ERROR, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBackupAndLoggedDatabase();
    {
      FailedStep failed(c.step, c.error);
      EXPECT_EQ(Restore(), c.expected);
      EXPECT_FALSE(TestErrorText().empty());
    }
    EXPECT_FALSE(PartLeft());
    EXPECT_EQ(Content(), c.content);
  }
}

// SQLite's own calls: opening the copy, running the old log into its file, and removing the logs; one call
// failing, or (a disk gone bad) every call from one on.
TEST_F(RestoreTest, RestoreMeetingAFailedWriteOfSqliteLeavesOneWholeDatabase) {
  FaultVfs::Install();
  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "every call from one on fails" : "one call fails");
    RestoreMeetingFailedWrites(persistent);
  }
}

void RestoreTest::RestoreMeetingFailedWrites(bool persistent) {
  HRESULT restored = S_OK;
  uint64_t failures = 0;
  auto run = [&](uint64_t n) {
    MakeBackupAndLoggedDatabase();
    FaultRun seen = FaultVfs::Run(FaultPlan{n, 0, persistent, dataDir + "/"}, [&] { restored = Restore(); });
    return seen;
  };
  auto check = [&](const FaultRun& seen) {
    EXPECT_FALSE(PartLeft());
    if (FAILED(restored)) {
      ++failures;
      EXPECT_TRUE(seen.Hit());
      EXPECT_EQ(Content(), "12") << "failed, yet the old database is not whole";
    } else {
      EXPECT_EQ(Content(), "1");
    }
  };
  RunFaultLoop(120, run, check);
  EXPECT_GT(failures, 0u) << "no run failed: the faults never reached the restore";
}

// The backup is only read: its bytes stay as they were, a second restore of it gives what the first gave, and a
// backup of the previous format still gives a store of the current one.
TEST_F(RestoreTest, RestoreLeavesTheBackupUnchangedAndGivesAnUpgradedStore) {
  struct Case {
    const char* what;
    const char* alter;  // SQL run on the backup before it is restored
  } cases[] = {
      {"a backup of the current format", ""},
      {"a backup in rollback-journal mode", "PRAGMA journal_mode=DELETE"},
      {"a backup from before the table of file steps", "DROP TABLE publications"},
      {"a backup of the previous format",
       "CREATE TABLE old(item BLOB NOT NULL, namekey TEXT NOT NULL, name TEXT NOT NULL, level BLOB NOT NULL,"
       "  mode INTEGER NOT NULL, vt INTEGER NOT NULL, val, vfrom REAL NOT NULL, vto REAL NOT NULL);"
       "INSERT INTO old SELECT * FROM attrs; DROP TABLE attrs; ALTER TABLE old RENAME TO attrs;"
       "CREATE INDEX attrs_item ON attrs(item, namekey, vto, level); PRAGMA user_version=1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBackupAndLoggedDatabase();
    const std::string backup = BackupFolder() + "/V1.hdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(backup.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, c.alter, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    const std::string bytes = FileBytes(backup);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(Restore(), S_OK) << WideToUtf8(TestErrorText());
      EXPECT_TRUE(FileBytes(backup) == bytes) << "the backup was written to";
      EXPECT_EQ(TestBackupFiles(BackupFolder()).size(), 1u) << "files left beside the backup";
      EXPECT_FALSE(PartLeft());
      EXPECT_EQ(Format(DatabasePath()), Store::kFormat) << "the restored store is not of the current format";
      EXPECT_EQ(Content(), "1");
      EXPECT_EQ(server->Check(TestBstr(key), 0, -1, nullptr), S_OK);
    }
  }
}

using BackupBackendTest = ServerBackendFixture;

// The previous backup is replaced at once by the new one, never removed before it is in place.
TEST_P(BackupBackendTest, BackupWithAFailedRenameKeepsThePreviousBackupAndNoPartialFile) {
  CreateAndOpen();
  CommitItem(TestId(1));
  const std::string folder = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(folder), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(TestBackupFiles(folder).size(), 1u);
  const std::string previous = TestBackupFiles(folder)[0];
  const std::string bytes = FileBytes(previous);
  CommitItem(TestId(2));
  {
    FailedStep failed(DataServerFiles::Step::Rename, EIO);
    EXPECT_EQ(server->PrepareBackup(TestBstr(folder), nullptr), KSCI_E_FILE_ERROR);
  }
  EXPECT_EQ(TestBackupFiles(folder).size(), 1u) << "no partial file left";
  EXPECT_EQ(FileBytes(previous), bytes);
}

// A text value of some hundred kilobytes (the server's index keeps only a bounded beginning of each text) is
// committed, read back after a reopen, found exactly by a Select, and backed up and restored with the store.
TEST_P(BackupBackendTest, ALargeTextValueIsCommittedFoundAndBackedUp) {
  CreateAndOpen();
  CommitItem(TestId(1));
  std::u16string large(300 * 1024, u'x');
  large.back() = u'y';
  StoreValue value;
  value.vt = VT_BSTR, value.s = large;
  {
    ComPtr<IUnknown> t = Begin();
    ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(1), u"Set._NOTE", 0, {}, value), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK) << WideToUtf8(TestErrorText());
  }
  ASSERT_EQ(server->Close(), S_OK);
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  auto note = [&] {
    ComPtr<IUnknown> t = Begin();
    StoreValue read;
    EXPECT_EQ(Inner(t.Get()).ReadAttribute(TestId(1), u"Set._NOTE", {}, &read), S_OK);
    return read.s;
  };
  EXPECT_TRUE(note() == large);
  for (bool exact : {true, false}) {
    std::u16string operand = large;
    if (!exact) operand.back() = u'x';  // differs only past the indexed beginning
    ComPtr<IUnknown> t = Begin();
    std::vector<GUID> found;
    ASSERT_EQ(TestSelectAll(Inner(t.Get()), u"Set._NOTE", 1, operand, &found), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_EQ(found, exact ? std::vector<GUID>{TestId(1)} : std::vector<GUID>{});
  }
  const std::string folder = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(folder), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Close(), S_OK);
  ASSERT_EQ(server->Restore(TestBstr(key), TestBstr(folder), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(note() == large);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupBackendTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
