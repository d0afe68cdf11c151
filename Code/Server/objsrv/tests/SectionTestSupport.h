// The fixture of the section tests: the real engine on a temporary state root, the server created aggregated in
// a small outer object, one data store "Main", and a small user database registered as CLSID_ICUserDB (its three
// operations the section uses) unless a test leaves it out.
#pragma once

#include "CKSServer.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "FakeUserDatabase.h"
#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"
#include "SectionTestOuter.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <atomic>
#include <set>
#include <string>

#include <gtest/gtest.h>

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    // The messages of the layer, so that a test can read the inserts of an error.
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    ASSERT_EQ(S_OK, KsNewServerObject(&outer_, library_, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner_)));
    made->Release();
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSExtendedServer, reinterpret_cast<void**>(&server_)));
    folder_ = Utf8ToWide(root_.path());
    ASSERT_EQ(S_OK, CreateDataStore(u"Main")) << WideToUtf8(KsTestThreadErrorText());
    // The behaviours a new data store lists are the vault server's and a client program's, neither installed here:
    // the first section passes them over with a warning, as on a computer without them.
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Main").Get(), &store_));
    FakeUserDatabase::locked.clear();
    RegisterUserDatabase();
  }
  void TearDown() override {
    store_.Reset();
    server_.Reset();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
    }
    if (outer_.inner_) outer_.inner_->Release();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  HRESULT CreateDataStore(const char16_t* name) {
    return server_->CreateDataStore(BStr(name).Get(), BStr(folder_ + u"/" + name + u"/streams").Get(),
                                    BStr(folder_ + u"/" + name + u"/data").Get(), BStr(u"").Get());
  }
  void RegisterUserDatabase() {
    ASSERT_EQ(S_OK, CvClassFactory::Make(&FakeUserDatabase::Create, IID_IUnknown, reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
  }
  void RevokeUserDatabase() {
    CoRevokeClassObject(cookie_);
    factory_->Release();
    factory_ = nullptr;
  }
  // The data store's default section opened as the test's own account, in open mode 2.
  HRESULT OpenSection(ComPtr<IKSSection>& section, IKSDataStore* store = nullptr) {
    return (store ? store : store_.Get())->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  SectionTestOuter outer_;
  ComPtr<IKSExtendedServer> server_;
  ComPtr<IKSDataStore> store_;
  std::u16string folder_;
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};
