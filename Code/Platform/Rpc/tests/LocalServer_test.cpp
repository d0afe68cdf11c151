// Local servers with real processes: the test activates the sample server by CLSID (which starts it), calls
// it, is called back, is seen by its uid and pid, and sees the server go when its last client does; a client
// killed outright releases its references; a peer sending damaged bytes is dropped while the server goes on; many
// threads call at once, and a call whose connection closes while it waits fails; a process's requests share one
// connection, and a running server that closes it unanswered is asked again.
#include "Connection.h"
#include "Endpoints.h"
#include "RpcLoop.h"
#include "SampleSink.h"

#include <Rpc/Rpc.h>
#include <RpcSample/RpcSample.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>
#include <kj/common.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// {2B9E6F1C-3D4A-4E85-9C07-5F1A8B2D6E30}: a class with no server anywhere.
constexpr CLSID kUnknownClass = {0x2b9e6f1c, 0x3d4a, 0x4e85, {0x9c, 0x07, 0x5f, 0x1a, 0x8b, 0x2d, 0x6e, 0x30}};

void RegisterLocalServer(REFCLSID clsid, const std::string& command) {
  const std::u16string key = u"CLSID\\" + CvGuidToString(clsid) + u"\\LocalServer32";
  const std::u16string text = Utf8ToWide(command);
  HKEY hkey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hkey));
  RegSetValueExW(hkey, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hkey);
}

// Waits (up to a generous bound, never as a measurement) until pid has ended.
bool Ended(pid_t pid) {
  for (int i = 0; i < 2000 && ProcessAlive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !ProcessAlive(pid);
}

// Waits (up to a generous bound, never as a measurement) until pid, a child of this process, has ended, and reaps it.
bool Reaped(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

HRESULT Call(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* excep = nullptr) {
  std::reverse(args.begin(), args.end());  // rgvarg holds the arguments last-first
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, excep, nullptr);
}

VARIANT Text(BSTR text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

VARIANT Dispatch(IDispatch* object) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// A socket at path listening with room for backlog connections waiting (extraFlags: more of socket's type flags);
// -1 when it cannot be made.
int ListenUnix(const std::string& path, int backlog, int extraFlags = 0) {
  const sockaddr_un address = UnixAddress(path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | extraFlags, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A connection to the socket at path; -1 when there is none.
int ConnectUnix(const std::string& path) {
  const sockaddr_un address = UnixAddress(path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Serves the calls queued to the test's apartment until done() holds (bounded, never a measurement).
template <class Done>
bool PumpUntil(Done&& done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    RegisterLocalServer(CLSID_RpcSample, CV_RPC_SAMPLE_SERVER);
  }
  void TearDown() override {
    CoUninitialize();
    // Every client reference is gone now, so the server leaves by itself; one a failed test left running
    // must not outlive its state root.
    ClassRecord record;
    if (ReadClassRecord(CLSID_RpcSample, &record)) {
      EXPECT_TRUE(Ended(record.pid));
      kill(record.pid, SIGKILL);
    }
  }

  ComPtr<IDispatch> Activate() {
    ComPtr<IDispatch> object;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&object)));
    return object;
  }
  // A new object of the server's that lives in a single-threaded apartment of its own.
  static ComPtr<IDispatch> InApartment(IDispatch* server) {
    VARIANT result;
    ComPtr<IDispatch> object;
    EXPECT_EQ(S_OK, Call(server, kInApartment, {}, &result));
    if (result.vt == VT_DISPATCH) object.Attach(result.pdispVal);
    return object;
  }
  template <class Sink = SampleSink, class... Args>
  static ComPtr<Sink> MakeSink(Args&&... args) {
    ComPtr<Sink> sink;
    sink.Attach(new Sink(std::forward<Args>(args)...));
    sink->AddRef();  // CvObjectRoot starts at zero
    return sink;
  }
  // The caller's process identity and account, as the object's calls see them.
  static void ExpectCallerSeen(IDispatch* object);
  static pid_t ServerPid() {
    ClassRecord record;
    return ReadClassRecord(CLSID_RpcSample, &record) ? record.pid : -1;
  }

  CvTempStateRoot root_;
};

TEST_F(LocalServerTest, ActivationStartsTheServerWhichAnswersAndLeavesWithItsLastClient) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  EXPECT_NE(getpid(), server);

  for (size_t length : {size_t{0}, size_t{5}, size_t{1024}}) {
    SCOPED_TRACE(length);
    BStr text(std::u16string(length, u'\u00e9'));
    VARIANT result;
    ASSERT_EQ(S_OK, Call(object.Get(), kEcho, {Text(text.Get())}, &result));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(std::u16string(text.Get(), SysStringLen(text.Get())),
              std::u16string(result.bstrVal, SysStringLen(result.bstrVal)));
    VariantClear(&result);
  }

  // A second activation reaches the running server rather than starting another.
  ComPtr<IDispatch> second = Activate();
  EXPECT_EQ(server, ServerPid());

  // The callee's exception record comes back to the caller.
  VARIANT result;
  EXCEPINFO excep{};
  EXPECT_EQ(DISP_E_EXCEPTION, Call(object.Get(), kFail, {}, &result, &excep));
  EXPECT_EQ(E_FAIL, excep.scode);
  ASSERT_NE(nullptr, excep.bstrDescription);
  EXPECT_EQ(u"sample failure", std::u16string(excep.bstrDescription));
  SysFreeString(excep.bstrDescription);

  // So does the error object the callee left on its thread, on the caller's thread.
  EXPECT_EQ(E_ACCESSDENIED, Call(object.Get(), kDeny, {}, &result));
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(S_OK, GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&error)));
  BStr source, description;
  error->GetSource(&source);
  error->GetDescription(&description);
  EXPECT_EQ(u"Sample", std::u16string(source.Get()));
  EXPECT_EQ(u"denied here", std::u16string(description.Get()));

  object = nullptr;
  EXPECT_TRUE(ProcessAlive(server));  // `second` still holds an object
  second = nullptr;
  EXPECT_TRUE(Ended(server));
}

