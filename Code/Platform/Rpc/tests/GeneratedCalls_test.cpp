// Early-bound calls across processes: the sample server's plain interface (tests/sample/idl) reached through
// the generated wire proxies and stubs, with [in], [in, out], [out] and [retval] arguments of each kind the
// generator carries, interface pointers both ways (the server calls a client object back through one), and
// call data that does not fit the method refused before the object sees it.
#include "Endpoints.h"
#include "RemoteObject.h"
#include "SampleIds.h"

#include <Rpc/Rpc.h>
#include <RpcSample/RpcSample.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

class ClientSink : public CvObjectRoot, public IRpcSampleSink {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<ClientSink, IRpcSampleSink>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT Notify(BSTR text, BSTR* answer) override {
    thread = std::this_thread::get_id();
    calls.fetch_add(1);
    *answer = SysAllocString((u"early:" + std::u16string(text ? text : u"")).c_str());
    return S_OK;
  }
  std::atomic<int> calls{0};
  std::thread::id thread;
};

ComPtr<IUnknown> Identity(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

std::u16string Str(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u"(null)"; }

class GeneratedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_RpcSample) + u"\\LocalServer32";
    const std::u16string command = Utf8ToWide(CV_RPC_SAMPLE_SERVER);
    HKEY hkey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hkey));
    RegSetValueExW(hkey, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
    RegCloseKey(hkey);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcSampleCalls,
                                     reinterpret_cast<void**>(&calls_)));
  }
  void TearDown() override {
    calls_ = nullptr;
    CoUninitialize();
    ClassRecord record;
    if (ReadClassRecord(CLSID_RpcSample, &record)) {
      for (int i = 0; i < 2000 && ProcessAlive(record.pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(ProcessAlive(record.pid));
      kill(record.pid, SIGKILL);
    }
  }

  CvTempStateRoot root_;
  ComPtr<IRpcSampleCalls> calls_;
};

TEST_F(GeneratedCallsTest, InOutAndRetvalArgumentsCross) {
  ASSERT_TRUE(calls_);
  LONG doubled = 0;
  BStr joined;
  BStr text(u"n\u00e9");
  ASSERT_EQ(S_OK, calls_->Combine(21, text.Get(), &doubled, &joined));
  EXPECT_EQ(42, doubled);
  EXPECT_EQ(u"n\u00e9:21", Str(joined.Get()));

  struct Case {
    LONG value;
    const char16_t* text;  // null: a null BSTR
    const char16_t* expected;
  };
  for (const Case& c : {Case{1, u"a", u"a!"}, Case{-1, nullptr, u"!"}, Case{0x7ffffffe, u"", u"!"}}) {
    SCOPED_TRACE(c.value);
    LONG value = c.value;
    BSTR bumped = c.text ? SysAllocString(c.text) : nullptr;
    ASSERT_EQ(S_OK, calls_->Bump(&value, &bumped));
    EXPECT_EQ(c.value + 1, value);
    EXPECT_EQ(c.expected, Str(bumped));
    SysFreeString(bumped);
  }

  LONGLONG big = 0;
  DOUBLE sum = 0;
  CY money{}, moneyIn{};
  moneyIn.int64 = -123456789012345LL;
  DATE when = 0;
  ASSERT_EQ(S_OK, calls_->Scalars(-2, 4000000000u, 0x123456789abcLL, 0.5, 0.25f, VARIANT_TRUE, 45000.75, moneyIn,
                                  200, &big, &sum, &money, &when));
  EXPECT_EQ(0x123456789abcLL, big);
  EXPECT_DOUBLE_EQ(-2 + 4000000000.0 + 0.5 + 0.25 + 1 + 200, sum);
  EXPECT_EQ(moneyIn.int64, money.int64);
  EXPECT_EQ(45000.75, when);

  GUID iid{};
  ASSERT_EQ(S_OK, calls_->OwnIid(&iid));
  EXPECT_EQ(IID_IRpcSampleCalls, iid);

  VARIANT in, out;
  in.vt = VT_I8;
  in.llVal = -5;
  ASSERT_EQ(S_OK, calls_->Reflect(in, &out));
  EXPECT_EQ(VT_I8, out.vt);
  EXPECT_EQ(-5, out.llVal);
  BStr word(u"word");
  in.vt = VT_BSTR;
  in.bstrVal = word.Get();
  ASSERT_EQ(S_OK, calls_->Reflect(in, &out));
  ASSERT_EQ(VT_BSTR, out.vt);
  EXPECT_EQ(u"word", Str(out.bstrVal));
  VariantClear(&out);
}

TEST_F(GeneratedCallsTest, InterfacePointersCrossBothWays) {
  ASSERT_TRUE(calls_);
  // The server's object comes back as the proxy the client holds, by its own interface and through iid_is.
  ComPtr<IRpcSampleCalls> self;
  ASSERT_EQ(S_OK, calls_->Self(&self));
  EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(self.Get()).Get());
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, calls_->Find(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(Identity(calls_.Get()).Get(), Identity(dispatch.Get()).Get());
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, calls_->Find(IID_IRpcSampleSink, &none));
  EXPECT_EQ(nullptr, none);

  // A client object the server calls back, on this apartment's thread while the client waits.
  ComPtr<ClientSink> sink;
  sink.Attach(new ClientSink);
  sink->AddRef();  // CvObjectRoot starts at zero
  BStr text(u"ping"), answer;
  ASSERT_EQ(S_OK, calls_->CallSink(sink.Get(), text.Get(), &answer));
  EXPECT_EQ(u"early:ping", Str(answer.Get()));
  EXPECT_EQ(1, sink->calls.load());
  EXPECT_EQ(std::this_thread::get_id(), sink->thread);
  BStr none2;
  EXPECT_EQ(E_POINTER, calls_->CallSink(nullptr, text.Get(), &none2));
}

