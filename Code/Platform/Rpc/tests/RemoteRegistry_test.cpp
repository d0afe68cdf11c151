// Another computer's registry over its login: only an administrator of that computer who logs on gets it;
// reads and writes reach that computer's registry, not this one's; damaged key names and roots other than
// HKEY_LOCAL_MACHINE and HKEY_USERS are answered with a status and leave the server serving. A plain Cap'n Proto
// peer talks to the other computer's Unix socket first; then RegConnectRegistryW does, with the credentials
// the user stored for that computer or this computer's certificate that the other maps to an account.
#include "OtherComputer.h"
#include "OwnCertificate.h"
#include "StoredCredentials.h"
#include "RemoteWire.capnp.h"
#include "WireText.h"

#include <Base/StateRoot.h>
#include <Rpc/Rpc.h>
#include <Registry/Registry.h>
#include <TestSupport/TestComputer.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

kj::Array<kj::byte> Text(const std::u16string& text) { return WireTextBytes(text); }

// The wire's UTF-16 bytes as they are (a value's data keeps its terminating NUL).
std::u16string FromWire(capnp::Data::Reader data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

constexpr uint32_t kMachine = 0x80000002;
constexpr char16_t kPassword[] = u"wonder land";

class RemoteRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(other_.ok()) << "the other computer did not start listening";
    client_ = std::make_unique<capnp::EzRpcClient>(kj::str("unix:", other_.address().c_str()));
  }

  // The login's answer for user with password.
  capnp::Response<cvwire::Login::OpenRegistryResults> Open(const std::u16string& user, kj::Array<kj::byte> password) {
    auto request = client_->getMain<cvwire::Login>().openRegistryRequest();
    request.setUser(Text(user));
    request.setDomain(Text(u"VaultB"));
    request.setPassword(kj::mv(password));
    return request.send().wait(client_->getWaitScope());
  }

  cvwire::RemoteRegistry::Client Registry() {
    auto opened = Open(u"dave", Text(kPassword));
    EXPECT_EQ(S_OK, opened.getHr());
    return opened.getRegistry();
  }

  kj::WaitScope& Scope() { return client_->getWaitScope(); }

  CvTempStateRoot root_;
  sample::OtherComputer other_{true};
  std::unique_ptr<capnp::EzRpcClient> client_;
};

TEST_F(RemoteRegistryTest, OnlyAnAdministratorWhoLogsOnGetsTheRegistry) {
  struct Case {
    const char* what;
    std::u16string user;
    kj::Array<kj::byte> (*password)();
  };
  const Case cases[] = {
      {"an account that is not an administrator", u"alice", [] { return Text(kPassword); }},
      {"a wrong password", u"dave", [] { return Text(u"wonder"); }},
      {"an unknown account", u"nobody", [] { return Text(kPassword); }},
      {"a password cut in the middle of a character", u"dave", [] { return kj::heapArray<kj::byte>(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = Open(c.user, c.password());
    EXPECT_EQ(E_ACCESSDENIED, opened.getHr());
    auto registry = opened.getRegistry();
    EXPECT_ANY_THROW(registry.openKeyRequest().send().wait(Scope()));
  }
}

// The registry an administrator opened answers his next call only while he still is one: taken out of sudo,
// locked or removed on the other computer, he is refused at once; put back, he is served again.
TEST_F(RemoteRegistryTest, AnAdministratorWhoIsNoLongerOneIsRefusedAtHisNextCall) {
  auto registry = Registry();
  auto open = [&] {
    auto request = registry.openKeyRequest();
    request.setRoot(kMachine);
    request.setPath(Text(u"SOFTWARE"));
    return request.send().wait(Scope()).getStatus();
  };
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), open());
  const std::string accounts = sample::OtherComputer::Accounts();
  auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = accounts;
    return text.replace(text.find(from), from.size(), to);
  };
  const size_t daveAt = accounts.find("user:dave:");
  const std::string daveLine = accounts.substr(daveAt, accounts.find('\n', daveAt) + 1 - daveAt);
  struct Case {
    const char* what;
    std::string accounts;
    LSTATUS status;
  };
  const Case cases[] = {
      {"taken out of sudo", changed("group:sudo:27:dave", "group:sudo:27:"), ERROR_ACCESS_DENIED},
      {"back in sudo", accounts, ERROR_SUCCESS},
      {"locked", changed(":Dave:", ":Dave:!"), ERROR_ACCESS_DENIED},
      {"removed", changed(daveLine, ""), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(other_.ReplaceAccounts(c.accounts));
    EXPECT_EQ(static_cast<uint32_t>(c.status), open());
  }
}

TEST_F(RemoteRegistryTest, ReadsAndWritesReachTheOtherComputer) {
  auto registry = Registry();
  auto create = registry.openKeyRequest();
  create.setRoot(kMachine);
  create.setPath(Text(u"SOFTWARE\\Remote\\Test"));
  create.setCreate(true);
  auto created = create.send().wait(Scope());
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), created.getStatus());
  EXPECT_EQ(static_cast<uint32_t>(REG_CREATED_NEW_KEY), created.getDisposition());

  const std::u16string hello = u"hello";
  auto set = registry.setValueRequest();
  set.setRoot(kMachine);
  set.setPath(Text(u"SOFTWARE\\Remote\\Test"));
  set.setName(Text(u"Greeting"));
  set.setType(REG_SZ);
  set.setData(Text(hello + u'\0'));
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), set.send().wait(Scope()).getStatus());

  auto query = [&](const std::u16string& name) {
    auto request = registry.queryValueRequest();
    request.setRoot(kMachine);
    request.setPath(Text(u"SOFTWARE\\Remote\\Test"));
    request.setName(Text(name));
    return request.send().wait(Scope());
  };
  auto value = query(u"Greeting");
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), value.getStatus());
  EXPECT_EQ(static_cast<uint32_t>(REG_SZ), value.getType());
  EXPECT_EQ(hello + u'\0', FromWire(value.getData()));

  auto subKey = [&](uint32_t index) {
    auto request = registry.enumKeyRequest();
    request.setRoot(kMachine);
    request.setPath(Text(u"SOFTWARE\\Remote"));
    request.setIndex(index);
    return request.send().wait(Scope());
  };
  auto first = subKey(0);
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), first.getStatus());
  EXPECT_EQ(u"Test", FromWire(first.getName()));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_NO_MORE_ITEMS), subKey(1).getStatus());

  auto values = registry.enumValueRequest();
  values.setRoot(kMachine);
  values.setPath(Text(u"SOFTWARE\\Remote\\Test"));
  values.setIndex(0);
  auto listed = values.send().wait(Scope());
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), listed.getStatus());
  EXPECT_EQ(u"Greeting", FromWire(listed.getName()));
  EXPECT_EQ(hello + u'\0', FromWire(listed.getData()));

  // This computer's registry has none of it.
  HKEY local = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Remote", 0, KEY_READ, &local));

  auto remove = registry.deleteValueRequest();
  remove.setRoot(kMachine);
  remove.setPath(Text(u"SOFTWARE\\Remote\\Test"));
  remove.setName(Text(u"Greeting"));
  ASSERT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), remove.send().wait(Scope()).getStatus());
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), query(u"Greeting").getStatus());
}