TEST_F(LocalServerTest, ServerCallsBackIntoTheClientsApartmentWhileTheClientWaits) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  ComPtr<SampleSink> sink;
  sink.Attach(new SampleSink);
  sink->AddRef();  // CvObjectRoot starts at zero
  BStr text(u"ping");
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kCallBack, {Dispatch(sink.Get()), Text(text.Get())}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"sink:ping", std::u16string(result.bstrVal));
  VariantClear(&result);
  EXPECT_EQ(1, sink->calls.load());
  EXPECT_EQ(std::this_thread::get_id(), sink->thread);  // the STA's own thread, pumping while it waited
}

// Threads of their own apartments call the server at once over this process's connection to it, while the main
// apartment's own call is called back into it meanwhile: every call gets its own answer.
TEST_F(LocalServerTest, ManyThreadsCallAtOnceWhileAnotherThreadsCallIsCalledBack) {
  constexpr int kCallers = 4;
  constexpr int kCallsEach = 150;
  constexpr int kCallBacks = 40;
  ComPtr<IDispatch> object = Activate();  // the server runs before the callers reach it
  ASSERT_TRUE(object);
  std::atomic<int> wrong{0};
  std::atomic<int> activated{0};  // callers past their activation, whether or not it succeeded
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      ComPtr<IDispatch> own;
      if (FAILED(CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&own)))) {
        ++wrong;
      }
      ++activated;
      for (int i = 0; i < kCallsEach && own; ++i) {
        const std::u16string expected = Utf8ToWide("caller " + std::to_string(c) + " call " + std::to_string(i));
        BStr text(expected);
        VARIANT result;
        if (FAILED(Call(own.Get(), kEcho, {Text(text.Get())}, &result)) || result.vt != VT_BSTR ||
            std::u16string(result.bstrVal) != expected) {
          ++wrong;
        }
        VariantClear(&result);
      }
      own = nullptr;
      CoUninitialize();
    });
  }
  // The callbacks begin only once every caller has its object, so that they meet the callers' calls.
  EXPECT_TRUE(PumpUntil([&] { return activated.load() == kCallers; }));
  ComPtr<SampleSink> sink = MakeSink();
  int calledBack = 0;
  for (int i = 0; i < kCallBacks; ++i) {
    BStr text(u"ping");
    VARIANT result;
    EXPECT_EQ(S_OK, Call(object.Get(), kCallBack, {Dispatch(sink.Get()), Text(text.Get())}, &result));
    if (result.vt == VT_BSTR && std::u16string(result.bstrVal) == u"sink:ping") ++calledBack;
    VariantClear(&result);
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(kCallBacks, calledBack);
  EXPECT_EQ(kCallBacks, sink->calls.load());
  EXPECT_EQ(std::this_thread::get_id(), sink->thread);
}

// A sink whose callback ends the server's process outright, while the call that brought the callback waits.
class ServerEndingSink : public SampleSink {
 public:
  explicit ServerEndingSink(pid_t server) : server_(server) {}
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override {
    kill(server_, SIGKILL);
    Ended(server_);
    return SampleSink::Invoke(id, iid, lcid, flags, params, result, excep, argErr);
  }

 private:
  pid_t server_;
};

// The connection closes while the caller waits for its reply (and while other threads call over it): the waiting
// call fails as disconnected, never hangs, and so do the calls made after.
TEST_F(LocalServerTest, ACallWhoseConnectionClosesWhileItWaitsFailsDisconnected) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);
  std::atomic<bool> stop{false};
  std::atomic<bool> calling{false};  // the other thread's calls reach the server
  std::thread other([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IDispatch> mine;
    if (SUCCEEDED(CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&mine)))) {
      UINT count = 0;
      while (!stop && mine->GetTypeInfoCount(&count) == S_OK) calling = true;
    }
    mine = nullptr;
    CoUninitialize();
  });
  // The server is ended only while the other thread calls over the same connection: before it activated, that
  // thread would start a second server instead.
  if (!PumpUntil([&] { return calling.load(); })) {
    stop = true;
    other.join();
    FAIL() << "the other thread never called the server";
  }
  ComPtr<ServerEndingSink> sink = MakeSink<ServerEndingSink>(server);
  BStr text(u"ping");
  VARIANT result;
  EXPECT_EQ(RPC_E_DISCONNECTED, Call(object.Get(), kCallBack, {Dispatch(sink.Get()), Text(text.Get())}, &result));
  VariantClear(&result);
  EXPECT_EQ(1, sink->calls.load());
  UINT count = 0;
  EXPECT_EQ(RPC_E_DISCONNECTED, object->GetTypeInfoCount(&count));
  stop = true;
  other.join();
}

