#include "ApartmentThread.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/RemoteHooks.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class CallSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << "user:alice:1001:1001:Alice:x\ngroup:alice:1001:\n"
                                              << "user:bob:1002:1002:Bob:x\ngroup:bob:1002:\n";
    HKEY key = nullptr;
    const std::u16string name = u"TESTBOX";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"ComputerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
  }
  void TearDown() override { RevertToSelf(); }

  static std::string Client() {
    RPC_AUTHZ_HANDLE privileges = nullptr;
    DWORD authn = 0, level = 0, imp = 0;
    EXPECT_EQ(CoQueryClientBlanket(&authn, nullptr, nullptr, &level, &imp, &privileges, nullptr), S_OK);
    EXPECT_EQ(authn, RPC_C_AUTHN_WINNT);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(imp, RPC_C_IMP_LEVEL_IMPERSONATE);
    return WideToUtf8(static_cast<const char16_t*>(privileges));
  }

  static bool Impersonating() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return true;
  }

  CvTempStateRoot root_;
};

// Within one process the client is the calling thread's own identity.
TEST_F(CallSecurityTest, TheClientIsTheCallingThreadsIdentity) {
  HANDLE alice = nullptr;
  ASSERT_TRUE(CvCreateTokenForUid(1001, LOGON32_LOGON_INTERACTIVE, &alice));
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
  EXPECT_EQ(Client(), "TESTBOX\\alice");
  EXPECT_EQ(CoImpersonateClient(), S_OK);  // stays alice
  EXPECT_EQ(Client(), "TESTBOX\\alice");
  EXPECT_EQ(CoRevertToSelf(), S_OK);
  EXPECT_FALSE(Impersonating());
  CloseHandle(alice);

  EXPECT_EQ(CoImpersonateClient(), S_OK);  // the process's identity, now as an impersonation
  EXPECT_TRUE(Impersonating());
  EXPECT_EQ(CoRevertToSelf(), S_OK);
  EXPECT_FALSE(Impersonating());
  EXPECT_EQ(CoRevertToSelf(), S_OK);
}

// An object whose one member answers the client's "DOMAIN\\user" as CoImpersonateClient makes the thread see it.
class ClientProbe : public CvObjectRoot, public IDispatch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<ClientProbe, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (HRESULT hr = CoImpersonateClient(); FAILED(hr)) return hr;
    char16_t name[256];
    ULONG size = 256;
    const BOOL named = GetUserNameExW(NameSamCompatible, name, &size);
    CoRevertToSelf();
    if (!named) return E_FAIL;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(name);
    return S_OK;
  }
};

std::string NameOf(VARIANT& v) {
  const std::string name = v.vt == VT_BSTR ? WideToUtf8(v.bstrVal) : std::string();
  VariantClear(&v);
  return name;
}

// Across apartments the client is the caller's identity when it called, whatever the serving thread impersonated.
TEST_F(CallSecurityTest, InACallFromAnotherApartmentTheClientReplacesTheServersImpersonation) {
  char16_t own[256];
  ULONG size = 256;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, own, &size));
  const std::string process = WideToUtf8(own);
  struct Case {
    const char* what;
    DWORD caller;  // 0: the caller does not impersonate
    DWORD server;  // 0: the serving thread does not impersonate
    std::string client;
  };
  const Case cases[] = {
      {"an impersonating caller, a server impersonating another", 1001, 1002, "TESTBOX\\alice"},
      {"a caller as the process, a server impersonating another", 0, 1002, process},
      {"an impersonating caller, a server as the process", 1001, 0, "TESTBOX\\alice"},
  };
  ApartmentThread server, client;
  ComPtr<IDispatch> object = server.Run([] {
    ComPtr<IDispatch> made;
    CvCreator<ClientProbe>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made));
    return made;
  });
  ComPtr<IDispatch> proxy = HandOver(server, client, object.Get(), IID_IDispatch);
  auto impersonate = [](DWORD uid) {
    HANDLE token = nullptr;
    if (uid == 0) return RevertToSelf() != FALSE;
    const bool done = CvCreateTokenForUid(uid, LOGON32_LOGON_INTERACTIVE, &token) && ImpersonateLoggedOnUser(token);
    if (token) CloseHandle(token);
    return done;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server.Run([&] { return impersonate(c.server); }));
    VARIANT answer{};
    const HRESULT hr = client.Run([&] {
      EXPECT_TRUE(impersonate(c.caller));
      const HRESULT called = Call(proxy.Get(), 1, &answer);
      RevertToSelf();
      return called;
    });
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(c.client, NameOf(answer));
  }
  server.Run([] { RevertToSelf(); });
  client.Run([&] { proxy.Reset(); });
  server.Run([&] { object.Reset(); });
}

// A stand-in for the remote layer: the thread that sets tServingAlice runs a call from another process's alice.
thread_local bool tServingAlice = false;
bool AliceWhileServing(CvCallerIdentity* out) {
  if (!tServingAlice) return false;
  *out = CvCallerIdentity{};
  out->uid = out->gid = 1001;
  return true;
}

// A call from another process that an object passes on to another apartment (impersonating no one) serves that
// process's caller there as well, not the process's own identity.
TEST_F(CallSecurityTest, ACallPassedOnToAnotherApartmentServesTheOtherProcesssCaller) {
  static const CvRemoteHooks hooks{nullptr, nullptr, &AliceWhileServing, nullptr, nullptr};
  CvSetRemoteHooks(&hooks);
  char16_t own[256];
  ULONG size = 256;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, own, &size));
  ApartmentThread server, client;
  ComPtr<IDispatch> object = server.Run([] {
    ComPtr<IDispatch> made;
    CvCreator<ClientProbe>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made));
    return made;
  });
  ComPtr<IDispatch> proxy = HandOver(server, client, object.Get(), IID_IDispatch);
  for (const bool serving : {true, false}) {
    SCOPED_TRACE(serving ? "serving another process's alice" : "serving no other process");
    VARIANT answer{};
    const HRESULT hr = client.Run([&] {
      tServingAlice = serving;
      const HRESULT called = Call(proxy.Get(), 1, &answer);
      tServingAlice = false;
      return called;
    });
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(serving ? "TESTBOX\\alice" : WideToUtf8(own), NameOf(answer));
  }
  client.Run([&] { proxy.Reset(); });
  server.Run([&] { object.Reset(); });
  CvSetRemoteHooks(nullptr);
}

TEST_F(CallSecurityTest, ProcessSecurityIsAcceptedOnce) {
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                 nullptr, EOAC_NONE, nullptr),
            S_OK);
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                 nullptr, EOAC_NONE, nullptr),
            RPC_E_TOO_LATE);
}

}  // namespace
