// The library as a registered in-process server: self-registration writes its keys, activation through the
// registry creates its classes (with the errors each refuses with), and unregistration removes what it owns.
#include "CClassFactory.h"
#include "KsProductRoot.h"
#include "KsRegistration.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr char16_t kEventLog[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
const std::u16string kAppId = u"{67000000-B4AD-11D0-A75C-002018345407}";

std::u16string Value(HKEY root, const std::u16string& path, const char16_t* name = nullptr) {
  char16_t buffer[1024];
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return u"<none>";
  return buffer;
}

struct CountingOuter : IUnknown {
  LONG refs = 1;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

// The test program holds its own copy of the library's code; registration goes through the shared library, so the
// registry names the module that activation then loads.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    library_ = LoadLibraryW(Utf8ToWide(CV_OBJSRV_MODULE).c_str());
    ASSERT_NE(nullptr, library_);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (library_) FreeLibrary(library_);
  }
  HRESULT CallLibrary(const char* entry) {
    auto call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(library_, entry)));
    return call ? call() : E_FAIL;
  }
  HRESULT RegisterLibrary() { return CallLibrary("DllRegisterServer"); }
  HRESULT UnregisterLibrary() { return CallLibrary("DllUnregisterServer"); }
  CvTempStateRoot root_;
  HMODULE library_ = nullptr;
};

TEST_F(EndToEnd, RegisterCreateAndUnregister) {
  ASSERT_EQ(S_OK, RegisterLibrary());
  const std::u16string module = Utf8ToWide(CV_OBJSRV_MODULE);
  const std::u16string root = KsGetProductRoot();
  const std::u16string server = CvGuidToString(CLSID_KSServer);
  struct Written {
    HKEY root;
    std::u16string path;
    const char16_t* name;
    std::u16string expected;
  } written[] = {
      {HKEY_CLASSES_ROOT, u"KSServer", nullptr, u"KSServer"},
      {HKEY_CLASSES_ROOT, u"KSServer\\Clsid", nullptr, server},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + server, nullptr, u"KSServer"},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + server, u"AppID", kAppId},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + server + u"\\InprocServer32", nullptr, module},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + server + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {HKEY_CLASSES_ROOT, u"KSTableViewCollection\\Clsid", nullptr, CvGuidToString(CLSID_KSTableViewCollection)},
      {HKEY_CLASSES_ROOT, u"KSCollection\\Clsid", nullptr, CvGuidToString(CLSID_KSCollection)},
      {HKEY_LOCAL_MACHINE, root + u"\\Server", nullptr, server},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + kAppId, nullptr, u"IC Corvana Object Manager"},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + kAppId + u"\\InprocServer32", nullptr, module},
      {HKEY_CLASSES_ROOT, u"AppID\\" + kAppId, nullptr, u"IC Corvana Object Manager"},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"Kestrane OML"), u"EventMessageFile", module},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"QSSQLIO"), u"EventMessageFile",
       KsModuleFolder() + u"QSSQLIO.dll"},
      {HKEY_LOCAL_MACHINE, root + u"\\Installed DataStores", u"MSSQL_LegacyPasswordKey", u"ZIPRO"},
      {HKEY_LOCAL_MACHINE, root + u"\\Installed DataStores", u"ORA_LegacyPasswordKey", u"VELTQ"},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(testing::Message() << w.path.size() << (w.name ? " named" : " default"));
    EXPECT_EQ(w.expected, Value(w.root, w.path, w.name));
  }
  EXPECT_TRUE(KsTestKeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{67CB6C82-B4AD-11D0-A75C-002018345407}\\5.0"));

  IKSCollection* collection = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IKSCollection,
                                   reinterpret_cast<void**>(&collection)));
  collection->Release();

  CountingOuter outer;
  struct Refused {
    const char* name;
    const CLSID* clsid;
    bool aggregated;
    HRESULT expected;
    std::u16string text;
  } refused[] = {
      {"KSServer alone", &CLSID_KSServer, false, E_INVALIDARG, u"Invalid arguments."},
      {"KSCollection aggregated", &CLSID_KSCollection, true, CLASS_E_NOAGGREGATION, u"Unknown error."},
      {"KSServer aggregated (its class comes later)", &CLSID_KSServer, true,
       KsNewServerObject ? S_OK : CLASS_E_CLASSNOTAVAILABLE, u"Unknown error."},
      {"KSTableViewCollection alone", &CLSID_KSTableViewCollection, false, S_OK, u""},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    IUnknown* object = nullptr;
    SetErrorInfo(0, nullptr);
    HRESULT hr = CoCreateInstance(*r.clsid, r.aggregated ? &outer : nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object));
    EXPECT_EQ(r.expected, hr);
    if (FAILED(hr)) {
      EXPECT_EQ(r.text, KsTestThreadErrorText());
    }
    if (object) object->Release();
  }

  EXPECT_EQ(S_OK, UnregisterLibrary());
  struct Left {
    HKEY root;
    std::u16string path;
    bool exists;
  } left[] = {
      {HKEY_CLASSES_ROOT, u"KSServer", false},
      {HKEY_CLASSES_ROOT, u"KSCollection", false},
      {HKEY_CLASSES_ROOT, u"KSTableViewCollection", false},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + server, false},
      {HKEY_CLASSES_ROOT, u"CLSID\\" + kAppId, false},
      {HKEY_CLASSES_ROOT, u"AppID\\" + kAppId, false},
      {HKEY_CLASSES_ROOT, u"TypeLib\\{67CB6C82-B4AD-11D0-A75C-002018345407}", false},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"IC Corvana Object Manager"), false},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"Kestrane OML"), false},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"Quarrystore"), true},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"Quarrycache"), true},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"QSSQLIO"), true},
      {HKEY_LOCAL_MACHINE, kEventLog + std::u16string(u"QSORAIO"), true},
      {HKEY_LOCAL_MACHINE, root + u"\\Server", true},
  };
  for (const Left& l : left) {
    SCOPED_TRACE(testing::Message() << l.path.size());
    EXPECT_EQ(l.exists, KsTestKeyExists(l.root, l.path));
  }
  IUnknown* object = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_KSCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                  reinterpret_cast<void**>(&object)));
}

