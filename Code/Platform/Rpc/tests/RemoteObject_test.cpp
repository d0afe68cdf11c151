// Replies of a peer to the remote proxy's own calls that do not hold what the call says: refused with
// RPC_X_BAD_STUB_DATA before anything is made of them. The peer is a plain Cap'n Proto object of this process
// answering every call with canned values.
#include "RemoteObject.h"
#include "RpcLoop.h"

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/RemoteHooks.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fill = std::function<void(capnp::List<cvwire::Value>::Builder)>;

class CannedObject final : public cvwire::ComObject::Server {
 public:
  CannedObject(Fill fill, unsigned count) : fill_(std::move(fill)), count_(count) {}

 protected:
  kj::Promise<void> call(CallContext context) override {
    auto results = context.getResults();
    results.setHr(S_OK);
    fill_(results.initResults(count_));
    return kj::READY_NOW;
  }

 private:
  Fill fill_;
  unsigned count_;
};

kj::Array<kj::byte> Bytes(const GUID& guid) {
  auto bytes = kj::heapArray<kj::byte>(sizeof guid);
  std::memcpy(bytes.begin(), &guid, sizeof guid);
  return bytes;
}

class RemoteObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }

  // A proxy of a peer object answering every call with count values that fill writes.
  ComPtr<IDispatch> Proxy(Fill fill, unsigned count) {
    CvApartment* home = CvAcquireCurrentApartment();
    ComPtr<IUnknown> proxy;
    RpcLoop::Instance().Run([&] {
      cvwire::ComObject::Client cap = kj::heap<CannedObject>(std::move(fill), count);
      proxy = RemoteObject::Import(kj::mv(cap), std::make_shared<CvCallerIdentity>(), home);
    });
    CvReleaseApartment(home);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(RemoteObject::From(proxy.Get())));
  }

  CvTempStateRoot root_;
};

TEST_F(RemoteObjectTest, TypeInformationRepliesThatDoNotFitAreRefused) {
  const GUID library = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const GUID type = {0x11, 0x12, 0x13, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The well-formed reply (with an empty value after it when count is 6), value `broken` replaced by `replace`.
  auto reply = [&](unsigned broken, std::function<void(cvwire::Value::Builder)> replace) {
    return [=](capnp::List<cvwire::Value>::Builder list) {
      list[0].setGuid(Bytes(library));
      list[1].setI4(1);
      list[2].setI4(0);
      list[3].setI4(0);
      if (list.size() > 4) list[4].setGuid(Bytes(type));
      if (replace) replace(list[broken]);
    };
  };
  struct Case {
    const char* what;
    unsigned count;
    unsigned broken;
    std::function<void(cvwire::Value::Builder)> replace;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a value short", 4, 5, nullptr, kBadStubData},
      {"a value too many", 6, 5, nullptr, kBadStubData},
      {"a number where the library's ID belongs", 5, 0, [](auto v) { v.setI4(1); }, kBadStubData},
      {"a version above a word", 5, 1, [](auto v) { v.setI4(0x10000); }, kBadStubData},
      {"a negative version", 5, 2, [](auto v) { v.setI4(-1); }, kBadStubData},
      {"a text where the locale belongs", 5, 3, [](auto v) { v.setBstr(kj::heapArray<kj::byte>(2)); },
       kBadStubData},
      {"a short type GUID", 5, 4, [](auto v) { v.setGuid(kj::heapArray<kj::byte>(15)); }, kBadStubData},
      {"a library this computer has not registered", 5, 5, nullptr, TYPE_E_LIBNOTREGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> proxy = Proxy(reply(c.broken, c.replace), c.count);
    ASSERT_TRUE(proxy);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(c.expected, proxy->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);
  }
}

}  // namespace