TEST_F(GeneratedCallsTest, FailuresAndErrorObjectsComeBack) {
  ASSERT_TRUE(calls_);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_INVALIDARG, calls_->Refuse());
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(S_OK, GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&error)));
  BStr source, description;
  error->GetSource(&source);
  error->GetDescription(&description);
  EXPECT_EQ(u"Sample", Str(source.Get()));
  EXPECT_EQ(u"bad argument", Str(description.Get()));

  // An interface the object does not answer, and one no module of this process can carry.
  ComPtr<IRpcSampleSink> sink;
  EXPECT_EQ(E_NOINTERFACE, calls_->QueryInterface(IID_IRpcSampleSink, reinterpret_cast<void**>(&sink)));
  constexpr IID kUncarried = {0x6d1e0b73, 0x2c1a, 0x4f0e, {0x8a, 0x33, 0x19, 0x5b, 0x7e, 0x40, 0x02, 0x11}};
  ComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, calls_->QueryInterface(kUncarried, reinterpret_cast<void**>(&other)));
}

TEST_F(GeneratedCallsTest, CallDataThatDoesNotFitTheMethodIsRefused) {
  ASSERT_TRUE(calls_);
  RemoteObject* remote = RemoteObject::From(calls_.Get());
  ASSERT_NE(nullptr, remote);
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 3;
  struct Case {
    const char* what;
    unsigned method;
    std::vector<VARIANT> args;
  };
  const Case cases[] = {
      {"too few values", 3, {number}},
      {"a value of another type", 3, {real, real}},
      {"a method the interface does not have", 40, {}},
      {"an interface where a number belongs", 6, {number, number}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CvWxValues results;
    EXPECT_EQ(HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA),
              remote->WxCall(IID_IRpcSampleCalls, c.method, c.args.data(), static_cast<unsigned>(c.args.size()),
                             &results));
    EXPECT_TRUE(results.v.empty());
  }
  // The object still answers afterwards.
  LONG doubled = 0;
  BStr joined;
  EXPECT_EQ(S_OK, calls_->Combine(1, nullptr, &doubled, &joined));
  EXPECT_EQ(2, doubled);
}

}  // namespace
