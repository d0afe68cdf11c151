// Data stores of the server kind through the data server: registered with a server, a database and a schema, and
// the account kept protected in the container key, on the program's private PostgreSQL server.
#include "PgIdentifier.h"
#include "PgSchemaBackup.h"
#include "PgStoreSchema.h"
#include "PgTestSupport.h"
#include "ServerAccount.h"
#include "ServerFixture.h"
#include "ServerPasswordProtection.h"

#include <Registry/Registry.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

void SetText(const std::u16string& keyPath, const std::u16string& name, const std::u16string& text) {
  TestSetRegistryText(keyPath, name, text);
}

class ServerKindTest : public ServerFixture {
 protected:
  StoreBackend Backend() const override { return StoreBackend::Postgres; }

  void SetPassword(const std::string& password) {
    std::vector<uint8_t> stored;
    ASSERT_EQ(ServerPasswordProtect(Utf8ToWide(password), &stored), S_OK);
    TestSetRegistryValue(container, u"MSSQL_" + Utf8ToWide(CvPgServer::Shared().SocketFolder()) + u"_Password",
                         REG_BINARY, stored.data(), stored.size());
  }
};

bool HasItemIn(Store& store, const GUID& id) {
  std::unique_ptr<StoreTransaction> t;
  StoreItem item;
  return store.Begin(nullptr, {}, &t) == S_OK && t->GetItem(id, &item) == S_OK;
}

}  // namespace

TEST_F(ServerKindTest, StoreCreatedOnTheServerIsSharedWithOtherClients) {
  CreateAndOpen();
  EXPECT_EQ(server->CreateDatabase(TestBstr(key)), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
  CommitItem(TestId(1));

  // Another client of the server, with connections of its own.
  std::shared_ptr<Store> other;
  ASSERT_EQ(Store::OpenServer(account.Account(), schema, false, &other), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(HasItemIn(*other, TestId(1)));
  {
    std::unique_ptr<StoreTransaction> t;
    ASSERT_EQ(other->Begin(nullptr, {}, &t), S_OK);
    ASSERT_EQ(t->CreateItem(TestId(2), GUID_NULL), S_OK);
    ASSERT_EQ(t->Commit(), S_OK) << WideToUtf8(TestErrorText());
  }
  EXPECT_TRUE(HasItem(TestId(2)));

  // A second data server of this process on the same key shares the store.
  ComPtr<IKSDataServerMaintenance> twin = NewServer();
  ASSERT_EQ(twin->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  ComPtr<IUnknown> t = Begin(twin);
  ASSERT_TRUE(t);
  StoreItem item;
  EXPECT_EQ(Inner(t.Get()).GetItem(TestId(1), &item), S_OK);
  EXPECT_EQ(Inner(t.Get()).GetItem(TestId(2), &item), S_OK);
}

TEST_F(ServerKindTest, OpeningAnswersTheServersFailures) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    HRESULT create, open;
  } cases[] = {
      {"schema never created", [] {}, S_OK, KSCI_E_INCOMPATIBLEDATABASE},
      {"wrong password", [this] { SetPassword("not-the-password"); }, KSCI_E_ENGINE_NOT_AVAILABLE,
       KSCI_E_ENGINE_NOT_AVAILABLE},
      {"schema name off the pattern",
       [this] { SetText(key + u"\\CompoundItemService", u"Schemaname", u"x\"; DROP SCHEMA public"); },
       E_INVALIDARG, E_INVALIDARG},
      {"database name off the pattern",
       [this] { SetText(key + u"\\CompoundItemService", u"Datastorename", u"postgres password=x"); },
       E_INVALIDARG, E_INVALIDARG},
      {"no server name", [this] { SetText(key + u"\\CompoundItemService", u"Servername", u""); },
       KSCI_E_CANNOT_READ_REGISTRY, KSCI_E_CANNOT_READ_REGISTRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), c.open);
    if (c.create != S_OK) {
      EXPECT_EQ(server->CreateDatabase(TestBstr(key)), c.create);
    }
    EXPECT_EQ(server->IsOpen(), S_FALSE);
  }
  EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

// Operations of the embedded form answer for a server store and never reach for an SQLite database it does not
// have.
TEST_F(ServerKindTest, OperationsWithoutAServerFormAnswerAClearError) {
  CreateAndOpen();
  EXPECT_EQ(server->Compact(), S_OK);
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(u"other"), VARIANT_TRUE, TestBstr(u"")), KSCI_E_INCOMPATIBLEDATABASE)
      << "there is no schema to take";
  EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

// Check, rename and delete work on the schema; each refuses while the store is open in this process, and
// never touches a schema that holds no data store of this engine.
TEST_F(ServerKindTest, MaintenanceChecksRenamesAndDropsTheSchema) {
  CreateAndOpen();
  CommitItem(TestId(1));
  ComPtr<IUnknown> holding = Begin();  // keeps the store open after the server lets go of it
  EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_TRUE, nullptr), KSCI_E_DB_LOCKED);
  EXPECT_EQ(server->IsOpen(), S_FALSE) << "the server's own binding is released for maintenance";
  holding = nullptr;
  EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_TRUE, nullptr), S_OK) << WideToUtf8(TestErrorText());

  const std::u16string renamed = Utf8ToWide(PgUniqueName("renamed"));
  const std::u16string foreign = Utf8ToWide(PgUniqueName("foreign"));
  ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE SCHEMA " + WideToUtf8(foreign) + " AUTHORIZATION " + account.name));
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(foreign), VARIANT_FALSE, TestBstr(u"")),
            HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(u"bad name"), VARIANT_FALSE, TestBstr(u"")), E_INVALIDARG);
  ASSERT_EQ(server->Rename(TestBstr(key), TestBstr(renamed), VARIANT_FALSE, TestBstr(u"")), S_OK)
      << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(HasItem(TestId(1))) << "the registry names the renamed schema";
  std::shared_ptr<Store> old;
  EXPECT_EQ(Store::OpenServer(account.Account(), schema, false, &old), KSCI_E_INCOMPATIBLEDATABASE);

  ASSERT_EQ(server->Delete(TestBstr(key)), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_FALSE(std::filesystem::exists(streamDir));
  EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), KSCI_E_INCOMPATIBLEDATABASE);
  EXPECT_EQ(server->Delete(TestBstr(key)), S_OK) << "nothing left to drop";

  SetText(key + u"\\CompoundItemService", u"Schemaname", foreign);
  EXPECT_EQ(server->Delete(TestBstr(key)), KSCI_E_INCOMPATIBLEDATABASE);
  std::shared_ptr<Store> kept;
  EXPECT_EQ(Store::OpenServer(account.Account(), foreign, true, &kept), KSCI_E_SQL_ERROR)
      << "the foreign schema is still there (making it again fails)";
}

namespace {

// Whether the server has a database of that name (asked as the superuser).
bool DatabaseExists(const std::string& name) {
  std::unique_ptr<PgConnection> look = PgConnect(PgSuperuser());
  PgResult rows;
  EXPECT_EQ(look->Exec("SELECT count(*) FROM pg_database WHERE datname = $1", {name}, &rows), S_OK);
  return rows.Text(0, 0) == "1";
}

}  // namespace

