// Another computer with real processes: a second state root (its own registry, accounts and certificate) whose
// sample server listens with TLS on a loopback address, reached by name through this computer's table of
// computers. A login with the right password reaches its class objects and calls back into the client; every
// refused login gets E_ACCESSDENIED and nothing; a certificate that is not the one trusted for the name ends
// the connection before any login, and an address nobody listens on is unavailable.
#include "ClientCertificate.h"
#include "OtherComputer.h"
#include "OwnCertificate.h"
#include "RemoteWire.capnp.h"
#include "SampleSink.h"
#include "ServerCertificate.h"
#include "StoredCredentials.h"

#include <Rpc/Rpc.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using sample::AuthIdentity;
using sample::kOtherName;

HRESULT Call(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result) {
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

HRESULT ActivateOn(const char16_t* computer, AuthIdentity* identity, ComPtr<IDispatch>& object) {
  std::u16string name = computer;
  COSERVERINFO server{0, name.data(), identity ? &identity->info : nullptr, 0};
  MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
  const HRESULT hr = CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
  object.Attach(static_cast<IDispatch*>(query.pItf));
  return hr;
}

class RemoteComputerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(other_.ok()) << "the other computer did not start listening";
    address_ = other_.address();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }

  void TearDown() override { CoUninitialize(); }

  HRESULT Activate(const char16_t* computer, AuthIdentity* identity, ComPtr<IDispatch>& object) {
    return ActivateOn(computer, identity, object);
  }

  CvTempStateRoot client_;
  sample::OtherComputer other_;
  std::string address_;
};

