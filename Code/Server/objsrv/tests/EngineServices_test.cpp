// The library over the real storage engine: a data store registered as the engine's set-up tools register it,
// the engine's classes registered by the engine library itself, and the data server made by the module object
// from the data store's "DataServer" key, opened, and used for one committed item.
#include "CKSError.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

namespace {

// The out slot of `held` (emptied first) for a QueryInterface.

class EngineServices : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    KsTestRegisterEngineDataStore(Utf8ToWide(root_.path()), u"Main");
    KsTestWriteString(HKEY_LOCAL_MACHINE, KsTestDataStoreKey(u"Main"), u"DefaultSection", u"Main");
    library_ = new CLibrary();
  }
  void TearDown() override {
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  // The module object's data server of `name`, as IKSDataServer.
  ComPtr<IKSDataServer> DataServer(const char16_t* name, BOOL open) {
    BSTR given = SysAllocString(name);
    ComPtr<IUnknown> made;
    HRESULT hr = library_->CreateDataServer(library_->Error(), &given, open, made.ReleaseAndGetAddressOf());
    SysFreeString(given);
    EXPECT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSDataServer> server;
    if (made) made->QueryInterface(IID_IKSDataServer, reinterpret_cast<void**>(server.ReleaseAndGetAddressOf()));
    return server;
  }

  // The compound item service of a new present-time transaction of server.
  static ComPtr<IKSCompoundItemService> Items(IKSDataServer* server, ComPtr<IKSTransaction>& transaction) {
    ComPtr<IUnknown> begun;
    EXPECT_EQ(S_OK, server->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ComPtr<IKSCompoundItemService> items;
    if (!begun || FAILED(begun->QueryInterface(IID_IKSTransaction, Out(transaction))) ||
        FAILED(begun->QueryInterface(IID_IKSServiceProvider, Out(services))) ||
        FAILED(services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf())) || !service) {
      return items;
    }
    service->QueryInterface(IID_IKSCompoundItemService, Out(items));
    return items;
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
};

TEST_F(EngineServices, TheDataServerOfADataStoreCommitsAnItem) {
  {
    ComPtr<IKSDataServer> creator = DataServer(u"Main", FALSE);
    ASSERT_TRUE(creator);
    ASSERT_EQ(S_OK, creator->CreateDatabase(BStr(KsTestDataStoreKey(u"Main")).Get())) << WideToUtf8(KsTestThreadErrorText());
  }
  ComPtr<IKSDataServer> server = DataServer(u"Main", TRUE);
  ASSERT_TRUE(server);
  const GUID id = {0x5A11E001, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
  ComPtr<IKSTransaction> transaction;
  ComPtr<IKSCompoundItemService> items = Items(server.Get(), transaction);
  ASSERT_TRUE(items);
  ComPtr<IKSItem> item;
  ASSERT_EQ(S_OK, items->CreateItem(id, GUID_NULL, item.ReleaseAndGetAddressOf()));
  item.Reset();
  items.Reset();
  ASSERT_EQ(S_OK, transaction->Commit()) << WideToUtf8(KsTestThreadErrorText());

  // Seen by the next transaction: the commit reached the database.
  items = Items(server.Get(), transaction);
  ASSERT_TRUE(items);
  EXPECT_EQ(S_OK, items->OpenItem(id, item.ReleaseAndGetAddressOf()));
}

// The open's failure passes unchanged, and the engine's text stays on the thread for the caller.
TEST_F(EngineServices, OpeningAStoreWithoutDatabaseFailsWithTheEnginesError) {
  BSTR name = SysAllocString(u"Main");
  ComPtr<IUnknown> server;
  CKSError error;
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(FAILED(library_->CreateDataServer(error, &name, TRUE, server.ReleaseAndGetAddressOf())));
  SysFreeString(name);
  EXPECT_FALSE(server);
  const std::u16string text = KsTestThreadErrorText();
  EXPECT_NE(u"<none>", text);
  EXPECT_NE(u"", text);
}

}  // namespace