// "DatabaseNotCreated" set: creating the store makes its database first, unless it is there, and drops it again
// when this call made it and the schema then fails (a database is never dropped that the call did not make).
// Unset: the database must exist, and a missing one is said plainly with nothing made.
TEST_F(ServerKindTest, CreatingTheStoreMakesItsDatabaseOnlyWhenTheSettingsAskForIt) {
  ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER ROLE " + account.name + " CREATEDB"));
  const std::string noCreate = PgUniqueName("nocreatedb");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE ROLE " + noCreate + " LOGIN PASSWORD 'pw2'"));
  struct Case {
    const char* what;
    DWORD notCreated;
    // Set-up with the case's database and schema names.
    std::function<void(const std::string& database, const std::string& schema)> arrange;
    HRESULT create;
    bool databaseAfter;
  } cases[] = {
      {"missing and made by the engine", 1, [](const std::string&, const std::string&) {}, S_OK, true},
      {"present already",
       1,
       [this](const std::string& database, const std::string&) {
         ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE DATABASE " + database + " OWNER " + account.name));
       },
       S_OK, true},
      {"missing and not to be made", 0, [](const std::string&, const std::string&) {}, KSCI_E_ENGINE_NOT_AVAILABLE,
       false},
      // Every new database starts as a copy of the server's template, here with a schema of the store's name.
      {"schema failing in the database just made",
       1,
       [](const std::string&, const std::string& schema) {
         ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE SCHEMA " + schema, "template1"));
       },
       HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), false},
      {"schema failing in a database that was there",
       1,
       [this](const std::string& database, const std::string& schema) {
         ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE DATABASE " + database + " OWNER " + account.name));
         ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE SCHEMA " + schema, database));
       },
       HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), true},
      {"an account that may not make databases",
       1,
       [this, &noCreate](const std::string&, const std::string&) {
         const std::u16string server = Utf8ToWide(CvPgServer::Shared().SocketFolder());
         TestSetRegistryText(container, u"MSSQL_" + server + u"_AccountName", Utf8ToWide(noCreate));
         SetPassword("pw2");
       },
       KSCI_E_SQL_ERROR, false},
  };
  const std::u16string cis = key + u"\\CompoundItemService";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string database = PgUniqueName("db"), schemaName = PgUniqueName("store");
    SetText(cis, u"Datastorename", Utf8ToWide(database));
    SetText(cis, u"Schemaname", Utf8ToWide(schemaName));
    TestSetRegistryValue(cis, u"DatabaseNotCreated", REG_DWORD, &c.notCreated, sizeof c.notCreated);
    ASSERT_NO_FATAL_FAILURE(c.arrange(database, schemaName));
    const HRESULT created = server->CreateDatabase(TestBstr(key));
    const std::string text = WideToUtf8(TestErrorText());
    CvPgServer::Shared().RunSql("DROP SCHEMA IF EXISTS " + schemaName, "template1");
    EXPECT_EQ(created, c.create) << text;
    EXPECT_EQ(DatabaseExists(database), c.databaseAfter);
    if (c.create == KSCI_E_ENGINE_NOT_AVAILABLE) {
      EXPECT_NE(text.find("'" + database + "' does not exist"), std::string::npos) << text;
    }
    if (c.create == S_OK) {
      EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
      CommitItem(TestId(1));
      server->Close();
    }
  }
}

