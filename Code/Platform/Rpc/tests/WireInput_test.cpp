// Well-formed messages with wrong contents, sent by a plain Cap'n Proto peer to the sample server: each is
// answered with an error code, never reaches the object with arguments of the wrong shape, and leaves the
// server serving.
#include "ComWire.capnp.h"
#include "Endpoints.h"
#include "SampleIds.h"
#include "WireValue.h"

#include <Rpc/Rpc.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Registry/Registry.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

kj::ArrayPtr<const kj::byte> Bytes(const GUID& guid) {
  return kj::arrayPtr(reinterpret_cast<const kj::byte*>(&guid), sizeof guid);
}

class WireInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_RpcSample) + u"\\LocalServer32";
    const std::u16string text = Utf8ToWide(CV_RPC_SAMPLE_SERVER);
    HKEY hkey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hkey));
    RegSetValueExW(hkey, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(hkey);
    // The test's own object keeps the server running while the plain peer talks to it.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&object_)));
    ASSERT_TRUE(ReadClassRecord(CLSID_RpcSample, &record_));
  }
  void TearDown() override {
    object_ = nullptr;
    CoUninitialize();
    if (record_.pid > 0) kill(record_.pid, SIGKILL);
  }

  CvTempStateRoot root_;
  ComPtr<IDispatch> object_;
  ClassRecord record_;
};

cvwire::Value::Builder Arg(capnp::List<cvwire::Value>::Builder list, unsigned i) { return list[i]; }

// Invoke's header for Echo with one argument.
void EchoHeader(capnp::List<cvwire::Value>::Builder list) {
  Arg(list, 0).setI4(kEcho);
  Arg(list, 1).setI4(0);
  Arg(list, 2).setI4(1);
  Arg(list, 3).setI4(0);
}

TEST_F(WireInputTest, CallsOfTheWrongShapeAreRefusedWithCodes) {
  capnp::EzRpcClient client(kj::str("unix:", record_.socketPath.c_str()));
  auto& scope = client.getWaitScope();
  auto broker = client.getMain<cvwire::Broker>();

  // A class identifier of the wrong size, then an unknown class.
  {
    auto request = broker.getClassObjectRequest();
    request.setClsid(kj::heapArray<kj::byte>(3));
    EXPECT_EQ(kBadStubData, request.send().wait(scope).getHr());
    auto unknown = broker.getClassObjectRequest();
    const GUID none = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    unknown.setClsid(Bytes(none));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, unknown.send().wait(scope).getHr());
  }
  auto request = broker.getClassObjectRequest();
  request.setClsid(Bytes(CLSID_RpcSample));
  auto factory = request.send().wait(scope).getObject();
  auto created = factory.callRequest();
  created.setIid(Bytes(IID_IClassFactory));
  created.setMethod(3);
  created.initArgs(1)[0].setGuid(Bytes(IID_IDispatch));
  auto made = created.send().wait(scope);
  ASSERT_EQ(S_OK, made.getHr());
  auto object = made.getResults()[0].getUnknown();

  struct Case {
    const char* name;
    GUID iid;
    uint16_t method;
    std::function<void(capnp::List<cvwire::Value>::Builder)> args;
    unsigned count;
    HRESULT expected;
  };
  const GUID other = {0x9, 0x8, 0x7, {6, 5, 4, 3, 2, 1, 0, 0}};
  const Case cases[] = {
      {"interface the wire does not serve", other, 3, [](auto) {}, 0, E_NOINTERFACE},
      {"no such method", IID_IDispatch, 40, [](auto) {}, 0, kBadStubData},
      {"invoke without its header", IID_IDispatch, 6, [](auto l) { Arg(l, 0).setI4(kEcho); }, 1,
       kBadStubData},
      {"invoke header of the wrong types", IID_IDispatch, 6,
       [](auto l) {
         for (unsigned i = 0; i < 4; ++i) Arg(l, i).setBool(true);
       },
       4, kBadStubData},
      {"more named arguments than arguments", IID_IDispatch, 6,
       [](auto l) {
         Arg(l, 0).setI4(kEcho);
         Arg(l, 1).setI4(0);
         Arg(l, 2).setI4(1);
         Arg(l, 3).setI4(1000);
       },
       4, kBadStubData},
      {"odd-length text", IID_IDispatch, 6,
       [](auto l) {
         Arg(l, 0).setI4(kEcho);
         Arg(l, 1).setI4(0);
         Arg(l, 2).setI4(1);
         Arg(l, 3).setI4(0);
         Arg(l, 4).setBstr(kj::heapArray<kj::byte>(3));
       },
       5, kBadStubData},
      {"array whose bounds do not match its elements", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         auto array = Arg(l, 4).initArray();
         array.setElementType(VT_I4);
         array.initBounds(2)[0].setCount(3);
         array.initElements(3);
       },
       5, kBadStubData},
      {"array element of another type than the array's", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         auto array = Arg(l, 4).initArray();
         array.setElementType(VT_I4);
         array.initBounds(1)[0].setCount(1);
         array.initElements(1)[0].setR8(1);
       },
       5, kBadStubData},
      {"bytes fewer than the bounds say", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         auto array = Arg(l, 4).initArray();
         array.setElementType(VT_UI1);
         array.initBounds(1)[0].setCount(16);
         array.setBytes(kj::heapArray<kj::byte>(15));
       },
       5, kBadStubData},
      {"bytes sent as values", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         auto array = Arg(l, 4).initArray();
         array.setElementType(VT_UI1);
         array.initBounds(1)[0].setCount(1);
         array.initElements(1)[0].setUi1(7);
       },
       5, kBadStubData},
      {"array of a type arrays do not carry", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         auto array = Arg(l, 4).initArray();
         array.setElementType(VT_CLSID);
         array.initBounds(1)[0].setCount(0);
       },
       5, kBadStubData},
      {"reference to a reference", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         Arg(l, 4).initByRef().initByRef().setI4(1);
       },
       5, kBadStubData},
      {"reference to nothing", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         Arg(l, 4).initByRef().setEmpty();
       },
       5, kBadStubData},
      {"short decimal", IID_IDispatch, 6,
       [](auto l) {
         EchoHeader(l);
         Arg(l, 4).setDecimal(kj::heapArray<kj::byte>(15));
       },
       5, kBadStubData},
      {"type information without its locale", IID_IDispatch, 4, [](auto l) { Arg(l, 0).setI4(0); }, 1,
       kBadStubData},
      {"type information by an index of another type", IID_IDispatch, 4,
       [](auto l) {
         Arg(l, 0).setBool(true);
         Arg(l, 1).setI4(0);
       },
       2, kBadStubData},
      {"query with a short interface identifier", IID_IUnknown, 0,
       [](auto l) { Arg(l, 0).setGuid(kj::heapArray<kj::byte>(15)); }, 1, kBadStubData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = object.callRequest();
    call.setIid(Bytes(c.iid));
    call.setMethod(c.method);
    c.args(call.initArgs(c.count));
    EXPECT_EQ(c.expected, call.send().wait(scope).getHr());
  }
  // An interface identifier of the wrong size.
  auto broken = object.callRequest();
  broken.setIid(kj::heapArray<kj::byte>(5));
  EXPECT_EQ(kBadStubData, broken.send().wait(scope).getHr());

  // The server still answers, the plain peer and the test alike.
  UINT count = 7;
  EXPECT_EQ(S_OK, object_->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
}

}  // namespace
