// A registered data store under a temporary state root, and a data server for it: the common ground of the
// data server, stream and copy tests.
#pragma once

#include "DataServer.h"
#include "DataServerConfig.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = root.path() + "/data";
    streamDir = root.path() + "/streams";
    ASSERT_EQ(DataServerConfig::Register(key, Utf8ToWide(streamDir), Utf8ToWide(dataDir)), S_OK);
    server = NewServer();
    ASSERT_TRUE(server);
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
  const std::u16string key = u"SOFTWARE\\Test\\Installed DataStores\\V1";
  std::string dataDir, streamDir;
  ComPtr<IKSDataServerMaintenance> server;
};

inline GUID TestId(uint32_t n) { return GUID{n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }
