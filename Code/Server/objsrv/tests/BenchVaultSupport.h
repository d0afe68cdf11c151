// The set-up the object layer's benchmark programs share, on a temporary state root of their own:
// - KsBenchCheck: a failed step ends the run with its description;
// - KsBenchProcess: the process's part (test attach, product root, error table, apartment, the real engine
//   loaded and registered), undone in reverse when it goes;
// - KsBenchVault: a vault of that engine with the server made aggregated, two data stores (one for the object
//   layer, one for the engine alone), the test user database and the product's settings keys an installed
//   machine has.
#pragma once

#include "CKSServer.h"
#include "CLibrary.h"
#include "FakeUserDatabase.h"
#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"
#include "SectionTestOuter.h"

#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>

#include <cstdio>
#include <stdexcept>
#include <string>

inline void KsBenchCheck(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return;
  char text[64];
  std::snprintf(text, sizeof text, " failed (0x%08X): ", static_cast<unsigned>(hr));
  throw std::runtime_error(what + std::string(text) + WideToUtf8(KsTestThreadErrorText()));
}

// Made after the state root it works in, and gone before it.
class KsBenchProcess {
 public:
  KsBenchProcess() {
    KsTestAttach();
    KsReadProductRoot();
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    KsBenchCheck(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
    engine_ = LoadLibraryW(Utf8ToWide(CV_ENGINE_MODULE).c_str());
    if (!engine_) throw std::runtime_error("the engine library does not load: " CV_ENGINE_MODULE);
    auto registerEngine =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(engine_, "DllRegisterServer")));
    KsBenchCheck(registerEngine(), "engine registration");
  }
  ~KsBenchProcess() {
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }
  KsBenchProcess(const KsBenchProcess&) = delete;
  KsBenchProcess& operator=(const KsBenchProcess&) = delete;

 private:
  HMODULE engine_ = nullptr;
};

class KsBenchVault {
 public:
  // objectStore: the data store whose sections OpenSection opens; engineStore: the one EngineDataServer opens.
  KsBenchVault(const char16_t* objectStore, const char16_t* engineStore) : engineStore_(engineStore) {
    // An installed product has its settings keys; without them every setting read would look for them again.
    for (const char16_t* subkey : {u"\\OML", u"\\Server"}) {
      HKEY key = nullptr;
      KsBenchCheck(KsCreateProductKey(subkey, KEY_ALL_ACCESS, &key), "settings key");
      RegCloseKey(key);
    }
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    KsBenchCheck(KsNewServerObject(&outer_, library_, &made), "server creation");
    KsBenchCheck(made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner_)), "server");
    made->Release();
    KsBenchCheck(outer_.QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&server_)), "IKSServer");
    const std::u16string folder = Utf8ToWide(root_.path());
    for (const char16_t* name : {objectStore, engineStore}) {
      KsBenchCheck(server_->CreateDataStore(BStr(name).Get(), BStr(folder + u"/" + name + u"/streams").Get(),
                                            BStr(folder + u"/" + name + u"/data").Get(), BStr(u"").Get()),
                   "data store creation");
      // The document model's behaviours are the vault server's; these vaults register none.
      KsDeleteRegistryTree(KsDataStoreKeyPath(name) + u"\\RegisterBehaviors");
    }
    KsBenchCheck(server_->GetDataStore(BStr(objectStore).Get(), &store_), "GetDataStore");
    KsBenchCheck(CvClassFactory::Make(&FakeUserDatabase::Create, IID_IUnknown, reinterpret_cast<void**>(&factory_)),
                 "user database");
    KsBenchCheck(CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                 "user database registration");
  }
  ~KsBenchVault() {
    store_.Reset();
    server_.Reset();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
    }
    if (outer_.inner_) outer_.inner_->Release();
    if (library_) library_->Release();
  }
  KsBenchVault(const KsBenchVault&) = delete;
  KsBenchVault& operator=(const KsBenchVault&) = delete;

  // The object data store's default section, opened as the process's own account.
  ComPtr<IKSSection> OpenSection() {
    ComPtr<IKSSection> section;
    KsBenchCheck(store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section), "OpenSection");
    return section;
  }
  // The engine's data server of the engine's data store, opened.
  ComPtr<IKSDataServer> EngineDataServer() {
    BSTR name = SysAllocString(engineStore_);
    ComPtr<IUnknown> made;
    const HRESULT hr = library_->CreateDataServer(library_->Error(), &name, TRUE, made.ReleaseAndGetAddressOf());
    SysFreeString(name);
    KsBenchCheck(hr, "CreateDataServer");
    ComPtr<IKSDataServer> server;
    KsBenchCheck(made->QueryInterface(IID_IKSDataServer, reinterpret_cast<void**>(&server)), "IKSDataServer");
    return server;
  }

 private:
  CvTempStateRoot root_;
  KsBenchProcess process_;
  const char16_t* engineStore_;
  CLibrary* library_ = nullptr;
  SectionTestOuter outer_;
  ComPtr<IKSServer> server_;
  ComPtr<IKSDataStore> store_;
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};