ComPtr<IUnknown> Identity(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

TEST_F(LocalServerTest, ObjectsKeepTheirIdentityBothWays) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  ComPtr<SampleSink> sink;
  sink.Attach(new SampleSink);
  sink->AddRef();
  VARIANT result;

  // The server's object comes back to the client as the proxy the client already holds.
  ASSERT_EQ(S_OK, Call(object.Get(), kSelf, {}, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(Identity(object.Get()).Get(), Identity(result.pdispVal).Get());
  VariantClear(&result);

  // The client's sink is one object for the server across calls.
  ASSERT_EQ(S_OK, Call(object.Get(), kHold, {Dispatch(sink.Get())}, &result));
  ASSERT_EQ(S_OK, Call(object.Get(), kIsHeld, {Dispatch(sink.Get())}, &result));
  EXPECT_EQ(VARIANT_TRUE, result.boolVal);

  // The client's own object handed back is the object itself, not a proxy of it.
  ASSERT_EQ(S_OK, Call(object.Get(), kReturn, {Dispatch(sink.Get())}, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(static_cast<IDispatch*>(sink.Get()), result.pdispVal);
  VariantClear(&result);
}

TEST_F(LocalServerTest, ExternalConnectionsFollowTheReferencesThatLeave) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  ComPtr<SampleSink> sink;
  sink.Attach(new SampleSink);
  sink->AddRef();
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kHold, {Dispatch(sink.Get())}, &result));
  EXPECT_EQ(1, sink->connections.load());  // counted before the reference left, on the sink's apartment
  // Handed again while the server holds it: still one connection once the duplicate has been let go.
  ASSERT_EQ(S_OK, Call(object.Get(), kIsHeld, {Dispatch(sink.Get())}, &result));
  EXPECT_TRUE(PumpUntil([&] { return sink->connections.load() == 1; }));

  object = nullptr;  // the server's object, and with it its hold on the sink, goes
  EXPECT_TRUE(PumpUntil([&] { return sink->connections.load() == 0; }));
  EXPECT_TRUE(sink->lastCloses.load());
}

// A client that lets an object go and then calls another object of the same server finds the first one gone
// there: what the released object held (a transaction, a lock) is free for the call. The server runs its
// objects in its MTA, whose pool threads would otherwise run the call beside a release still under way (here
// one that calls the client back before it ends). Also when the object is let go straight after its own call,
// whose reply the client still keeps.
TEST_F(LocalServerTest, AReleaseIsDoneBeforeTheCallsMadeAfterIt) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_RpcSample, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
  ComPtr<SampleSink> sink;
  sink.Attach(new SampleSink);
  sink->AddRef();
  int watched = 0;
  for (const bool countedBetween : {true, false}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(testing::Message() << (countedBetween ? "counted between, " : "let go at once, ") << round);
      ComPtr<IDispatch> other;
      ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&other)));
      VARIANT result;
      ASSERT_EQ(S_OK, Call(other.Get(), kWatch, {Dispatch(sink.Get())}, &result));
      if (countedBetween) {
        ASSERT_EQ(S_OK, Call(object.Get(), kLiveObjects, {}, &result));
        ASSERT_EQ(2, result.lVal);
      }
      other = nullptr;
      ASSERT_EQ(S_OK, Call(object.Get(), kLiveObjects, {}, &result));
      ASSERT_EQ(1, result.lVal);
      ASSERT_EQ(++watched, sink->calls.load());
    }
  }
}

// A sink whose callback, once it has come, says so (underWay) and waits until the test lets it go on (letGo);
// the wait is bounded, and whether the test let it go before the bound is kept (letGoInTime). Its lock and
// condition serve the test's other thread for its own steps too.
class WaitingSink : public SampleSink {
 public:
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      underWay = true;
      changed.notify_all();
      letGoInTime = changed.wait_for(lock, std::chrono::seconds(30), [&] { return letGo; });
    }
    return SampleSink::Invoke(id, iid, lcid, flags, params, result, excep, argErr);
  }
  // Sets flag and wakes whoever waits for a step.
  void Mark(bool WaitingSink::*flag) {
    std::lock_guard<std::mutex> lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
  // Waits (bounded: a failing test ends) until flag is set; true when it is.
  bool WaitFor(bool WaitingSink::*flag) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return this->*flag; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool underWay = false;      // guarded by mutex: the callback has come
  bool letGo = false;         // guarded by mutex
  bool letGoInTime = false;   // guarded by mutex
  bool otherReady = false;    // guarded by mutex: the test's other thread has called the server (it knows it)
  bool counted = false;       // guarded by mutex: the test has counted the server's objects
};

// One thread of the client, in a single-threaded apartment of its own, with an object of the server's of its own
// (its first call makes the thread known to the server).
class ClientThread {
 public:
  template <class Body>
  explicit ClientThread(Body body)
      : thread_([this, body] {
          CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
          {
            ComPtr<IDispatch> mine;
            const HRESULT made = CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                                  reinterpret_cast<void**>(&mine));
            body(SUCCEEDED(made) ? mine.Get() : nullptr);
          }
          CoUninitialize();
        }) {}
  ~ClientThread() { thread_.join(); }

 private:
  std::thread thread_;
};

