// Activation through class objects registered by this process, CoCreateInstanceEx, and ProgIDs. The sample
// server's activation through the registry is in EndToEnd_test.cpp.
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/RemoteHooks.h>

#include "ApartmentState.h"

#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr CLSID kWidget = {0x6B0E1A10, 0x52C4, 0x4F0B, {0x8D, 0x2E, 0x1C, 0x9A, 0x44, 0x70, 0x0B, 0x01}};

class Widget : public CvObjectRoot, public IPersist {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Widget, IPersist>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = kWidget;
    return S_OK;
  }
};

void WriteText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key));
  RegSetValueExW(key, name ? name : u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Whether a thread that never joined an apartment is in the MTA now: it uses the MTA while that exists, which
// another test may have made for good (an object hosted there).
bool MtaExists() {
  bool in = false;
  std::thread([&] { in = CvCurrentApartment() != nullptr; }).join();
  return in;
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CvAggregatableCreator<Widget>::CreateInstance, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory_)));
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    factory_.Reset();
    CoUninitialize();
  }
  DWORD Register(DWORD context, DWORD flags) {
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, CoRegisterClassObject(kWidget, factory_.Get(), context, flags, &cookie));
    cookies_.push_back(cookie);
    return cookie;
  }
  // The class object's lookup result for the contexts; the object found must be the registered one.
  HRESULT Lookup(DWORD context) {
    ComPtr<IClassFactory> found;
    HRESULT hr = CoGetClassObject(kWidget, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&found));
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(factory_.Get(), found.Get());
    }
    return hr;
  }

  CvTempStateRoot root_;
  ComPtr<IClassFactory> factory_;
  std::vector<DWORD> cookies_;
};

TEST_F(ActivationTest, RegistrationsServeTheirContexts) {
  struct Case {
    const char* label;
    DWORD context, flags, asked;
    HRESULT expected;
  } cases[] = {
      {"in-process", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, S_OK},
      {"in-process, asked as local", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_LOCAL_SERVER,
       REGDB_E_CLASSNOTREG},
      {"local multiple-use serves the process", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, S_OK},
      {"local separate does not", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_INPROC_SERVER,
       REGDB_E_CLASSNOTREG},
      {"local", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_LOCAL_SERVER, S_OK},
      {"local, suspended", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, CLSCTX_LOCAL_SERVER,
       REGDB_E_CLASSNOTREG},
      {"in-process separate, same apartment", CLSCTX_INPROC_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_ALL, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DWORD cookie = Register(c.context, c.flags);
    EXPECT_EQ(c.expected, Lookup(c.asked));
    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, Lookup(c.asked));
    cookies_.clear();
  }
}

TEST_F(ActivationTest, RevokeReleasesAndRejectsUnknownCookies) {
  const DWORD first = Register(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
  const DWORD second = Register(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
  EXPECT_NE(first, second);
  EXPECT_EQ(S_OK, CoRevokeClassObject(first));
  EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(first));
  EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(0));
  EXPECT_EQ(S_OK, Lookup(CLSCTX_INPROC_SERVER));  // the second registration still serves
  EXPECT_EQ(S_OK, CoRevokeClassObject(second));
  cookies_.clear();
  // Both references the registrations held are gone: ours is the only one left.
  const ULONG refs = factory_->AddRef();
  factory_->Release();
  EXPECT_EQ(2u, refs);

  DWORD cookie = 7;
  EXPECT_EQ(E_INVALIDARG, CoRegisterClassObject(kWidget, nullptr, CLSCTX_INPROC_SERVER, 0, &cookie));
  EXPECT_EQ(0u, cookie);
}