namespace {

// The schemas of the server whose name starts with prefix.
int SchemasNamed(PgConnection& connection, const std::string& prefix) {
  PgResult rows;
  EXPECT_EQ(connection.Exec("SELECT count(*) FROM pg_namespace WHERE starts_with(nspname, $1)", {prefix}, &rows), S_OK);
  return std::atoi(rows.Text(0, 0).c_str());
}

// TMPDIR names folder while it lives.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (old_) setenv("TMPDIR", old_->c_str(), 1);
    else unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace

// A backup is the schema's archive; a restore replaces the store whole or, when it fails, not at all; the
// account's password reaches the client programs only through a private file that is gone afterwards.
TEST_F(ServerKindTest, BackupAndRestoreReplaceTheStoreWholeOrNotAtAll) {
  const std::string scratch = root.path() + "/tmp";
  std::filesystem::create_directories(scratch);
  ScopedTmpDir tmp(scratch);
  CreateAndOpen();
  CommitItem(TestId(1));
  const std::string backup = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(std::filesystem::is_regular_file(backup + "/" + WideToUtf8(schema) + ".pgdump"));
  EXPECT_EQ(TestBackupFiles(backup).size(), 1u) << "no partial file left";
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "the private password folder is removed";
  CommitItem(TestId(2));
  server->Close();

  std::unique_ptr<PgConnection> look = PgConnect(account.Account());
  const std::string foreign = PgUniqueName("foreign");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE SCHEMA " + foreign + " AUTHORIZATION " + account.name + "; CREATE TABLE " +
                                          foreign + ".notes(x int); ALTER TABLE " + foreign + ".notes OWNER TO " +
                                          account.name));
  struct Case {
    const char* what;
    std::function<std::string()> folder;  // makes the backup folder to restore from
    HRESULT expected;
  } failures[] = {
      {"no archive", [&] { return root.path() + "/empty"; }, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"a damaged archive",
       [&] {
         const std::string folder = root.path() + "/damaged";
         WriteFile(folder + "/" + WideToUtf8(schema) + ".pgdump", "PGDMP this is not an archive");
         return folder;
       },
       KSCI_E_INCOMPATIBLEDATABASE},
      {"an archive of a schema without the engine's tables",
       [&] {
         const std::string folder = root.path() + "/foreign";
         std::filesystem::create_directories(folder);
         EXPECT_EQ(PgSchemaBackup::Dump(account.Account(), Utf8ToWide(foreign), folder + "/x.pgdump", nullptr), S_OK);
         return folder;
       },
       KSCI_E_INCOMPATIBLEDATABASE},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(server->Restore(TestBstr(key), TestBstr(c.folder()), nullptr), c.expected);
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_TRUE(HasItem(TestId(2))) << "the store is as it was";
    server->Close();
    EXPECT_EQ(SchemasNamed(*look, "cvrestore_"), 0) << "no fresh schema left behind";
  }

  ASSERT_EQ(server->Restore(TestBstr(key), TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(HasItem(TestId(1)));
  EXPECT_FALSE(HasItem(TestId(2))) << "the store is the backup's";
  CommitItem(TestId(3));  // moments and IDs go on after the restored ones
  EXPECT_TRUE(HasItem(TestId(3)));
  server->Close();

  // Restored under another store's name (the only archive of the folder); a foreign schema of the target name is
  // never replaced.
  const std::u16string copyKey = u"SOFTWARE\\Test\\Installed DataStores\\Copy";
  ASSERT_EQ(DataServerConfig::Register(copyKey, Utf8ToWide(root.path() + "/copystreams"), Utf8ToWide(dataDir)), S_OK);
  const std::u16string cis = copyKey + u"\\CompoundItemService";
  SetText(cis, u"DllName", u"qs5sql.dll");
  SetText(cis, u"Servername", Utf8ToWide(CvPgServer::Shared().SocketFolder()));
  SetText(cis, u"Datastorename", u"postgres");
  SetText(cis, u"Schemaname", Utf8ToWide(foreign));
  ComPtr<IKSDataServerMaintenance> copy = NewServer();
  EXPECT_EQ(copy->Restore(TestBstr(copyKey), TestBstr(backup), nullptr), KSCI_E_INCOMPATIBLEDATABASE);
  EXPECT_TRUE(CvPgServer::Shared().RunSql("SELECT x FROM " + foreign + ".notes"));
  SetText(cis, u"Schemaname", Utf8ToWide(PgUniqueName("copy")));
  ASSERT_EQ(copy->Restore(TestBstr(copyKey), TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_EQ(copy->Open(TestBstr(copyKey), TestBstr(u"Copy")), S_OK) << WideToUtf8(TestErrorText());
  ComPtr<IUnknown> t = Begin(copy);
  StoreItem item;
  EXPECT_EQ(Inner(t.Get()).GetItem(TestId(1), &item), S_OK);
}

// The repair swap on the server: the store takes the repaired twin's schema and drops its old one; a schema that
// is no store of this engine is never dropped. Check and mend find and repair damaged rows in the schema.
TEST_F(ServerKindTest, TakeSwapsInTheTwinsSchemaAndMendRepairsDamagedRows) {
  CreateAndOpen();
  CommitItem(TestId(1));
  server->Close();
  const std::u16string twin = Utf8ToWide(PgUniqueName("twin"));
  {
    std::shared_ptr<Store> store;
    ASSERT_EQ(Store::OpenServer(account.Account(), twin, true, &store), S_OK) << WideToUtf8(TestErrorText());
    std::unique_ptr<StoreTransaction> t;
    ASSERT_EQ(store->Begin(nullptr, {}, &t), S_OK);
    ASSERT_EQ(t->CreateItem(TestId(2), GUID_NULL), S_OK);
    ASSERT_EQ(t->CreateItem(TestId(3), GUID_NULL), S_OK);
    ASSERT_EQ(t->AddLink(StoreLinkKey{TestId(2), TestId(3), GUID_NULL, TestId(9)}, 0xFFFF, 7, {}), S_OK);
    ASSERT_EQ(t->Commit(), S_OK) << WideToUtf8(TestErrorText());
  }
  const std::string foreign = PgUniqueName("foreign");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE SCHEMA " + foreign + " AUTHORIZATION " + account.name));
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(twin), VARIANT_TRUE, TestBstr(foreign)), KSCI_E_INCOMPATIBLEDATABASE);
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  EXPECT_TRUE(HasItem(TestId(1))) << "nothing changed";
  server->Close();

  ASSERT_EQ(server->Rename(TestBstr(key), TestBstr(twin), VARIANT_TRUE, TestBstr(schema)), S_OK)
      << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(HasItem(TestId(2)));
  EXPECT_FALSE(HasItem(TestId(1)));
  std::shared_ptr<Store> old;
  EXPECT_EQ(Store::OpenServer(account.Account(), schema, false, &old), KSCI_E_INCOMPATIBLEDATABASE) << "dropped";
  EXPECT_TRUE(CvPgServer::Shared().RunSql("SELECT 1 FROM pg_namespace WHERE nspname = '" + foreign + "'"));
  server->Close();

  const std::string t = WideToUtf8(twin);
  // Two current versions of a link need the index of current links an older engine made (not unique): the store's
  // own refuses them.
  ASSERT_TRUE(CvPgServer::Shared().RunSql(
      "DROP INDEX " + t + ".links_current; CREATE INDEX links_current ON " + t + ".links(parent) WHERE vto >= 1e9; " +
      "INSERT INTO " + t + ".items SELECT id, class, state, locked, created, 5, 4 FROM " + t + ".items WHERE vto = 1e9; " +
      "INSERT INTO " + t + ".items SELECT * FROM " + t + ".items WHERE vto = 1e9; " +
      "INSERT INTO " + t + ".links (parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, " +
      "kind, vfrom, vto) SELECT parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, " +
      "vfrom, vto FROM " + t + ".links"));
  EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_TRUE, nullptr), S_FALSE);
  EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_FALSE, nullptr), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_TRUE, nullptr), S_OK) << "nothing left to mend";
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  ComPtr<IUnknown> now = Begin();
  std::vector<StoreLink> links;
  StoreLinkFilter filter;
  filter.parent = TestId(2);
  ASSERT_EQ(Inner(now.Get()).FindLinks(filter, {}, &links), S_OK);
  EXPECT_EQ(links.size(), 1u);
}