// A release holds up the later calls of the client's thread that had the object, not those of the client's other
// threads with objects of their own: while one thread's release is under way on the server (its object calls
// that thread back as it goes, and the thread holds the callback), another thread's call is answered; the first
// thread's own next call still finds the release done.
TEST_F(LocalServerTest, AReleaseHoldsUpTheCallsOfTheThreadThatHadTheObjectNotOfOthers) {
  ComPtr<IDispatch> object = Activate();
  ComPtr<IDispatch> watched = Activate();
  ASSERT_TRUE(object && watched);
  ComPtr<WaitingSink> sink = MakeSink<WaitingSink>();
  VARIANT result;
  ASSERT_EQ(S_OK, Call(watched.Get(), kWatch, {Dispatch(sink.Get())}, &result));

  HRESULT otherCall = E_UNEXPECTED;
  {
    ClientThread other([&](IDispatch* mine) {
      sink->Mark(&WaitingSink::otherReady);
      sink->WaitFor(&WaitingSink::underWay);
      VARIANT count;
      otherCall = mine ? Call(mine, kLiveObjects, {}, &count) : E_UNEXPECTED;
      sink->Mark(&WaitingSink::letGo);
      sink->WaitFor(&WaitingSink::counted);  // keeps its object for the count
    });
    // Released only once the other thread is known to the server: a thread whose first call comes after a release
    // began waits for it.
    sink->WaitFor(&WaitingSink::otherReady);
    watched = nullptr;
    const bool calledBack = PumpUntil([&] { return sink->calls.load() == 1; });
    EXPECT_TRUE(calledBack);
    EXPECT_TRUE(sink->letGoInTime);  // the other thread's call did not wait for this thread's release
    if (calledBack) {
      ASSERT_EQ(S_OK, Call(object.Get(), kLiveObjects, {}, &result));
      EXPECT_EQ(2, result.lVal);  // this thread's object and the other thread's: the watched one is gone
    }
    sink->Mark(&WaitingSink::counted);
  }
  EXPECT_EQ(S_OK, otherCall);
}

// A proxy handed to another thread of the client and let go there is released on the thread that had it, for the
// other one: the server cannot tell that the release is ordered before the other thread's calls, so that thread's
// next call is sent as one it must hold up behind every release that came before it. The released object waits,
// as it goes, until the server holds up a call behind a release (bounded), and stops counting only then.
TEST_F(LocalServerTest, AProxyLetGoByTheThreadItWasHandedToHoldsUpThatThreadsNextCall) {
  ComPtr<IDispatch> object = Activate();
  ComPtr<IDispatch> handedObject = Activate();
  ASSERT_TRUE(object && handedObject);
  VARIANT result;
  ASSERT_EQ(S_OK, Call(handedObject.Get(), kAwaitHeldCall, {}, &result));
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, handedObject.Get(), &stream));
  handedObject = nullptr;  // the stream keeps the object for the thread it goes to

  std::atomic<bool> ended{false};
  HRESULT handedOver = E_UNEXPECTED;
  HRESULT counted = E_UNEXPECTED;
  VARIANT count;
  count.vt = VT_EMPTY;
  {
    ClientThread receiver([&](IDispatch* mine) {
      ComPtr<IDispatch> handed;
      handedOver = CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&handed));
      handed = nullptr;  // released on the test's thread, for this one
      counted = mine ? Call(mine, kLiveObjects, {}, &count) : E_UNEXPECTED;
      ended = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return ended.load(); }));  // this thread runs the release the receiver asks of it
  }
  EXPECT_EQ(S_OK, handedOver);
  ASSERT_EQ(S_OK, counted);
  EXPECT_EQ(2, count.lVal);  // this thread's object and the receiver's: the handed one was gone
}

// The other apartment is refused whichever kind it is.
TEST_F(LocalServerTest, AProxyServesOnlyTheApartmentThatReceivedIt) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  for (const DWORD kind : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
    SCOPED_TRACE(kind == COINIT_MULTITHREADED ? "from the multithreaded apartment" : "from another single-threaded");
    HRESULT elsewhere = E_UNEXPECTED;
    std::thread other([&] {
      CoInitializeEx(nullptr, kind);
      UINT count = 0;
      elsewhere = object->GetTypeInfoCount(&count);
      CoUninitialize();
    });
    other.join();
    EXPECT_EQ(RPC_E_WRONG_THREAD, elsewhere);
  }
  UINT count = 1;
  EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
}

// Also an object of the server's that lives in a single-threaded apartment of its own.
TEST_F(LocalServerTest, ServerSeesTheCallersProcessIdentity) {
  ComPtr<IDispatch> server = Activate();
  ASSERT_TRUE(server);
  ComPtr<IDispatch> inApartment = InApartment(server.Get());
  ASSERT_TRUE(inApartment);
  for (IDispatch* object : {server.Get(), inApartment.Get()}) {
    SCOPED_TRACE(object == server.Get() ? "object of the MTA" : "object of an STA");
    ExpectCallerSeen(object);
  }
  // Outside an incoming call there is no remote caller.
  CvCallerIdentity none;
  EXPECT_FALSE(CvCurrentRemoteCaller(&none));
}

void LocalServerTest::ExpectCallerSeen(IDispatch* object) {
  struct Case {
    DISPID member;
    LONG expected;
  };
  const Case cases[] = {{kCallerUid, static_cast<LONG>(getuid())},
                        {kCallerGid, static_cast<LONG>(getgid())},
                        {kCallerPid, static_cast<LONG>(getpid())},
                        {kCallerGroups, static_cast<LONG>(getgroups(0, nullptr))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    VARIANT value;
    ASSERT_EQ(S_OK, Call(object, c.member, {}, &value));
    EXPECT_EQ(c.expected, value.lVal);
  }
  // Impersonating the client, and the client blanket, give the peer's account (an interactive logon).
  char16_t own[256];
  ULONG size = 256;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, own, &size));
  for (DISPID member : {kClientName, kClientBlanket}) {
    SCOPED_TRACE(member);
    VARIANT value;
    ASSERT_EQ(S_OK, Call(object, member, {}, &value));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(std::u16string(own, size), std::u16string(value.bstrVal));
    VariantClear(&value);
  }
}