TEST_F(RemoteComputerTest, LoginReachesTheComputersObjectsAndCallsComeBack) {
  AuthIdentity alice(u"alice", u"VaultB", u"wonder land");
  ComPtr<IDispatch> object;
  ASSERT_EQ(S_OK, Activate(u"\\\\VAULTB", &alice, object));
  ASSERT_TRUE(object);
  VARIANT result;
  // The server sees the logged-on account of its own computer, from no process of its own.
  ASSERT_EQ(S_OK, Call(object.Get(), kCallerUid, {}, &result));
  EXPECT_EQ(static_cast<LONG>(CvTestAccountId(0)), result.lVal);  // alice
  ASSERT_EQ(S_OK, Call(object.Get(), kCallerPid, {}, &result));
  EXPECT_EQ(-1, result.lVal);
  // Impersonating the client gives that account's token as a NETWORK logon.
  ASSERT_EQ(S_OK, Call(object.Get(), kClientName, {}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"VAULTB\\alice network", std::u16string(result.bstrVal));
  VariantClear(&result);
  // The client blanket names the same account, not the server's own.
  ASSERT_EQ(S_OK, Call(object.Get(), kClientBlanket, {}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"VAULTB\\alice", std::u16string(result.bstrVal));
  VariantClear(&result);
  // An interface pointer of the client travels over the same connection and is called back.
  ComPtr<SampleSink> sink;
  sink.Attach(new SampleSink);
  sink->AddRef();
  BStr text(u"ping");
  VARIANT args[2];
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = sink.Get();
  args[1].vt = VT_BSTR;
  args[1].bstrVal = text.Get();
  ASSERT_EQ(S_OK, Call(object.Get(), kCallBack, {args[0], args[1]}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"sink:ping", std::u16string(result.bstrVal));
  VariantClear(&result);
  EXPECT_EQ(1, sink->calls.load());
}

TEST_F(RemoteComputerTest, RefusedLoginsGetAccessDeniedAndNothingElse) {
  struct Case {
    const char16_t* user;
    const char16_t* domain;
    const char16_t* password;
  };
  const Case cases[] = {
      {u"alice", u"VaultB", u"wonder lan"},   // wrong password
      {u"alice", u"VaultB", u""},             // none
      {u"mallory", u"VaultB", u"wonder land"},  // no such account
      {u"carol", u"VaultB", u"wonder land"},  // a locked account
      {u"alice", u"ClientA", u"wonder land"},  // an account of another computer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(std::u16string(c.user) + u"/" + c.domain + u"/" + c.password));
    AuthIdentity identity(c.user, c.domain, c.password);
    ComPtr<IDispatch> object;
    EXPECT_EQ(E_ACCESSDENIED, Activate(kOtherName, &identity, object));
    EXPECT_FALSE(object);
  }
  ComPtr<IDispatch> object;
  EXPECT_EQ(E_ACCESSDENIED, Activate(kOtherName, nullptr, object));  // no identity at all
  // The refusals left the computer serving the right login.
  AuthIdentity alice(u"alice", u"", u"wonder land");
  EXPECT_EQ(S_OK, Activate(kOtherName, &alice, object));
  EXPECT_TRUE(object);
  // Without an identity, the credentials the user stored for the computer log on (the first object keeps the
  // server running).
  ASSERT_TRUE(StoredCredentials::Write(kOtherName, StoredCredentials{u"alice", u"VaultB", u"wonder land"}));
  ComPtr<IDispatch> second;
  EXPECT_EQ(S_OK, Activate(kOtherName, nullptr, second));
  EXPECT_TRUE(second);
}

// The groups of the client's token as the server's impersonation sees them (-1 when the call fails).
LONG ClientGroupCount(IDispatch* object) {
  VARIANT keep, value;
  keep.vt = VT_BOOL;
  keep.boolVal = VARIANT_FALSE;
  if (FAILED(Call(object, kClientGroups, {keep}, &value)) || value.vt != VT_I4) return -1;
  return value.lVal;
}

// A logged-on account changed on the other computer while its connection stays open is seen at that connection's
// next call: dave, taken out of sudo, has neither that group nor the administrators' any more; alice, locked, is
// refused, and so is her next login. Accounts left alone keep what they had.
TEST_F(RemoteComputerTest, AnAccountChangedWhileLoggedOnIsSeenAtItsNextCall) {
  AuthIdentity dave(u"dave", u"VaultB", u"wonder land"), alice(u"alice", u"VaultB", u"wonder land");
  ComPtr<IDispatch> daves, alices;
  ASSERT_EQ(S_OK, Activate(kOtherName, &dave, daves));
  ASSERT_EQ(S_OK, Activate(kOtherName, &alice, alices));
  const LONG daveBefore = ClientGroupCount(daves.Get());
  const LONG aliceBefore = ClientGroupCount(alices.Get());
  ASSERT_GT(daveBefore, 2);
  ASSERT_GT(aliceBefore, 0);
  ASSERT_TRUE(other_.ReplaceAccounts(sample::OtherComputer::Accounts()));  // the same accounts, a new file
  EXPECT_EQ(daveBefore, ClientGroupCount(daves.Get()));
  EXPECT_EQ(aliceBefore, ClientGroupCount(alices.Get()));

  std::string changed = sample::OtherComputer::Accounts();
  changed.replace(changed.find("group:sudo:27:dave"), 18, "group:sudo:27:");
  changed.replace(changed.find(":Alice:"), 7, ":Alice:!");
  ASSERT_TRUE(other_.ReplaceAccounts(changed));
  EXPECT_EQ(daveBefore - 2, ClientGroupCount(daves.Get()));
  VARIANT result;
  EXPECT_EQ(E_ACCESSDENIED, Call(alices.Get(), kCallerUid, {}, &result));
  ComPtr<IDispatch> again;
  EXPECT_EQ(E_ACCESSDENIED, Activate(kOtherName, &alice, again));
  EXPECT_FALSE(again);
}

TEST_F(RemoteComputerTest, UntrustedOrUnreachableComputersAreUnavailable) {
  // Another certificate: this computer's own (made in the client's state root).
  std::string otherCertificate, otherKey;
  ASSERT_TRUE(ServerCertificate::Load(&otherCertificate, &otherKey));
  const std::string serverCertificate = other_.certificate();
  struct Case {
    const char16_t* name;
    std::string endpoint;
    std::string certificate;
  };
  const Case cases[] = {
      {u"PinnedElsewhere", address_, ServerCertificate::MadeCertificatePath()},  // not the server's certificate
      {u"OtherName", address_, serverCertificate},                              // the server's, for another name
      {u"NoFile", address_, other_.root() + "/rpc/missing.crt"},
      {u"VaultB", "127.0.0.3:1", serverCertificate},                            // nobody listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\" + std::u16string(c.name);
    ASSERT_TRUE(CvSetMachineString(entry, u"Endpoint", c.endpoint));
    ASSERT_TRUE(CvSetMachineString(entry, u"Certificate", c.certificate));
    AuthIdentity alice(u"alice", u"", u"wonder land");
    ComPtr<IDispatch> object;
    EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), Activate(c.name, &alice, object));
    EXPECT_FALSE(object);
  }
}

// Connects to the listening address and sends bytes that are no TLS handshake (seeded), then hangs up.
void SendDamage(const std::string& address, unsigned seed) {
  const auto colon = address.rfind(':');
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  ASSERT_EQ(1, inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer));
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(1 + random() % 4096);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  if (seed % 2) bytes[0] = 0x16;  // half of them start like a handshake record
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
}