namespace {

// True when a connection waits for an advisory lock that holder has.
bool SomeoneWaitsFor(PgConnection& holder) {
  PgResult rows;
  EXPECT_EQ(holder.Exec("SELECT count(*) FROM pg_locks w JOIN pg_locks h USING (locktype, database, classid, objid, "
                        "objsubid) WHERE w.locktype = 'advisory' AND NOT w.granted AND h.granted AND "
                        "h.pid = pg_backend_pid()",
                        {}, &rows),
            S_OK);
  return rows.Rows() == 1 && rows.Text(0, 0) != "0";
}

}  // namespace

// Each maintenance operation holds the store closed in this process from its check to its end, and takes the
// store's lock against the commits of other clients before it changes the schema. Here another client holds that
// lock (a commit under way), so the operation waits inside; meanwhile an open of the store in this process is
// refused and never meets the schema half replaced, dropped or renamed. Once it is done, opens work again.
TEST_F(ServerKindTest, MaintenanceKeepsTheStoreClosedToThisProcessUntilItEnds) {
  const std::string scratch = root.path() + "/tmp";
  std::filesystem::create_directories(scratch);
  ScopedTmpDir tmp(scratch);
  CreateAndOpen();
  CommitItem(TestId(1));
  const std::string backup = root.path() + "/backup";
  ASSERT_EQ(server->PrepareBackup(TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
  CommitItem(TestId(2));
  server->Close();
  const std::u16string renamed = Utf8ToWide(PgUniqueName("renamed"));

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<HRESULT(IKSDataServerMaintenance*)> run;
    std::function<void()> after;  // with the server bound to the store again
  } cases[] = {
      {"check and mend",
       [&] {  // two current versions of each item: the mend's commit takes the lock
         const std::string s = WideToUtf8(schema);
         ASSERT_TRUE(CvPgServer::Shared().RunSql("INSERT INTO " + s + ".items SELECT * FROM " + s +
                                                 ".items WHERE vto = 1e9"));
       },
       [&](IKSDataServerMaintenance* s) { return s->Check(TestBstr(key), 0, VARIANT_FALSE, nullptr); },
       [&] {
         server->Close();
         EXPECT_EQ(server->Check(TestBstr(key), 0, VARIANT_TRUE, nullptr), S_OK) << "mended";
       }},
      {"restore", [] {}, [&](IKSDataServerMaintenance* s) { return s->Restore(TestBstr(key), TestBstr(backup), nullptr); },
       [&] {
         EXPECT_TRUE(HasItem(TestId(1)));
         EXPECT_FALSE(HasItem(TestId(2))) << "the store is the backup's";
       }},
      {"rename", [] {},
       [&](IKSDataServerMaintenance* s) { return s->Rename(TestBstr(key), TestBstr(renamed), VARIANT_FALSE, nullptr); },
       [&] {
         EXPECT_TRUE(HasItem(TestId(1)));
         schema = renamed;
       }},
      {"delete", [] {}, [&](IKSDataServerMaintenance* s) { return s->Delete(TestBstr(key)); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    std::string quoted;
    ASSERT_EQ(PgQuoteName(schema, "schema", &quoted), S_OK);
    std::unique_ptr<PgConnection> otherClient = PgConnect(account.Account());
    ASSERT_EQ(otherClient->ExecScript("BEGIN"), S_OK);
    ASSERT_EQ(PgLockStore(*otherClient, quoted), S_OK);

    std::future<HRESULT> done = std::async(std::launch::async, [&] {
      ComPtr<IKSDataServerMaintenance> maintainer = NewServer();
      const HRESULT hr = c.run(maintainer.Get());
      EXPECT_EQ(hr, S_OK) << WideToUtf8(TestErrorText());
      return hr;
    });
    bool waiting = false;
    while (!(waiting = SomeoneWaitsFor(*otherClient)) && done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(waiting) << "the operation did not wait for the store's lock";
    EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), KSCI_E_DB_LOCKED);
    EXPECT_EQ(server->IsOpen(), S_FALSE);

    ASSERT_EQ(otherClient->ExecScript("COMMIT"), S_OK);
    ASSERT_EQ(done.get(), S_OK);
    if (!c.after) continue;
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
    c.after();
    server->Close();
  }
  EXPECT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), KSCI_E_INCOMPATIBLEDATABASE) << "deleted";
  std::shared_ptr<Store> old;
  EXPECT_EQ(Store::OpenServer(account.Account(), renamed, false, &old), KSCI_E_INCOMPATIBLEDATABASE);
}