// The server's objects that live in single-threaded apartments of its own, handed out through its MTA: a call that
// calls the client back is called back in while it waits; errors come back as from any object; and each object goes
// on its own apartment's thread when the client lets it go.
TEST_F(LocalServerTest, AnObjectInAServersApartmentIsCalledBackInWhileItCallsOut) {
  ComPtr<IDispatch> server = Activate();
  ASSERT_TRUE(server);
  ComPtr<IDispatch> object = InApartment(server.Get());
  ASSERT_TRUE(object);
  ComPtr<SampleSink> sink = MakeSink();
  sink->echo = object.Get();
  BStr text(u"ping");
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kCallBack, {Dispatch(sink.Get()), Text(text.Get())}, &result));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"sink:ping+echo", std::u16string(result.bstrVal));
  VariantClear(&result);
  sink->echo = nullptr;

  EXCEPINFO excep{};
  EXPECT_EQ(DISP_E_EXCEPTION, Call(object.Get(), kFail, {}, &result, &excep));
  ASSERT_NE(nullptr, excep.bstrDescription);
  EXPECT_EQ(u"sample failure", std::u16string(excep.bstrDescription));
  SysFreeString(excep.bstrDescription);
  EXPECT_EQ(E_ACCESSDENIED, Call(object.Get(), kDeny, {}, &result));
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(S_OK, GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&error)));
  BStr description;
  error->GetDescription(&description);
  EXPECT_EQ(u"denied here", std::u16string(description.Get()));

  // The server's objects are one object each for the client, wherever they live.
  ASSERT_EQ(S_OK, Call(object.Get(), kSelf, {}, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(Identity(object.Get()), Identity(result.pdispVal));
  VariantClear(&result);
  ASSERT_EQ(S_OK, Call(server.Get(), kHold, {Dispatch(object.Get())}, &result));
  ASSERT_EQ(S_OK, Call(server.Get(), kIsHeld, {Dispatch(object.Get())}, &result));
  EXPECT_EQ(VARIANT_TRUE, result.boolVal);

  ComPtr<SampleSink> watcher = MakeSink();
  ComPtr<IDispatch> other = InApartment(server.Get());
  ASSERT_TRUE(other);
  ASSERT_EQ(S_OK, Call(other.Get(), kWatch, {Dispatch(watcher.Get())}, &result));
  other = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return watcher->calls.load() == 1; }));
  EXPECT_EQ(u"gone", watcher->last);
}

// A call on an object of a server's apartment that has ended, or that was disconnected, fails at once with
// CO_E_OBJNOTCONNECTED, late- and early-bound, while the server's other objects still answer.
TEST_F(LocalServerTest, AnObjectWhoseApartmentEndedAnswersNotConnected) {
  ComPtr<IDispatch> server = Activate();
  ASSERT_TRUE(server);
  struct Case {
    const char* name;
    bool endApartment;  // else the object disconnects itself
  };
  for (const Case& c : {Case{"apartment ended", true}, Case{"disconnected", false}}) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> object = InApartment(server.Get());
    ASSERT_TRUE(object);
    ComPtr<IRpcSampleCalls> early;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IRpcSampleCalls, reinterpret_cast<void**>(&early)));
    VARIANT result;
    ASSERT_EQ(S_OK, Call(c.endApartment ? server.Get() : object.Get(), c.endApartment ? kEndApartments : kDisconnect,
                         {}, &result));
    BStr text(u"after");
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(object.Get(), kEcho, {Text(text.Get())}, &result));
    LONG doubled = 0;
    BStr joined;
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, early->Combine(1, nullptr, &doubled, &joined));
    ASSERT_EQ(S_OK, Call(server.Get(), kEcho, {Text(text.Get())}, &result));
    EXPECT_EQ(u"after", std::u16string(result.bstrVal));
    VariantClear(&result);
  }
}

// The server's impersonation of a caller (the sample's ClientGroups) counting the enabled groups of the token;
// disable: the call first disables the groups it can in its own token.
LONG ClientGroups(IDispatch* object, bool disable) {
  VARIANT flag;
  flag.vt = VT_BOOL;
  flag.boolVal = disable ? VARIANT_TRUE : VARIANT_FALSE;
  VARIANT value;
  if (FAILED(Call(object, kClientGroups, {flag}, &value)) || value.vt != VT_I4) return -1;
  return value.lVal;
}