TEST_F(RemoteRegistryTest, DamagedNamesAndOtherRootsAreAnsweredWithAStatus) {
  auto registry = Registry();
  struct Case {
    const char* what;
    uint32_t root;
    kj::Array<kj::byte> (*path)();
    bool create;
    uint32_t expected;
  };
  const Case cases[] = {
      {"the current user's root", 0x80000001, [] { return Text(u"Software"); }, true, ERROR_INVALID_HANDLE},
      {"no root at all", 7, [] { return Text(u"Software"); }, false, ERROR_INVALID_HANDLE},
      {"a path cut in the middle of a character", kMachine, [] { return kj::heapArray<kj::byte>(5); }, true,
       ERROR_INVALID_PARAMETER},
      {"a path with a NUL inside", kMachine, [] { return Text(std::u16string(u"SOFTWARE\0X", 10)); }, true,
       ERROR_INVALID_PARAMETER},
      {"a key that does not exist", kMachine, [] { return Text(u"SOFTWARE\\Nowhere"); }, false,
       ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = registry.openKeyRequest();
    request.setRoot(c.root);
    request.setPath(c.path());
    request.setCreate(c.create);
    EXPECT_EQ(c.expected, request.send().wait(Scope()).getStatus());
  }
  auto query = registry.queryValueRequest();
  query.setRoot(kMachine);
  query.setPath(Text(u"SOFTWARE"));
  query.setName(kj::heapArray<kj::byte>(1));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_PARAMETER), query.send().wait(Scope()).getStatus());
  // Still serving.
  auto open = registry.openKeyRequest();
  open.setRoot(kMachine);
  open.setPath(Text(u"SOFTWARE"));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_SUCCESS), open.send().wait(Scope()).getStatus());
}

class ConnectRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(other_.ok()) << "the other computer did not start listening";
  }
  void Store(const std::u16string& user, const std::u16string& password) {
    ASSERT_TRUE(StoredCredentials::Write(u"VaultB", StoredCredentials{user, u"VaultB", password}));
  }

  CvTempStateRoot root_;
  sample::OtherComputer other_{true};
};

