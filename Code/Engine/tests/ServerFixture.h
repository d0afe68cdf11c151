// A registered data store under a temporary state root, and a data server for it: the common ground of the
// data server, stream and copy tests. The store lives on the back end Backend() names: an embedded database
// under the state root, or a schema on the program's private PostgreSQL server (the server kind's registry
// values and the fixture's own account, protected in the container key as the parameter classes keep it).
// ServerBackendFixture takes the back end from the test's parameter.
#pragma once

#include "DataServer.h"
#include "DataServerConfig.h"
#include "DataServerSchemas.h"
#include "ServerAccount.h"
#include "ServerPasswordProtection.h"
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// Owns one BSTR for a call.
class TestBstr {
 public:
  explicit TestBstr(const std::u16string& text) : s_(SysAllocStringLen(text.c_str(), text.size())) {}
  explicit TestBstr(const std::string& utf8) : TestBstr(Utf8ToWide(utf8)) {}
  ~TestBstr() { SysFreeString(s_); }
  TestBstr(const TestBstr&) = delete;
  TestBstr& operator=(const TestBstr&) = delete;
  operator BSTR() const { return s_; }

 private:
  BSTR s_;
};

// The description of the thread's error object ("" when none).
inline std::u16string TestErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  info->Release();
  return out;
}

inline void TestSetRegistryValue(const std::u16string& keyPath, const std::u16string& name, DWORD type, const void* data,
                                 size_t size) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// The entries of a backup folder other than the folders of content streams that go with its databases (their
// names end with ".streams").
inline std::vector<std::string> TestBackupFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".streams") files.push_back(entry.path().string());
  }
  return files;
}

inline void TestSetRegistryText(const std::u16string& keyPath, const std::u16string& name, const std::u16string& text) {
  TestSetRegistryValue(keyPath, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

class ServerFixture : public ::testing::Test {
 protected:
  virtual StoreBackend Backend() const { return StoreBackend::Sqlite; }
  bool OnServer() const { return Backend() == StoreBackend::Postgres; }

  void SetUp() override {
    dataDir = root.path() + "/data";
    streamDir = root.path() + "/streams";
    if (OnServer()) {
      account = PgTestAccount::Make();
      schema = Utf8ToWide(PgUniqueName("vault"));
      const std::u16string serverName = Utf8ToWide(CvPgServer::Shared().SocketFolder());
      TestSetRegistryText(container, u"MSSQL_" + serverName + u"_AccountName", Utf8ToWide(account.name));
      std::vector<uint8_t> stored;
      ASSERT_EQ(ServerPasswordProtect(Utf8ToWide(account.password), &stored), S_OK);
      TestSetRegistryValue(container, u"MSSQL_" + serverName + u"_Password", REG_BINARY, stored.data(), stored.size());
    }
    RegisterStore(key, streamDir, schema);
    server = NewServer();
    ASSERT_TRUE(server);
  }

  // Registers a data store under keyPath with its stream root; on the server, in the given schema (a fresh one
  // when empty) of the fixture's database, with the fixture's account.
  void RegisterStore(const std::u16string& keyPath, const std::string& streams, std::u16string schemaName = {}) {
    ASSERT_EQ(DataServerConfig::Register(keyPath, Utf8ToWide(streams), Utf8ToWide(dataDir)), S_OK);
    if (!OnServer()) return;
    if (schemaName.empty()) schemaName = Utf8ToWide(PgUniqueName("vault"));
    const std::u16string cis = keyPath + u"\\CompoundItemService";
    TestSetRegistryText(cis, u"DllName", u"qs5sql.dll");
    TestSetRegistryText(cis, u"Servername", Utf8ToWide(CvPgServer::Shared().SocketFolder()));
    TestSetRegistryText(cis, u"Datastorename", u"postgres");
    TestSetRegistryText(cis, u"Schemaname", schemaName);
  }

  // The key of the fixture's store in the process's table of open stores.
  std::string StoreKey() const {
    DataServerConfig config;
    EXPECT_EQ(config.Load(key), S_OK);
    return OnServer() ? DataServerSchemas::Key(config) : config.databasePath;
  }

  static ComPtr<IKSDataServerMaintenance> NewServer() {
    ComPtr<IKSDataServerMaintenance> made;
    DataServerCreate(nullptr, IID_IKSDataServerMaintenance, reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
    return made;
  }

  std::string DatabasePath() const { return dataDir + "/V1.hdb"; }

  // Creates the database and binds the server to it.
  void CreateAndOpen() {
    ASSERT_EQ(server->CreateDatabase(TestBstr(key)), S_OK) << WideToUtf8(TestErrorText());
    ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK) << WideToUtf8(TestErrorText());
  }

  // A present-time transaction of the bound server.
  ComPtr<IUnknown> Begin(ComPtr<IKSDataServerMaintenance> on = nullptr) {
    if (!on) on = server;
    ComPtr<IUnknown> transaction;
    EXPECT_EQ(on->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, transaction.ReleaseAndGetAddressOf()), S_OK)
        << WideToUtf8(TestErrorText());
    return transaction;
  }

  static StoreTransaction& Inner(IUnknown* transaction) { return *EngineTransactionOf(transaction); }

  static HRESULT Commit(IUnknown* transaction) {
    ComPtr<IKSTransaction> t;
    HRESULT hr = transaction->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(t.ReleaseAndGetAddressOf()));
    return SUCCEEDED(hr) ? t->Commit() : hr;
  }
  static HRESULT Abort(IUnknown* transaction) {
    ComPtr<IKSTransaction> t;
    HRESULT hr = transaction->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(t.ReleaseAndGetAddressOf()));
    return SUCCEEDED(hr) ? t->Abort() : hr;
  }

  // Creates an item in its own committed transaction.
  void CommitItem(const GUID& id) {
    ComPtr<IUnknown> t = Begin();
    ASSERT_TRUE(t);
    ASSERT_EQ(Inner(t.Get()).CreateItem(id, GUID_NULL), S_OK);
    ASSERT_EQ(Commit(t.Get()), S_OK) << WideToUtf8(TestErrorText());
  }

  bool HasItem(const GUID& id) {
    ComPtr<IUnknown> t = Begin();
    StoreItem item;
    return t && Inner(t.Get()).GetItem(id, &item) == S_OK;
  }

  static void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  CvTempStateRoot root;
  const std::u16string container = u"SOFTWARE\\Test\\Installed DataStores";
  const std::u16string key = u"SOFTWARE\\Test\\Installed DataStores\\V1";
  std::string dataDir, streamDir;
  ComPtr<IKSDataServerMaintenance> server;
  // On the server: the fixture's account and its store's schema.
  PgTestAccount account;
  std::u16string schema;
};

class ServerBackendFixture : public ServerFixture, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  StoreBackend Backend() const override { return GetParam(); }
};

inline GUID TestId(uint32_t n) { return GUID{n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }
