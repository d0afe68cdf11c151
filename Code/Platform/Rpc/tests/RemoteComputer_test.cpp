// Another computer with real processes: a second state root (its own registry, accounts and certificate) whose
// sample server listens with TLS on a loopback address, reached by name through this computer's table of
// computers. A login with the right password reaches its class objects and calls back into the client; every
// refused login gets E_ACCESSDENIED and nothing; a certificate that is not the one trusted for the name ends
// the connection before any login, and an address nobody listens on is unavailable.
#include "SampleSink.h"
#include "ServerCertificate.h"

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
#include <random>
#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char16_t kServerName[] = u"VaultB";
constexpr char kPassword[] = "wonder land";

void SetMachineString(const std::u16string& subKey, const char16_t* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const std::u16string text = Utf8ToWide(value);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
}

// An account-file password hash (PBKDF2-HMAC-SHA-256, as the security area's account file keeps them).
std::string PasswordHash(const std::string& password) {
  unsigned char salt[16], hash[32];
  RAND_bytes(salt, sizeof salt);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, 1000, EVP_sha256(),
                    sizeof hash, hash);
  auto hex = [](const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
    return out;
  };
  return "pbkdf2-sha256$1000$" + hex(salt, sizeof salt) + "$" + hex(hash, sizeof hash);
}