namespace {

const GUID kTransactionStreams = {0x164E69E1, 0x45D2, 0x11D3, {0xBB, 0xFD, 0x00, 0x80, 0x48, 0xC2, 0xA9, 0xC2}};

// Writes content into the stream name of item through the transaction's stream service.
HRESULT WriteStreamIn(IUnknown* transaction, const GUID& item, const char16_t* name, const std::string& content) {
  ComPtr<IKSServiceProvider> provider;
  HRESULT hr = transaction->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(provider.ReleaseAndGetAddressOf()));
  ComPtr<IUnknown> service;
  if (SUCCEEDED(hr)) hr = provider->GetService(kTransactionStreams, service.ReleaseAndGetAddressOf());
  ComPtr<IKSStreamService> streams;
  if (SUCCEEDED(hr)) hr = service->QueryInterface(IID_IKSStreamService, reinterpret_cast<void**>(streams.ReleaseAndGetAddressOf()));
  ComPtr<IStream> s;
  if (SUCCEEDED(hr)) hr = streams->Open(item, name, 2, IID_IStream, reinterpret_cast<void**>(s.ReleaseAndGetAddressOf()));
  ULONG written = 0;
  return SUCCEEDED(hr) ? s->Write(content.data(), static_cast<ULONG>(content.size()), &written) : hr;
}

// Ends every session of the account and waits until they are gone.
bool EndSessionsOf(const std::string& account) {
  return CvPgServer::Shared().RunSql("SELECT pg_terminate_backend(pid, 600000) FROM pg_stat_activity WHERE usename = '" +
                                     account + "'");
}

StoreValue TextValue(std::u16string text) {
  StoreValue v;
  v.vt = VT_BSTR;
  v.s = std::move(text);
  return v;
}

}  // namespace

