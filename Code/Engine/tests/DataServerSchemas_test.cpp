// Data stores of the server kind through the data server: registered with a server, a database and a schema, and
// the account kept enciphered in the container key, on the program's private PostgreSQL server.
#include "PgTestSupport.h"
#include "ServerAccount.h"
#include "ServerFixture.h"

#include <Registry/Registry.h>

#include <functional>
#include <vector>

namespace {

void SetValue(const std::u16string& keyPath, const std::u16string& name, DWORD type, const void* data, size_t size) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

void SetText(const std::u16string& keyPath, const std::u16string& name, const std::u16string& text) {
  SetValue(keyPath, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

class ServerKindTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    account = PgTestAccount::Make();
    schema = Utf8ToWide(PgUniqueName("vault"));
    const std::u16string serverName = Utf8ToWide(CvPgServer::Shared().SocketFolder());
    const std::u16string cis = key + u"\\CompoundItemService";
    SetText(cis, u"DllName", u"qs5sql.dll");
    SetText(cis, u"Servername", serverName);
    SetText(cis, u"Datastorename", u"postgres");
    SetText(cis, u"Schemaname", schema);
    SetText(container, u"MSSQL_" + serverName + u"_AccountName", Utf8ToWide(account.name));
    SetPassword(account.password);
  }

  void SetPassword(const std::string& password) {
    const std::vector<uint8_t> stored = ServerPasswordEncipher(ServerKind::Sql, Utf8ToWide(password));
    SetValue(container, u"MSSQL_" + Utf8ToWide(CvPgServer::Shared().SocketFolder()) + u"_Password", REG_BINARY,
             stored.data(), stored.size());
  }

  const std::u16string container = u"SOFTWARE\\Test\\Installed DataStores";
  PgTestAccount account;
  std::u16string schema;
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

// Operations not built for a server store answer so, and never reach for an SQLite database it does not have.
TEST_F(ServerKindTest, OperationsWithoutAServerFormAnswerAClearError) {
  CreateAndOpen();
  EXPECT_EQ(server->Compact(), S_OK);
  EXPECT_EQ(server->PrepareBackup(TestBstr(root.path() + "/backup"), nullptr), E_NOTIMPL);
  EXPECT_EQ(server->Restore(TestBstr(key), TestBstr(root.path() + "/backup"), nullptr), E_NOTIMPL);
  EXPECT_EQ(server->Rename(TestBstr(key), TestBstr(u"other"), VARIANT_TRUE, TestBstr(u"")), E_NOTIMPL);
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