// A client that knows the registered collection only by its member names: every call goes through IDispatch.
class LateBound {
 public:
  explicit LateBound(IDispatch* target) : target_(target) {}
  ~LateBound() { Clear(); }

  // Calls `name` with `args` (in the order of the member's parameters). The result stays in Result().
  HRESULT Call(const char16_t* name, WORD flags, std::vector<VARIANT> args) {
    Clear();
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = target_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT argError = 0;
    return target_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result_, &excep_, &argError);
  }
  const VARIANT& Result() const { return result_; }
  const EXCEPINFO& Excep() const { return excep_; }

 private:
  void Clear() {
    VariantClear(&result_);
    SysFreeString(excep_.bstrSource);
    SysFreeString(excep_.bstrDescription);
    SysFreeString(excep_.bstrHelpFile);
    excep_ = EXCEPINFO{};
  }

  IDispatch* target_;
  VARIANT result_{};
  EXCEPINFO excep_{};
};

VARIANT Text(BSTR text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

VARIANT Object(IDispatch* object) {
  VARIANT v{};
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

IDispatch* NewCollection() {
  IDispatch* made = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&made)));
  return made;
}

// A key an administrator set for reading older stored passwords survives the next registration.
TEST_F(EndToEnd, RegistrationKeepsTheLegacyPasswordKeyAnAdministratorSet) {
  const std::u16string container = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores";
  ASSERT_EQ(S_OK, KsSetRegistryString(HKEY_LOCAL_MACHINE, container.c_str(), u"ORA_LegacyPasswordKey", u"OWNKEY"));
  ASSERT_EQ(S_OK, RegisterLibrary());
  EXPECT_EQ(u"OWNKEY", Value(HKEY_LOCAL_MACHINE, container, u"ORA_LegacyPasswordKey"));
  EXPECT_EQ(u"ZIPRO", Value(HKEY_LOCAL_MACHINE, container, u"MSSQL_LegacyPasswordKey"));
  EXPECT_EQ(S_OK, UnregisterLibrary());
}

TEST_F(EndToEnd, TheRegisteredCollectionIsDrivenByName) {
  ASSERT_EQ(S_OK, RegisterLibrary());
  IDispatch* collection = NewCollection();
  ASSERT_NE(nullptr, collection);
  IDispatch* first = NewCollection();
  IDispatch* second = NewCollection();
  BStr keyA(u"Alpha"), keyB(u"Beta"), lookup(u"bETA");
  {
    LateBound client(collection);
    ASSERT_EQ(S_OK, client.Call(u"Add", DISPATCH_METHOD, {Text(keyA.Get()), Object(first)}));
    ASSERT_EQ(S_OK, client.Call(u"add", DISPATCH_METHOD, {Text(keyB.Get()), Object(second)}));  // names: any case
    ASSERT_EQ(S_OK, client.Call(u"Count", DISPATCH_PROPERTYGET, {}));
    ASSERT_EQ(VT_I4, client.Result().vt);
    EXPECT_EQ(2, client.Result().lVal);
    ASSERT_EQ(S_OK, client.Call(u"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {Text(lookup.Get())}));
    ASSERT_EQ(VT_DISPATCH, client.Result().vt);
    EXPECT_EQ(second, client.Result().pdispVal);

    // A refusal of the collection arrives as an exception with the message table's text.
    EXPECT_EQ(DISP_E_EXCEPTION, client.Call(u"Add", DISPATCH_METHOD, {Text(keyA.Get()), Object(second)}));
    EXPECT_EQ(KSOM_E_OBJECTEXISTS, client.Excep().scode);
    ASSERT_NE(nullptr, client.Excep().bstrDescription);
    EXPECT_EQ(u"Object 'Alpha' already exists.", std::u16string(client.Excep().bstrDescription));
    EXPECT_EQ(DISP_E_UNKNOWNNAME, client.Call(u"Append", DISPATCH_METHOD, {}));
  }
  second->Release();
  first->Release();
  collection->Release();
  EXPECT_EQ(S_OK, UnregisterLibrary());
}

}  // namespace
