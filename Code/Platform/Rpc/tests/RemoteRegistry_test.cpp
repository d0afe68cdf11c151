// Another computer's registry over its login: only an administrator of that computer who logs on gets it;
// reads and writes reach that computer's registry, not this one's; damaged key names and roots other than
// HKEY_LOCAL_MACHINE and HKEY_USERS are answered with a status and leave the server serving. A plain Cap'n Proto
// peer talks to the other computer's Unix socket, as a client's registry hooks would.
#include "OtherComputer.h"
#include "RemoteWire.capnp.h"
#include "WireText.h"

#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>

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

}  // namespace