// The same asked by the sample client in a process of its own: a connection that begins now.
LONG ClientGroupsOnANewConnection() {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t client = fork();
  if (client == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(CV_RPC_SAMPLE_CLIENT, CV_RPC_SAMPLE_CLIENT, "groups", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(client, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
  return std::stol(text);
}

// The account file of the state root with this process's own account, joined (or not) to a second group.
void WriteCallerAccount(const std::string& root, bool joined) {
  const std::string uid = std::to_string(getuid());
  const std::string gid = std::to_string(getgid());
  const std::string other = std::to_string(getgid() + 4242u);
  std::ofstream(root + "/accounts") << "user:caller:" << uid << ":" << gid << ":Caller:x\n"
                                    << "group:callers:" << gid << ":\n"
                                    << "group:others:" << other << ":" << (joined ? "caller" : "") << "\n";
}

// A caller's token is its connection's logon: what one call does to its impersonation token stays with that call;
// a group the account joins meanwhile is in the open connection's token from its next call on, as in a connection
// made afterwards, and one it leaves is gone from both.
TEST_F(LocalServerTest, ACallersTokenIsTheLogonOfItsConnection) {
  WriteCallerAccount(root_.path(), false);
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  const LONG before = ClientGroups(object.Get(), false);
  ASSERT_GT(before, 0);
  EXPECT_LT(ClientGroups(object.Get(), true), before);
  EXPECT_EQ(before, ClientGroups(object.Get(), false));
  WriteCallerAccount(root_.path(), true);
  EXPECT_EQ(before + 1, ClientGroups(object.Get(), false));
  EXPECT_EQ(before + 1, ClientGroupsOnANewConnection());
  EXPECT_LT(ClientGroups(object.Get(), true), before + 1);
  EXPECT_EQ(before + 1, ClientGroups(object.Get(), false));
  WriteCallerAccount(root_.path(), false);
  EXPECT_EQ(before, ClientGroups(object.Get(), false));
  EXPECT_EQ(before, ClientGroupsOnANewConnection());
}

// CoDisconnectObject in the server drops the references of other processes: their later calls, late- and
// early-bound, fail with CO_E_OBJNOTCONNECTED while the server's other objects still answer.
TEST_F(LocalServerTest, ADisconnectedObjectAnswersNotConnected) {
  ComPtr<IDispatch> kept = Activate();
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(kept && object);
  ComPtr<IRpcSampleCalls> early;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IRpcSampleCalls, reinterpret_cast<void**>(&early)));
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kDisconnect, {}, &result));
  BStr text(u"after");
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(object.Get(), kEcho, {Text(text.Get())}, &result));
  LONG doubled = 0;
  BStr joined;
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, early->Combine(1, nullptr, &doubled, &joined));
  ASSERT_EQ(S_OK, Call(kept.Get(), kEcho, {Text(text.Get())}, &result));
  EXPECT_EQ(u"after", std::u16string(result.bstrVal));
  VariantClear(&result);
}

// Type information crosses as where to find it: the client loads the library as its own computer registered it.
TEST_F(LocalServerTest, TypeInformationComesFromTheLibraryTheClientRegistered) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  UINT count = 0;
  ASSERT_EQ(S_OK, object->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, object->GetTypeInfo(0, 0, reinterpret_cast<ITypeInfo**>(&info)));
  EXPECT_FALSE(info);

  const std::u16string path = Utf8ToWide(CV_RPC_TYPELIB_MODULE);
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, reinterpret_cast<ITypeLib**>(&library)));
  ASSERT_EQ(S_OK, object->GetTypeInfo(0, 0, reinterpret_cast<ITypeInfo**>(&info)));
  ComPtr<ITypeInfo> expected;
  ASSERT_EQ(S_OK, library->GetTypeInfo(0, reinterpret_cast<ITypeInfo**>(&expected)));
  // The library's own type, as loaded here.
  BStr name, want;
  ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
  ASSERT_EQ(S_OK, expected->GetDocumentation(MEMBERID_NIL, &want, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(want.Get()), std::u16string(name.Get()));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  TYPEATTR* wantAttr = nullptr;
  ASSERT_EQ(S_OK, expected->GetTypeAttr(&wantAttr));
  EXPECT_EQ(wantAttr->guid, attr->guid);
  EXPECT_EQ(wantAttr->cFuncs, attr->cFuncs);
  info->ReleaseTypeAttr(attr);
  expected->ReleaseTypeAttr(wantAttr);
  // An index the object has no type for is the object's answer.
  EXPECT_EQ(DISP_E_BADINDEX, object->GetTypeInfo(1, 0, reinterpret_cast<ITypeInfo**>(&info)));
  EXPECT_FALSE(info);
}

TEST_F(LocalServerTest, ActivationWaitsForAServerThatRegistersSuspendedUntilItResumes) {
  RegisterLocalServer(CLSID_RpcSample, std::string(CV_RPC_SAMPLE_SERVER) + " -suspended");
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  UINT count = 1;
  EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
}

TEST_F(LocalServerTest, ActivationFailuresNameTheirCause) {
  struct Case {
    const char* name;
    const char* command;  // LocalServer32, or null for none
    bool staleRecord;     // a record naming a live process whose socket does not exist
    HRESULT expected;
  };
  const Case cases[] = {
      {"not registered", nullptr, false, REGDB_E_CLASSNOTREG},
      {"program missing", "/nonexistent/cv-server", false, CO_E_SERVER_EXEC_FAILURE},
      {"exits without registering", "/bin/true", false, CO_E_SERVER_EXEC_FAILURE},
      {"says why it cannot start", CV_RPC_SAMPLE_SERVER " -diskfull", false, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
      {"socket gone", nullptr, true, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvTempStateRoot root;
    if (c.command) RegisterLocalServer(kUnknownClass, c.command);
    if (c.staleRecord) {
      ASSERT_TRUE(WriteClassRecord(kUnknownClass, EndpointFolder() + "/gone.sock"));
    }
    ComPtr<IUnknown> object;
    EXPECT_EQ(c.expected, CoCreateInstance(kUnknownClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                           reinterpret_cast<void**>(&object)));
    EXPECT_FALSE(object);
  }
}

// A running server that cannot take new connections (its file table is full: they stay in its socket's backlog)
// leaves a new client's activation unanswered; the client fails within the activation timeout, saying the server
// is too busy, instead of waiting without end. The "server" is a socket that listens and never accepts.
TEST_F(LocalServerTest, ActivationFromAServerThatTakesNoConnectionFailsWithinTheTimeout) {
  HKEY rpc = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvana\\Rpc", &rpc));
  const DWORD timeoutMs = 200;
  RegSetValueExW(rpc, u"ActivationTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&timeoutMs), sizeof timeoutMs);
  RegCloseKey(rpc);
  const std::string path = EndpointFolder() + "/mute.sock";
  const int listener = ListenUnix(path, 8);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(WriteClassRecord(kUnknownClass, path));

  // A bound against a hang (not a measure): should the client wait without end, closing the socket (which drops
  // the connections in its backlog) ends the wait, and the test fails on the code.
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    answered.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    close(listener);
  });
  ComPtr<IUnknown> object;
  const HRESULT hr = CoCreateInstance(kUnknownClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&object));
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  answered.notify_one();
  guard.join();
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY), hr);
  EXPECT_FALSE(object);
}