// A commit the server makes fail (a value it refuses, a connection it ends, a conflict with a commit of another
// client) leaves the store able to take a backup: the backup answers S_OK and holds what was committed, never the
// failed commit's values or streams, and the store takes commits again.
TEST_F(ServerKindTest, BackupAfterAFailedCommitHoldsTheCommittedState) {
  const std::string scratch = root.path() + "/tmp";
  std::filesystem::create_directories(scratch);
  ScopedTmpDir tmp(scratch);
  CreateAndOpen();
  CommitItem(TestId(1));
  const std::string s = WideToUtf8(schema);
  struct Case {
    const char* what;
    std::function<void()> beforeCommit;  // makes the server refuse the commit
    std::function<void()> after;         // puts the server back
  } cases[] = {
      {"a value the server refuses",
       [&] { ASSERT_TRUE(CvPgServer::Shared().RunSql("CREATE INDEX whole_text ON " + s + ".attrs(sval)")); },
       [&] { ASSERT_TRUE(CvPgServer::Shared().RunSql("DROP INDEX " + s + ".whole_text")); }},
      {"a rule of the server refuses every new value",
       [&] { ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER TABLE " + s + ".attrs ADD CONSTRAINT refused CHECK (false) NOT VALID")); },
       [&] { ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER TABLE " + s + ".attrs DROP CONSTRAINT refused")); }},
      {"the server ends the store's sessions and refuses new ones",
       [&] {
         ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER ROLE " + account.name + " NOLOGIN"));
         ASSERT_TRUE(EndSessionsOf(account.name));
       },
       [&] { ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER ROLE " + account.name + " LOGIN")); }},
      {"another client committed the value first",
       [&] {
         ComPtr<IUnknown> other = Begin();
         ASSERT_EQ(Inner(other.Get()).WriteAttribute(TestId(1), u"Note", 0, {}, TextValue(u"other's")), S_OK);
         ASSERT_EQ(Commit(other.Get()), S_OK) << WideToUtf8(TestErrorText());
       },
       [] {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    ComPtr<IUnknown> t = Begin();
    ASSERT_TRUE(t);
    StoreValue seen;
    Inner(t.Get()).ReadAttribute(TestId(1), u"Note", {}, &seen);
    ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(1), u"Note", 0, {}, TextValue(std::u16string(300 * 1024, u'x'))), S_OK);
    ASSERT_EQ(Inner(t.Get()).CreateItem(TestId(100 + n), GUID_NULL), S_OK);
    ASSERT_EQ(WriteStreamIn(t.Get(), TestId(100 + n), u"CONT", "failed commit's"), S_OK);
    ASSERT_NO_FATAL_FAILURE(c.beforeCommit());
    EXPECT_NE(Commit(t.Get()), S_OK);
    t.Reset();
    ASSERT_NO_FATAL_FAILURE(c.after());

    const std::string backup = root.path() + "/backup" + std::to_string(n);
    ASSERT_EQ(server->PrepareBackup(TestBstr(backup), nullptr), S_OK) << WideToUtf8(TestErrorText());
    EXPECT_FALSE(HasItem(TestId(100 + n)));
    CommitItem(TestId(200 + n));
  }

  // The last backup, restored, is the state before the last failed commit.
  server->Close();
  ASSERT_EQ(server->Restore(TestBstr(key), TestBstr(root.path() + "/backup" + std::to_string(n)), nullptr), S_OK)
      << WideToUtf8(TestErrorText());
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  EXPECT_TRUE(HasItem(TestId(200 + n - 1)));
  EXPECT_FALSE(HasItem(TestId(100 + n)));
  EXPECT_FALSE(HasItem(TestId(200 + n)));
  ComPtr<IUnknown> t = Begin();
  StoreValue note;
  ASSERT_EQ(Inner(t.Get()).ReadAttribute(TestId(1), u"Note", {}, &note), S_OK);
  EXPECT_EQ(note, TextValue(u"other's"));
}

// Sessions the server ended while they sat idle (a restart of the server, an administrator) are opened again by
// the next read or commit, which then succeeds: the store does not answer one failure per connection it held.
TEST_F(ServerKindTest, SessionsEndedWhileIdleAreOpenedAgainByTheNextReadOrCommit) {
  CreateAndOpen();
  CommitItem(TestId(1));
  ComPtr<IUnknown> t = Begin();
  ASSERT_TRUE(t);
  ASSERT_TRUE(EndSessionsOf(account.name));
  EXPECT_TRUE(HasItem(TestId(1)));
  ASSERT_EQ(Inner(t.Get()).WriteAttribute(TestId(1), u"Note", 0, {}, TextValue(u"after the restart")), S_OK);
  EXPECT_EQ(Commit(t.Get()), S_OK) << WideToUtf8(TestErrorText());
  ASSERT_TRUE(EndSessionsOf(account.name));
  CommitItem(TestId(2));
  EXPECT_TRUE(HasItem(TestId(2)));
}