TEST_F(RemoteComputerTest, DamagedHandshakesEndOnlyTheirConnections) {
  for (unsigned seed = 1; seed <= 20; ++seed) SendDamage(address_, seed);
  AuthIdentity alice(u"alice", u"", u"wonder land");
  ComPtr<IDispatch> object;
  EXPECT_EQ(S_OK, Activate(kOtherName, &alice, object));
  EXPECT_TRUE(object);
  EXPECT_EQ(0, waitpid(other_.pid(), nullptr, WNOHANG));  // still running
}

TEST(RemoteComputerOverUnixSocket, TheSameLoginGuardsAComputerOfThisMachine) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot client;
  sample::OtherComputer other(/*overUnixSocket=*/true);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ('/', other.address().front());
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  {
    AuthIdentity wrong(u"alice", u"", u"wonder lan");
    ComPtr<IDispatch> object;
    EXPECT_EQ(E_ACCESSDENIED, ActivateOn(kOtherName, &wrong, object));
    EXPECT_FALSE(object);
    AuthIdentity alice(u"alice", u"", u"wonder land");
    ASSERT_EQ(S_OK, ActivateOn(kOtherName, &alice, object));
    VARIANT result;
    ASSERT_EQ(S_OK, Call(object.Get(), kCallerUid, {}, &result));
    EXPECT_EQ(static_cast<LONG>(CvTestAccountId(0)), result.lVal);  // alice
  }
  CoUninitialize();
}

// Without an identity, a certificate of this computer that the other maps to a usable account logs on as that
// account; one mapped to nothing, or to a locked account, gets E_ACCESSDENIED.
TEST_F(RemoteComputerTest, ACertificateMappedToAnAccountLogsOnAsIt) {
  sample::OwnCertificate own;
  ASSERT_TRUE(own.Make(client_.path()));
  ComPtr<IDispatch> object;
  EXPECT_EQ(E_ACCESSDENIED, Activate(kOtherName, nullptr, object));
  ASSERT_TRUE(other_.SetString(own.MapKey(), u"Account", "carol"));
  EXPECT_EQ(E_ACCESSDENIED, Activate(kOtherName, nullptr, object));
  EXPECT_FALSE(object);
  ASSERT_TRUE(other_.SetString(own.MapKey(), u"Account", "alice"));
  ASSERT_EQ(S_OK, Activate(kOtherName, nullptr, object));
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kClientName, {}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"VAULTB\\alice network", std::u16string(result.bstrVal));
  VariantClear(&result);
  // A caller's own identity still logs on with its password.
  AuthIdentity dave(u"dave", u"", u"wonder land");
  ComPtr<IDispatch> second;
  ASSERT_EQ(S_OK, Activate(kOtherName, &dave, second));
  ASSERT_EQ(S_OK, Call(second.Get(), kCallerUid, {}, &result));
  EXPECT_EQ(static_cast<LONG>(CvTestAccountId(3)), result.lVal);  // dave
}