HRESULT Call(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result) {
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

struct Identity {
  std::u16string user, domain, password;
  COAUTHIDENTITY data{};
  COAUTHINFO info{};
  Identity(std::u16string u, std::u16string d, std::u16string p)
      : user(std::move(u)), domain(std::move(d)), password(std::move(p)) {
    data.User = reinterpret_cast<USHORT*>(user.data());
    data.UserLength = static_cast<ULONG>(user.size());
    data.Domain = reinterpret_cast<USHORT*>(domain.data());
    data.DomainLength = static_cast<ULONG>(domain.size());
    data.Password = reinterpret_cast<USHORT*>(password.data());
    data.PasswordLength = static_cast<ULONG>(password.size());
    data.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    info.pAuthIdentityData = &data;
  }
};

class RemoteComputerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    StartOtherComputer();
    ASSERT_EQ(0, setenv("CORVANA_ROOT", client_.path().c_str(), 1));
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                     "ClientA");
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\" + std::u16string(kServerName);
    SetMachineString(entry, u"Endpoint", address_);
    SetMachineString(entry, u"Certificate", server_.path() + "/rpc/server.crt");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }

  void TearDown() override {
    CoUninitialize();
    if (serverPid_ > 0) {
      kill(serverPid_, SIGKILL);
      waitpid(serverPid_, nullptr, 0);
    }
  }

  // The other computer: its registry and accounts are written while CORVANA_ROOT names its root, and its
  // server inherits that root.
  void StartOtherComputer() {
    ASSERT_EQ(0, setenv("CORVANA_ROOT", server_.path().c_str(), 1));
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", "VaultB");
    SetMachineString(u"SOFTWARE\\Corvana\\Rpc", u"Listen", "127.0.0.2:0");
    std::ofstream(server_.path() + "/accounts") << "user:alice:1001:1001:Alice:" << PasswordHash(kPassword)
                                                << "\nuser:carol:1003:100:Carol:!" << PasswordHash(kPassword)
                                                << "\ngroup:alice:1001:\ngroup:users:100:alice,carol\n";
    serverPid_ = fork();
    if (serverPid_ == 0) {
      execl(CV_RPC_SAMPLE_SERVER, CV_RPC_SAMPLE_SERVER, "-Embedding", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(serverPid_, 0);
    const std::string endpointFile = server_.path() + "/run/com/remote.endpoint";
    for (int i = 0; i < 3000 && address_.empty(); ++i) {  // a generous bound for a slow machine, not a measure
      std::ifstream(endpointFile) >> address_;
      if (address_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(address_.empty()) << "the other computer did not start listening";
  }

  HRESULT Activate(const char16_t* computer, Identity* identity, ComPtr<IDispatch>& object) {
    std::u16string name = computer;
    COSERVERINFO server{0, name.data(), identity ? &identity->info : nullptr, 0};
    MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
    const HRESULT hr = CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
    object.Attach(static_cast<IDispatch*>(query.pItf));
    return hr;
  }

  CvTempStateRoot client_;
  CvTempStateRoot server_;
  pid_t serverPid_ = -1;
  std::string address_;
};

TEST_F(RemoteComputerTest, LoginReachesTheComputersObjectsAndCallsComeBack) {
  Identity alice(u"alice", u"VaultB", u"wonder land");
  ComPtr<IDispatch> object;
  ASSERT_EQ(S_OK, Activate(u"\\\\VAULTB", &alice, object));
  ASSERT_TRUE(object);
  VARIANT result;
  // The server sees the logged-on account of its own computer, from no process of its own.
  ASSERT_EQ(S_OK, Call(object.Get(), kCallerUid, {}, &result));
  EXPECT_EQ(1001, result.lVal);
  ASSERT_EQ(S_OK, Call(object.Get(), kCallerPid, {}, &result));
  EXPECT_EQ(-1, result.lVal);
  // Impersonating the client gives that account's token as a NETWORK logon.
  ASSERT_EQ(S_OK, Call(object.Get(), kClientName, {}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"VAULTB\\alice network", std::u16string(result.bstrVal));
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
    Identity identity(c.user, c.domain, c.password);
    ComPtr<IDispatch> object;
    EXPECT_EQ(E_ACCESSDENIED, Activate(kServerName, &identity, object));
    EXPECT_FALSE(object);
  }
  ComPtr<IDispatch> object;
  EXPECT_EQ(E_ACCESSDENIED, Activate(kServerName, nullptr, object));  // no identity at all
  // The refusals left the computer serving the right login.
  Identity alice(u"alice", u"", u"wonder land");
  EXPECT_EQ(S_OK, Activate(kServerName, &alice, object));
  EXPECT_TRUE(object);
}

TEST_F(RemoteComputerTest, UntrustedOrUnreachableComputersAreUnavailable) {
  // Another certificate: this computer's own (made in the client's state root).
  std::string otherCertificate, otherKey;
  ASSERT_TRUE(ServerCertificate::Load(&otherCertificate, &otherKey));
  const std::string serverCertificate = server_.path() + "/rpc/server.crt";
  struct Case {
    const char16_t* name;
    std::string endpoint;
    std::string certificate;
  };
  const Case cases[] = {
      {u"PinnedElsewhere", address_, ServerCertificate::MadeCertificatePath()},  // not the server's certificate
      {u"OtherName", address_, serverCertificate},                              // the server's, for another name
      {u"NoFile", address_, server_.path() + "/rpc/missing.crt"},
      {u"VaultB", "127.0.0.3:1", serverCertificate},                            // nobody listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\" + std::u16string(c.name);
    SetMachineString(entry, u"Endpoint", c.endpoint);
    SetMachineString(entry, u"Certificate", c.certificate);
    Identity alice(u"alice", u"", u"wonder land");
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
  Identity alice(u"alice", u"", u"wonder land");
  ComPtr<IDispatch> object;
  EXPECT_EQ(S_OK, Activate(kServerName, &alice, object));
  EXPECT_TRUE(object);
  EXPECT_EQ(0, waitpid(serverPid_, nullptr, WNOHANG));  // still running
}

TEST_F(RemoteComputerTest, AnotherComputerNeedsTheRemoteServerContext) {
  Identity alice(u"alice", u"", u"wonder land");
  std::u16string name = kServerName;
  COSERVERINFO server{0, name.data(), &alice.info, 0};
  MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
            CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, &server, 1, &query));
  EXPECT_EQ(nullptr, query.pItf);
}

}  // namespace