TEST_F(ActivationTest, SuspensionResumeAndServerProcessCount) {
  Register(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Lookup(CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(S_OK, CoResumeClassObjects());
  EXPECT_EQ(S_OK, Lookup(CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(1u, CoAddRefServerProcess());
  EXPECT_EQ(2u, CoAddRefServerProcess());
  EXPECT_EQ(1u, CoReleaseServerProcess());
  EXPECT_EQ(S_OK, Lookup(CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(0u, CoReleaseServerProcess());  // the last one suspends LOCAL_SERVER registrations
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Lookup(CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(0u, CoReleaseServerProcess());
  EXPECT_EQ(S_OK, CoResumeClassObjects());
}

HRESULT PublishFailsOnFullDisk(REFCLSID) { return HRESULT_FROM_WIN32(ERROR_DISK_FULL); }

TEST_F(ActivationTest, AResumeThatCannotPublishAClassSaysSo) {
  const CvRemoteHooks* previous = CvGetRemoteHooks();
  static const CvRemoteHooks failing{nullptr, &PublishFailsOnFullDisk, nullptr, nullptr, nullptr};
  CvSetRemoteHooks(&failing);
  Register(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
  const HRESULT resumed = CoResumeClassObjects();
  CvSetRemoteHooks(previous);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), resumed);
}

TEST_F(ActivationTest, SingleUseServesOneLocalRequest) {
  Register(CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE);
  EXPECT_EQ(S_OK, Lookup(CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Lookup(CLSCTX_LOCAL_SERVER));
}

TEST_F(ActivationTest, SeparateRegistrationBelongsToItsApartment) {
  Register(CLSCTX_INPROC_SERVER, REGCLS_MULTI_SEPARATE);
  HRESULT fromOther = S_OK, unjoined = S_OK;
  std::thread([&] {
    ComPtr<IUnknown> found;
    unjoined = CoGetClassObject(kWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                reinterpret_cast<void**>(&found));
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    fromOther = CoGetClassObject(kWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                 reinterpret_cast<void**>(&found));
    CoUninitialize();
  }).join();
  if (!MtaExists()) {
    EXPECT_EQ(CO_E_NOTINITIALIZED, unjoined);
  }
  EXPECT_EQ(REGDB_E_CLASSNOTREG, fromOther);
}

TEST_F(ActivationTest, AggregationOnlyForIUnknown) {
  Register(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
  ComPtr<IUnknown> outer;
  ASSERT_EQ(S_OK, CoCreateInstance(kWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&outer)));
  ComPtr<IUnknown> inner;
  EXPECT_EQ(S_OK, CoCreateInstance(kWidget, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)));
  ComPtr<IPersist> refused;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kWidget, outer.Get(), CLSCTX_INPROC_SERVER, IID_IPersist,
                                                    reinterpret_cast<void**>(&refused)));
  EXPECT_FALSE(refused);
}

TEST_F(ActivationTest, CreateInstanceExAnswersEachEntry) {
  Register(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
  char16_t computer[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  const std::u16string thisComputer = u"\\\\" + std::u16string(computer, size);
  const CLSID unknown = {0x6B0E1A1F, 0x52C4, 0x4F0B, {0x8D, 0x2E, 0x1C, 0x9A, 0x44, 0x70, 0x0B, 0x01}};
  struct Case {
    const char* label;
    const CLSID* clsid;
    const char16_t* server;
    std::vector<const IID*> iids;
    HRESULT expected;
    std::vector<HRESULT> each;
  } cases[] = {
      {"all answered", &kWidget, nullptr, {&IID_IPersist, &IID_IUnknown}, S_OK, {S_OK, S_OK}},
      {"some answered", &kWidget, nullptr, {&IID_IPersist, &IID_IDispatch}, CO_S_NOTALLINTERFACES,
       {S_OK, E_NOINTERFACE}},
      {"first refused by the factory", &kWidget, nullptr, {&IID_IDispatch, &IID_IPersist}, E_NOINTERFACE,
       {E_NOINTERFACE, E_NOINTERFACE}},
      {"none answered", &kWidget, nullptr, {&IID_IDispatch}, E_NOINTERFACE, {E_NOINTERFACE}},
      {"this computer by name", &kWidget, thisComputer.c_str(), {&IID_IPersist}, S_OK, {S_OK}},
      {"localhost", &kWidget, u"localhost", {&IID_IPersist}, S_OK, {S_OK}},
      {"another computer", &kWidget, u"\\\\no-such-computer-7", {&IID_IPersist},
       HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)}},
      {"unregistered class", &unknown, nullptr, {&IID_IPersist, &IID_IUnknown}, REGDB_E_CLASSNOTREG,
       {REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    COSERVERINFO info = {0, const_cast<LPWSTR>(c.server), nullptr, 0};
    std::vector<MULTI_QI> results;
    for (const IID* iid : c.iids) results.push_back({iid, reinterpret_cast<IUnknown*>(1), S_OK});
    EXPECT_EQ(c.expected, CoCreateInstanceEx(*c.clsid, nullptr, CLSCTX_SERVER, &info,
                                             static_cast<DWORD>(results.size()), results.data()));
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(c.each[i], results[i].hr) << "entry " << i;
      EXPECT_EQ(SUCCEEDED(c.each[i]), results[i].pItf != nullptr) << "entry " << i;
      if (results[i].pItf) results[i].pItf->Release();
    }
  }
  EXPECT_EQ(E_INVALIDARG, CoCreateInstanceEx(kWidget, nullptr, CLSCTX_SERVER, nullptr, 0, nullptr));
}

// A class factory that records the interface it is asked to create.
class RecordingFactory : public CvObjectRoot, public IClassFactory {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<RecordingFactory, IClassFactory>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    asked.push_back(iid);
    return CvAggregatableCreator<Widget>::CreateInstance(outer, iid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  std::vector<IID> asked;
};

TEST_F(ActivationTest, CreateInstanceExAsksTheFactoryForTheFirstInterface) {
  ComPtr<IClassFactory> recording;
  ASSERT_EQ(S_OK, CvCreator<RecordingFactory>::CreateInstance(nullptr, IID_IClassFactory,
                                                              reinterpret_cast<void**>(&recording)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kWidget, recording.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  cookies_.push_back(cookie);
  MULTI_QI results[] = {{&IID_IPersist, nullptr, S_OK}, {&IID_IUnknown, nullptr, S_OK}};
  ASSERT_EQ(S_OK, CoCreateInstanceEx(kWidget, nullptr, CLSCTX_INPROC_SERVER, nullptr, 2, results));
  for (MULTI_QI& r : results) r.pItf->Release();
  const auto& asked = static_cast<RecordingFactory*>(recording.Get())->asked;
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(IID_IPersist, asked[0]);
}

// An in-process registration made by an STA is that apartment's: other apartments do not see it (at once,
// without waiting on the registering thread), only it may revoke it, and it ends with the apartment.
TEST_F(ActivationTest, InprocRegistrationOfAnStaIsItsOwn) {
  const DWORD cookie = Register(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
  std::atomic<bool> done{false};
  HRESULT fromOther = S_OK, revokeFromOther = S_OK;
  std::thread other([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IUnknown> found;
    fromOther = CoGetClassObject(kWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                 reinterpret_cast<void**>(&found));
    revokeFromOther = CoRevokeClassObject(cookie);
    CoUninitialize();
    done = true;
  });
  while (!done) {  // serving calls meanwhile, so that a lookup that wrongly crosses apartments still ends
    CvPumpIncomingCalls();
    Sleep(1);
  }
  other.join();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, fromOther);
  EXPECT_EQ(RPC_E_WRONG_THREAD, revokeFromOther);
  EXPECT_EQ(S_OK, Lookup(CLSCTX_INPROC_SERVER)) << "still registered";

  CoUninitialize();
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Lookup(CLSCTX_INPROC_SERVER));
  EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(cookie));
}

TEST_F(ActivationTest, ProxyStubClassOfAnInterface) {
  const IID iid = {0x6B0E1A20, 0x52C4, 0x4F0B, {0x8D, 0x2E, 0x1C, 0x9A, 0x44, 0x70, 0x0B, 0x01}};
  const CLSID inRegistry = {0x6B0E1A21, 0x52C4, 0x4F0B, {0x8D, 0x2E, 0x1C, 0x9A, 0x44, 0x70, 0x0B, 0x01}};
  CLSID found = kWidget;
  EXPECT_EQ(REGDB_E_IIDNOTREG, CoGetPSClsid(iid, &found));
  EXPECT_EQ(CLSID_NULL, found);
  EXPECT_EQ(E_INVALIDARG, CoGetPSClsid(iid, nullptr));
  WriteText(u"Interface\\" + CvGuidToString(iid) + u"\\ProxyStubClsid32", nullptr, CvGuidToString(inRegistry));
  EXPECT_EQ(S_OK, CoGetPSClsid(iid, &found));
  EXPECT_EQ(inRegistry, found);
  EXPECT_EQ(S_OK, CoRegisterPSClsid(iid, kWidget));
  EXPECT_EQ(S_OK, CoGetPSClsid(iid, &found));
  EXPECT_EQ(kWidget, found) << "this process's registration comes first";
  HRESULT outside = S_OK;
  std::thread([&] { outside = CoGetPSClsid(iid, &found); }).join();
  if (!MtaExists()) {
    EXPECT_EQ(CO_E_NOTINITIALIZED, outside);
  }
}

TEST(ProgIdTest, ResolvesThroughTheRegistry) {
  CvTempStateRoot root;
  const CLSID clsid = {0x6B0E1A20, 0x52C4, 0x4F0B, {0x8D, 0x2E, 0x1C, 0x9A, 0x44, 0x70, 0x0B, 0x01}};
  const std::u16string text = CvGuidToString(clsid);
  WriteText(u"Test.Direct\\CLSID", nullptr, text);
  WriteText(u"Test.Indirect\\CurVer", nullptr, u"Test.Direct");
  WriteText(u"Test.Twice\\CurVer", nullptr, u"Test.Indirect");
  WriteText(u"Test.Bad\\CLSID", nullptr, u"not a clsid");
  struct Case {
    const char16_t* progId;
    HRESULT expected;
  } cases[] = {
      {u"Test.Direct", S_OK},           {u"test.direct", S_OK},
      {u"Test.Indirect", S_OK},         {u"Test.Twice", CO_E_CLASSSTRING},
      {u"Test.Bad", CO_E_CLASSSTRING},  {u"Test.Missing", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},          {u"Test.Direct\\CLSID", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.progId));
    CLSID found = kWidget;
    EXPECT_EQ(c.expected, CLSIDFromProgID(c.progId, &found));
    EXPECT_EQ(c.expected == S_OK ? clsid : CLSID_NULL, found);
    found = kWidget;
    EXPECT_EQ(c.expected, CLSIDFromString(c.progId, &found));  // the installed resolver
    EXPECT_EQ(c.expected == S_OK ? clsid : CLSID_NULL, found);
  }

  LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(clsid, &progId));
  EXPECT_EQ(nullptr, progId);
  WriteText(u"CLSID\\" + text + u"\\ProgID", nullptr, u"Test.Direct");
  ASSERT_EQ(S_OK, ProgIDFromCLSID(clsid, &progId));
  EXPECT_EQ(u"Test.Direct", std::u16string(progId));
  CoTaskMemFree(progId);
}

}  // namespace