// The certificate login answers one fresh challenge of its connection, once, with the mapped certificate's own
// key over that challenge; anything else is refused (a plain Cap'n Proto peer speaking the login).
TEST(RemoteComputerOverUnixSocket, CertificateLoginsAnswerOneChallengeOnce) {
  CvTempStateRoot client;
  sample::OtherComputer other(/*overUnixSocket=*/true);
  ASSERT_TRUE(other.ok());
  sample::OwnCertificate own, stranger, expired;
  ASSERT_TRUE(own.Make(client.path()));
  ASSERT_TRUE(stranger.Make(client.path()));
  ASSERT_TRUE(expired.Make(client.path(), -60));
  ASSERT_TRUE(other.SetString(own.MapKey(), u"Account", "alice"));
  ASSERT_TRUE(other.SetString(expired.MapKey(), u"Account", "alice"));

  capnp::EzRpcClient peer(kj::str("unix:", other.address().c_str()));
  auto& scope = peer.getWaitScope();
  auto login = peer.getMain<cvwire::Login>();
  auto challenge = [&] {
    auto bytes = login.challengeRequest().send().wait(scope).getChallenge();
    return std::string(reinterpret_cast<const char*>(bytes.begin()), bytes.size());
  };
  auto sign = [](const sample::OwnCertificate& c, const std::string& text) {
    std::string der, signature;
    ClientCertificate::Sign(c.pem, c.key, text, &der, &signature);
    return signature;
  };
  auto logon = [&](const std::string& der, const std::string& signature) {
    auto request = login.logonWithCertificateRequest();
    request.setCertificate(kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(der.data()), der.size()));
    request.setSignature(
        kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(signature.data()), signature.size()));
    return static_cast<HRESULT>(request.send().wait(scope).getHr());
  };
  struct Case {
    const char* what;
    std::function<HRESULT()> attempt;
  };
  const std::string other_challenge(ClientCertificate::kChallengeSize, 'x');
  const Case cases[] = {
      {"no challenge asked", [&] { return logon(own.der, sign(own, other_challenge)); }},
      {"a signature over another challenge", [&] { challenge(); return logon(own.der, sign(own, other_challenge)); }},
      {"a signature by another key", [&] { return logon(own.der, sign(stranger, challenge())); }},
      {"a certificate mapped to nothing", [&] { return logon(stranger.der, sign(stranger, challenge())); }},
      {"an expired certificate", [&] { return logon(expired.der, sign(expired, challenge())); }},
      {"a certificate cut short", [&] { return logon(own.der.substr(0, own.der.size() / 2), sign(own, challenge())); }},
      {"a certificate with bytes after it", [&] { return logon(own.der + "x", sign(own, challenge())); }},
      {"no signature", [&] { challenge(); return logon(own.der, ""); }},
      {"random bytes", [&] { challenge(); return logon(std::string(200, '\x30'), std::string(72, '\x01')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(E_ACCESSDENIED, c.attempt());
  }
  // The right answer logs on, once.
  const std::string signature = sign(own, challenge());
  EXPECT_EQ(S_OK, logon(own.der, signature));
  EXPECT_EQ(E_ACCESSDENIED, logon(own.der, signature));
  EXPECT_EQ(0, waitpid(other.pid(), nullptr, WNOHANG));  // still running
}

TEST_F(RemoteComputerTest, AnotherComputerNeedsTheRemoteServerContext) {
  AuthIdentity alice(u"alice", u"", u"wonder land");
  std::u16string name = kOtherName;
  COSERVERINFO server{0, name.data(), &alice.info, 0};
  MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
            CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, &server, 1, &query));
  EXPECT_EQ(nullptr, query.pItf);
}

}  // namespace