// A socket path that relays its connections to the sample server's socket, all but the first: that one it closes
// unanswered, as a server closes the oldest of an account's connections that have not asked when more come than
// may wait.
class RelayClosingTheFirst {
 public:
  RelayClosingTheFirst(std::string path, std::string server) : path_(std::move(path)), server_(std::move(server)) {
    listener_ = ListenUnix(path_, 8);
    if (listener_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~RelayClosingTheFirst() {
    if (thread_.joinable()) {
      (void)!write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return thread_.joinable(); }
  int taken() const { return taken_; }

 private:
  // A descriptor of fds that became readable, or -1 once stopped.
  int NextReadable(std::vector<int> fds) {
    fds.push_back(stop_[0]);
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), -1) <= 0 || polled.back().revents != 0) return -1;
    for (const pollfd& p : polled) {
      if (p.revents != 0) return p.fd;
    }
    return -1;
  }
  void Serve() {
    if (NextReadable({listener_}) < 0) return;
    close(accept(listener_, nullptr, nullptr));
    ++taken_;
    if (NextReadable({listener_}) < 0) return;
    const int client = accept(listener_, nullptr, nullptr);
    ++taken_;
    const int server = ConnectUnix(server_);
    if (server >= 0) {
      char buffer[64 * 1024];
      for (int from; (from = NextReadable({client, server})) >= 0;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0 || write(from == client ? server : client, buffer, static_cast<size_t>(n)) != n) break;
      }
      close(server);
    }
    close(client);
  }

  std::string path_, server_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

// A running server that closes a client's connection before answering on it is asked again on a new one.
TEST_F(LocalServerTest, ActivationAsksAgainWhenARunningServerClosesItsConnectionUnanswered) {
  ComPtr<IDispatch> first = Activate();  // starts the server and keeps it running
  ASSERT_TRUE(first);
  ClassRecord server;
  ASSERT_TRUE(ReadClassRecord(CLSID_RpcSample, &server));
  const std::string record = EndpointFolder() + "/classes/" + WideToUtf8(CvGuidToString(CLSID_RpcSample));
  const std::string relayPath = EndpointFolder() + "/relay.sock";
  RelayClosingTheFirst relay(relayPath, server.socketPath);
  ASSERT_TRUE(relay.ok());
  // The record names the running server, reached through the relay, until the test ends however it ends.
  std::ofstream(record, std::ios::trunc) << server.pid << ' ' << relayPath << '\n';
  KJ_DEFER(std::ofstream(record, std::ios::trunc) << server.pid << ' ' << server.socketPath << '\n');
  {
    ComPtr<IDispatch> second = Activate();
    ASSERT_TRUE(second);
    UINT count = 0;
    EXPECT_EQ(S_OK, second->GetTypeInfoCount(&count));
  }
  EXPECT_EQ(2, relay.taken());
}

// The requests a process makes while its connect to a server's socket is under way go over that one connection:
// a server counts every connection that has not yet asked against the account's bound, so a burst of a process's
// threads must not open one each. The requests are all made in one step of the I/O thread, before any connect
// can end; the "server" closes each connection it takes, so that they all end once every connect was made.
TEST_F(LocalServerTest, RequestsMadeWhileTheProcessConnectsShareItsConnection) {
  const std::string path = EndpointFolder() + "/closing.sock";
  const int listener = ListenUnix(path, 64, SOCK_NONBLOCK);
  ASSERT_GE(listener, 0);
  int stop[2];
  ASSERT_EQ(0, pipe2(stop, O_CLOEXEC));
  std::atomic<int> taken{0};
  std::thread closer([&] {
    pollfd polled[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (poll(polled, 2, -1) > 0 && polled[1].revents == 0) {
      for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0;) {
        close(fd);
        ++taken;
      }
    }
  });

  constexpr int kRequests = 8;
  struct Ends {  // shared with the I/O thread, which may outlive a test that gave up waiting
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;  // guarded by mutex
    HRESULT hr[kRequests] = {};
  };
  auto ends = std::make_shared<Ends>();
  RpcLoop::Instance().Run([ends, path] {
    for (HRESULT& hr : ends->hr) {
      RpcLoop::Instance().Detach(AskBroker(path, CLSID_RpcSample, &hr)
                                     .then([](BrokerAnswer&&) {}, [](kj::Exception&&) {})
                                     .then([ends] {
                                       std::lock_guard lock(ends->mutex);
                                       ++ends->count;
                                       ends->changed.notify_all();
                                     }));
    }
  });
  {
    std::unique_lock lock(ends->mutex);  // a bound against a hang, not a measure
    EXPECT_TRUE(ends->changed.wait_for(lock, std::chrono::seconds(60), [&] { return ends->count == kRequests; }));
  }
  (void)!write(stop[1], "x", 1);
  closer.join();
  int left = 0;  // connections the closer had not taken yet
  for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0; ++left) close(fd);
  EXPECT_EQ(1, taken + left);
  for (int fd : {listener, stop[0], stop[1]}) close(fd);
}