TEST_F(ConnectRegistryTest, KeysOfTheOtherComputerAreReadAndWritten) {
  Store(u"dave", kPassword);
  HKEY remote = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegConnectRegistryW(u"\\\\VaultB", HKEY_LOCAL_MACHINE, &remote));
  HKEY shared = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(remote, u"SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &shared, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  const DWORD seven = 7;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(shared, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4));

  // The size alone, a buffer too small, then the value.
  DWORD type = 0, size = 0, value = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(shared, u"Count", nullptr, &type, nullptr, &size));
  EXPECT_EQ(4u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  size = 2;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(shared, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(4u, size);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(shared, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(7u, value);

  char16_t name[64];
  DWORD length = 64;
  size = sizeof value;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(shared, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(u"Count", std::u16string(name, length));
  HKEY software = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(remote, u"SOFTWARE", 0, KEY_READ, &software));
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    length = 64;
    const LSTATUS status = RegEnumKeyExW(software, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    found = std::u16string(name, length) == u"Shared";
  }
  EXPECT_TRUE(found);
  length = 2;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr));

  // Not this computer's.
  HKEY local = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &local));
  HKEY missing = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(remote, u"SOFTWARE\\Nowhere", 0, KEY_READ, &missing));

  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(shared, u"Count"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(shared, u"Count", nullptr, &type, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(software));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(shared));
  // Keys are deleted there too; one with subkeys stays.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(remote, u"SOFTWARE"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(remote, u"SOFTWARE\\Shared"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(remote, u"SOFTWARE\\Shared", 0, KEY_READ, &missing));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(remote, u"SOFTWARE\\Shared"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(remote));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(remote));
}

TEST_F(ConnectRegistryTest, RefusedOrUnreachableComputersGiveNoKey) {
  ASSERT_TRUE(CvSetMachineString(u"SOFTWARE\\Corvana\\Computers\\Ghost", u"Endpoint",
                                       other_.root() + "/nobody.sock"));
  struct Case {
    const char* what;
    const char16_t* computer;
    const char16_t* user;  // stored for the computer; null: none stored
    const char16_t* password;
    LSTATUS expected;
  };
  const Case cases[] = {
      {"no credentials stored", u"VaultB", nullptr, nullptr, ERROR_ACCESS_DENIED},
      {"an account that is not an administrator there", u"VaultB", u"alice", kPassword, ERROR_ACCESS_DENIED},
      {"a wrong password", u"VaultB", u"dave", u"wonder", ERROR_ACCESS_DENIED},
      {"a computer nobody listens for", u"Ghost", u"dave", kPassword, ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.user) {
      ASSERT_TRUE(StoredCredentials::Write(c.computer, StoredCredentials{c.user, u"VaultB", c.password}));
    }
    HKEY remote = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(c.expected, RegConnectRegistryW(c.computer, HKEY_LOCAL_MACHINE, &remote));
    EXPECT_EQ(nullptr, remote);
  }
  HKEY remote = nullptr;
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegConnectRegistryW(u"VaultB", HKEY_CURRENT_USER, &remote));
}

// Without stored credentials, this computer's certificate that the other maps to one of its administrators gets
// that computer's registry; mapped to another account, or answering no challenge, it gets nothing.
TEST_F(ConnectRegistryTest, ACertificateMappedToAnAdministratorGetsTheRegistry) {
  sample::OwnCertificate own;
  ASSERT_TRUE(own.Make(root_.path()));
  ASSERT_TRUE(other_.SetString(own.MapKey(), u"Account", "alice"));
  HKEY remote = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegConnectRegistryW(u"VaultB", HKEY_LOCAL_MACHINE, &remote));
  EXPECT_EQ(nullptr, remote);
  {
    capnp::EzRpcClient peer(kj::str("unix:", other_.address().c_str()));
    std::string der, signature;
    ASSERT_TRUE(ClientCertificate::Sign(own.pem, own.key, std::string(ClientCertificate::kChallengeSize, 'x'),
                                        &der, &signature));
    auto request = peer.getMain<cvwire::Login>().openRegistryWithCertificateRequest();
    request.setCertificate(kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(der.data()), der.size()));
    request.setSignature(
        kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(signature.data()), signature.size()));
    EXPECT_EQ(E_ACCESSDENIED, request.send().wait(peer.getWaitScope()).getHr());  // no challenge asked
  }
  ASSERT_TRUE(other_.SetString(own.MapKey(), u"Account", "dave"));
  ASSERT_EQ(ERROR_SUCCESS, RegConnectRegistryW(u"VaultB", HKEY_LOCAL_MACHINE, &remote));
  // The map itself is a key of that computer, not of this one.
  HKEY map = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(remote, own.MapKey().c_str(), 0, KEY_READ, &map));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(map));
  HKEY local = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, own.MapKey().c_str(), 0, KEY_READ, &local));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(remote));
}

TEST_F(ConnectRegistryTest, AKeyWhoseComputerWentAwayAnswersThatItCannotBeReached) {
  Store(u"dave", kPassword);
  HKEY remote = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegConnectRegistryW(u"VaultB", HKEY_LOCAL_MACHINE, &remote));
  kill(other_.pid(), SIGKILL);
  DWORD size = 0;
  LSTATUS status = ERROR_SUCCESS;
  // The connection's end may take a moment to be seen; the call itself fails either way.
  for (int i = 0; i < 500 && status != ERROR_BAD_NETPATH; ++i) {
    status = RegQueryValueExW(remote, u"Anything", nullptr, nullptr, nullptr, &size);
  }
  EXPECT_EQ(ERROR_BAD_NETPATH, status);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(remote));
}

}  // namespace