// The command line is split into words as a shell splits it and run without one: the form the registrations
// write (a single-quoted path, here with blanks) starts the server; shell syntax in the value is refused, said,
// and none of it runs.
TEST_F(LocalServerTest, TheCommandLineRunsWithoutAShell) {
  const std::string folder = root_.path() + "/server programs";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(CV_RPC_SAMPLE_SERVER, folder + "/sample server");
  RegisterLocalServer(CLSID_RpcSample, "'" + folder + "/sample server'");
  ASSERT_TRUE(Activate());
  ASSERT_TRUE(Ended(ServerPid()));  // it leaves with its only client

  const std::string made = root_.path() + "/made";
  const std::string server = std::string("'") + CV_RPC_SAMPLE_SERVER + "' ";
  const std::string injected[] = {
      "; touch '" + made + "' #",
      server + "$(touch '" + made + "')",
      server + "`touch '" + made + "'`",
      server + "| touch '" + made + "' #",
  };
  for (const std::string& command : injected) {
    SCOPED_TRACE(command);
    RegisterLocalServer(CLSID_RpcSample, command);
    ComPtr<IUnknown> object;
    testing::internal::CaptureStderr();
    const HRESULT hr = CoCreateInstance(CLSID_RpcSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&object));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, hr);
    EXPECT_FALSE(object);
    EXPECT_NE(std::string::npos, said.find("(LocalServer32) is refused")) << said;
    EXPECT_FALSE(std::filesystem::exists(made));
    std::filesystem::remove(made);
  }
}

TEST_F(LocalServerTest, KilledClientsReferencesAreReleasedAtOnce) {
  int out[2];
  ASSERT_EQ(0, pipe(out));
  const pid_t client = fork();
  if (client == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(CV_RPC_SAMPLE_CLIENT, CV_RPC_SAMPLE_CLIENT, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char line[16] = {};
  const ssize_t got = read(out[0], line, sizeof line - 1);
  close(out[0]);
  ASSERT_GT(got, 0) << "the client did not get ready";
  EXPECT_EQ(std::string("ready\n"), std::string(line));
  const pid_t server = ServerPid();
  ASSERT_GT(server, 0);

  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
  // The server held an object for the client and the client's sink; both go with the connection.
  EXPECT_TRUE(Ended(server));
}

TEST_F(LocalServerTest, CallsToAVanishedServerFailDisconnectedAndActivationStartsAnother) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  const pid_t first = ServerPid();
  kill(first, SIGKILL);
  ASSERT_TRUE(Ended(first));
  UINT count = 0;
  EXPECT_EQ(RPC_E_DISCONNECTED, object->GetTypeInfoCount(&count));
  ComPtr<IDispatch> again = Activate();
  ASSERT_TRUE(again);
  EXPECT_NE(first, ServerPid());
  EXPECT_EQ(S_OK, again->GetTypeInfoCount(&count));
}

// A server killed outright is replaced by the very next activation, whether its process is still ending or
// already ended and not yet reaped: this process adopts the servers it starts, so the killed one stays a zombie
// (as a service's process does until its manager reaps it) while its record and socket file remain.
TEST_F(LocalServerTest, ActivationRightAfterTheServerWasKilledStartsAnother) {
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  std::set<pid_t> adopted;  // every server of this test is this process's child, to be reaped at the end
  {
    ComPtr<IDispatch> object = Activate();
    for (int round = 0; round < 5 && object; ++round) {
      SCOPED_TRACE(round);
      const pid_t server = ServerPid();
      ASSERT_GT(server, 0);
      adopted.insert(server);
      ASSERT_EQ(0, kill(server, SIGKILL));
      object = Activate();
      ASSERT_TRUE(object);
      EXPECT_NE(server, ServerPid());
      UINT count = 0;
      EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
    }
    adopted.insert(ServerPid());
  }
  // The last server leaves with its last client; the killed ones ended long ago.
  for (pid_t server : adopted) EXPECT_TRUE(Reaped(server)) << server;
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A message whose segment table promises more than follows, then the end of the stream.
std::string TruncatedMessage() {
  const uint32_t header[2] = {0, 1000};
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + "12345678";
}

// Sends bytes on a fresh connection, then closes the sending side; true once the server has closed its end.
bool ServerDropsPeer(const std::string& socketPath, const std::string& bytes) {
  const int fd = ConnectUnix(socketPath);
  if (fd < 0) return false;
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  char buffer[4096];
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    closed = n <= 0;
  }
  close(fd);
  return closed;
}

TEST_F(LocalServerTest, DamagedMessagesEndOnlyThatConnection) {
  ComPtr<IDispatch> object = Activate();
  ASSERT_TRUE(object);
  ClassRecord record;
  ASSERT_TRUE(ReadClassRecord(CLSID_RpcSample, &record));

  std::vector<std::string> messages{TruncatedMessage()};
  std::mt19937 random(20261212);
  for (int i = 0; i < 24; ++i) {
    std::string bytes(1 + random() % 4096, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    messages.push_back(bytes);
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ServerDropsPeer(record.socketPath, messages[i]));
  }
  ASSERT_TRUE(ProcessAlive(record.pid));
  BStr text(u"still here");
  VARIANT result;
  ASSERT_EQ(S_OK, Call(object.Get(), kEcho, {Text(text.Get())}, &result));
  EXPECT_EQ(u"still here", std::u16string(result.bstrVal));
  VariantClear(&result);
}

}  // namespace
