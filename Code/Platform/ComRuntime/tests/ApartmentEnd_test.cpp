// The end of an apartment: what the runtime held for it is released on its thread (objects that other
// apartments reach through proxies or marshal packets see their last release), the proxies answer
// CO_E_OBJNOTCONNECTED, and a server module whose objects are all gone really unloads while its proxies live.
#include "ApartmentThread.h"

#include <ComRuntime/Activation.h>

#include <ComRtSample/SampleServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <Registry/Registry.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A Probe that counts the live instances, so a leaked reference shows as a live object.
class Tracked : public Probe {
 public:
  Tracked() { ++live; }
  ~Tracked() {
    releasedAtEnd = released.load();
    --live;
  }
  static ComPtr<IDispatch> Make() {
    ComPtr<IDispatch> out;
    CvCreator<Tracked>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    return out;
  }
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> releasedAtEnd{-1};  // ReleaseConnection calls the last instance saw
};

// Runs scenario in a process of its own (a death-test child started afresh, so no other test's apartments or
// loaded modules are there); it returns the unmet expectations, empty when all were met.
void ExpectCleanChild(std::string (*scenario)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failed = scenario();
        std::fprintf(stderr, "%s", failed.c_str());
        std::fflush(stderr);
        std::_Exit(failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

enum class Ending { CoUninitialize, ThreadExit };
enum class Held { Proxy, Packet };

// A thread that joins an STA, makes a Tracked object there, hands it out in a marshal stream and keeps it only
// through the runtime; End() lets its apartment end as `ending` says.
class OwnerSta {
 public:
  explicit OwnerSta(Ending ending) {
    std::promise<IStream*> made;
    auto stream = made.get_future();
    thread_ = std::thread([this, ending, made = std::move(made)]() mutable {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      IStream* s = nullptr;
      CoMarshalInterThreadInterfaceInStream(IID_IDispatch, Tracked::Make().Get(), &s);
      id_ = GetCurrentThreadId();
      made.set_value(s);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (ending == Ending::CoUninitialize) CoUninitialize();
    });
    stream_ = stream.get();
  }
  ~OwnerSta() { End(); }
  IStream* Stream() const { return stream_; }
  void End() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  std::thread thread_;
  DWORD id_ = 0;
  IStream* stream_ = nullptr;  // the packet; the stream object itself is released by whoever reads it
};

struct EndCase {
  const char* name;
  Ending ending;
  Held held;
};

class OwnerApartmentEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(OwnerApartmentEnd, ReleasesTheObjectAndDisconnectsItsProxies) {
  const EndCase& c = GetParam();
  const LONG locks = CvModuleLockCount();
  const int live = Tracked::live.load();
  ApartmentThread client;
  {
    OwnerSta owner(c.ending);
    ComPtr<IDispatch> proxy;
    if (c.held == Held::Proxy) {
      client.Run([&] {
        EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(owner.Stream(), IID_IDispatch,
                                                       reinterpret_cast<void**>(&proxy)));
      });
      ASSERT_TRUE(proxy);
    }
    EXPECT_EQ(live + 1, Tracked::live.load());
    owner.End();
    EXPECT_EQ(live, Tracked::live.load()) << "the object saw its last release";
    EXPECT_EQ(locks, CvModuleLockCount());
    if (c.held == Held::Proxy) {
      client.Run([&] {
        EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(proxy.Get(), kThreadId));
        ComPtr<IUnknown> other;
        EXPECT_EQ(CO_E_OBJNOTCONNECTED, proxy->QueryInterface(IID_IExternalConnection,
                                                              reinterpret_cast<void**>(&other)));
        proxy.Reset();
      });
    } else {
      client.Run([&] {
        ComPtr<IDispatch> late;
        EXPECT_EQ(CO_E_OBJNOTCONNECTED,
                  CoGetInterfaceAndReleaseStream(owner.Stream(), IID_IDispatch, reinterpret_cast<void**>(&late)));
      });
    }
  }
  EXPECT_EQ(locks, CvModuleLockCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerApartmentEnd,
    ::testing::Values(EndCase{"UninitialisedProxy", Ending::CoUninitialize, Held::Proxy},
                      EndCase{"ThreadExitProxy", Ending::ThreadExit, Held::Proxy},
                      EndCase{"UninitialisedPacket", Ending::CoUninitialize, Held::Packet},
                      EndCase{"ThreadExitPacket", Ending::ThreadExit, Held::Packet}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The client's STA ends while it still holds a proxy: the object gets its references and connections back, and
// the proxy, used later from anywhere, answers CO_E_OBJNOTCONNECTED.
TEST(ClientApartmentEnd, ReturnsTheReferencesAndDisconnectsTheProxy) {
  const LONG locks = CvModuleLockCount();
  ApartmentThread owner;
  Probe* probe = nullptr;
  ComPtr<IDispatch> object = owner.Run([&] { return Probe::Make(&probe); });
  IDispatch* leaked = nullptr;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IStream* stream = owner.Run([&] {
      IStream* s = nullptr;
      EXPECT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, object.Get(), &s));
      return s;
    });
    EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&leaked)));
    CoUninitialize();
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(leaked, kThreadId)) << "same thread, after its apartment ended";
  }).join();
  ASSERT_TRUE(leaked);
  EXPECT_EQ(probe->added.load(), probe->released.load());
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(leaked, kThreadId)) << "another thread";
  leaked->Release();
  owner.Run([&] { object.Reset(); });
  EXPECT_EQ(locks, CvModuleLockCount());
}

// Hands obj (an object of owner's apartment) to the calling thread's apartment through a marshal stream.
IDispatch* Unmarshalled(ApartmentThread& owner, IDispatch* obj) {
  IStream* stream = owner.Run([&] {
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IDispatch, obj, &s));
    return s;
  });
  IDispatch* out = nullptr;
  EXPECT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&out)));
  return out;
}

// A client STA thread that ends without CoUninitialize while it holds a proxy (two references to it): the end
// gives the object its references and its connection back once, on the object's apartment; the proxy left
// behind answers CO_E_OBJNOTCONNECTED from any thread and its release changes nothing. Repeated, because the
// fault it guards against (a release left queued to the object's apartment over the ended thread's stack)
// did not show in every run.
TEST(ClientThreadEnd, ReleasesWhatTheThreadHeldOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int live = Tracked::live.load();
    ApartmentThread owner;
    ComPtr<IDispatch> object = owner.Run([] { return Tracked::Make(); });
    auto* probe = static_cast<Probe*>(object.Get());
    IDispatch* leaked = nullptr;
    std::thread([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      leaked = Unmarshalled(owner, object.Get());
      EXPECT_EQ(owner.Id(), ThreadOf(leaked));
      leaked->AddRef();
    }).join();
    ASSERT_TRUE(leaked);
    EXPECT_EQ(1, probe->added.load());
    EXPECT_EQ(1, probe->released.load());
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, Call(leaked, kThreadId));
    leaked->Release();
    leaked->Release();
    EXPECT_EQ(1, probe->released.load());
    owner.Run([&] { object.Reset(); });
    EXPECT_EQ(live, Tracked::live.load());
  }
}

// A Probe that notes whether the thread it watches had visibly ended when its last connection was released.
class EndWitness : public Probe {
 public:
  static ComPtr<IDispatch> Make() {
    ComPtr<IDispatch> out;
    CvCreator<EndWitness>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    return out;
  }
  DWORD ReleaseConnection(DWORD type, DWORD reserved, BOOL last) override {
    if (watched) endVisibleAtRelease = WaitForSingleObject(watched, 0) == WAIT_OBJECT_0;
    return Probe::ReleaseConnection(type, reserved, last);
  }
  std::atomic<HANDLE> watched{nullptr};
  std::atomic<bool> endVisibleAtRelease{false};
};

struct ProxyHolder {
  ApartmentThread* owner;
  IDispatch* object;
  IDispatch* leaked = nullptr;
};

// A client STA thread made by CreateThread that ends without CoUninitialize while it holds a proxy: the proxy's
// references are given back before the thread's handle is signalled, so whoever waits for the handle finds
// them released.
TEST(ClientThreadEnd, ReleasesBeforeTheHandleIsSignalled) {
  ApartmentThread owner;
  ComPtr<IDispatch> object = owner.Run([] { return EndWitness::Make(); });
  auto* witness = static_cast<EndWitness*>(object.Get());
  ProxyHolder holder{&owner, object.Get()};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* raw) -> DWORD {
        auto* h = static_cast<ProxyHolder*>(raw);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        h->leaked = Unmarshalled(*h->owner, h->object);
        return 0;
      },
      &holder, CREATE_SUSPENDED, nullptr);
  ASSERT_TRUE(thread);
  witness->watched = thread;
  ResumeThread(thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  ASSERT_TRUE(holder.leaked);
  EXPECT_EQ(1, witness->released.load()) << "released by the time the end is visible";
  EXPECT_FALSE(witness->endVisibleAtRelease.load());
  witness->watched = nullptr;
  CloseHandle(thread);
  holder.leaked->Release();
  owner.Run([&] { object.Reset(); });
}

// The MTA's threads that end without CoUninitialize: when the last of them goes (nothing else hosted there),
// the proxies it received give their references back, and its objects are released with their proxies
// elsewhere disconnected. Runs in a process of its own (a death-test child), where no other test has joined or
// held the MTA.
class MtaThreadEnd : public ::testing::Test {
 protected:
  // An MTA client thread ends while it holds a proxy to an STA's object.
  static std::string ClientEnds() {
    ApartmentThread owner;
    ComPtr<IDispatch> object = owner.Run([] { return Tracked::Make(); });
    auto* probe = static_cast<Probe*>(object.Get());
    IDispatch* leaked = nullptr;
    std::thread([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      leaked = Unmarshalled(owner, object.Get());
    }).join();
    std::string failed;
    if (!leaked) return "no proxy; ";
    if (probe->added != 1 || probe->released != 1) failed += "connection not given back once; ";
    leaked->Release();
    if (probe->released != 1) failed += "released twice; ";
    owner.Run([&] { object.Reset(); });
    if (Tracked::live != 0) failed += "client's references kept; ";
    return failed;
  }
  // An MTA server thread ends while an STA client holds a proxy to its object.
  static std::string ServerEnds() {
    ApartmentThread client;
    std::promise<IStream*> made;
    std::promise<void> leave;
    std::thread server([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      IStream* s = nullptr;
      CoMarshalInterThreadInterfaceInStream(IID_IDispatch, Tracked::Make().Get(), &s);
      made.set_value(s);
      leave.get_future().wait();
    });
    IStream* stream = made.get_future().get();
    ComPtr<IDispatch> proxy = client.Run([&] {
      ComPtr<IDispatch> p;
      CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&p));
      return p;
    });
    leave.set_value();
    server.join();
    std::string failed;
    if (!proxy) return "no proxy; ";
    if (Tracked::live != 0) failed += "object kept after its apartment's last thread ended; ";
    client.Run([&] {
      if (Call(proxy.Get(), kThreadId) != CO_E_OBJNOTCONNECTED) failed += "proxy still connected; ";
      proxy.Reset();
    });
    return failed;
  }
};

TEST_F(MtaThreadEnd, LastClientThreadGivesItsProxiesBack) { ExpectCleanChild(&ClientEnds); }

TEST_F(MtaThreadEnd, LastServerThreadReleasesItsObjects) { ExpectCleanChild(&ServerEnds); }

// CoLockObjectExternal keeps an object alive without a proxy, counting connections, until the lock ends: by
// unlocking, by CoDisconnectObject or by the end of the object's apartment.
TEST(ExternalLock, HoldsTheObjectUntilTheLockEnds) {
  enum class Until { Unlock, Disconnect, ApartmentEnd };
  struct Case {
    const char* name;
    Until until;
    int released;  // ReleaseConnection calls the object sees
  };
  const Case cases[] = {{"unlock", Until::Unlock, 1}, {"disconnect", Until::Disconnect, 0},
                        {"apartment end", Until::ApartmentEnd, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int live = Tracked::live.load();
    const LONG locks = CvModuleLockCount();
    std::thread([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        ComPtr<IDispatch> object = Tracked::Make();
        Probe* probe = static_cast<Probe*>(object.Get());
        EXPECT_EQ(S_OK, CoLockObjectExternal(object.Get(), TRUE, TRUE));
        EXPECT_EQ(1, probe->added.load());
        IUnknown* raw = object.Get();
        object.Reset();
        EXPECT_EQ(live + 1, Tracked::live.load()) << "the lock keeps the object";
        if (c.until == Until::Unlock) {
          EXPECT_EQ(S_OK, CoLockObjectExternal(raw, FALSE, TRUE));
        }
        if (c.until == Until::Disconnect) {
          EXPECT_EQ(S_OK, CoDisconnectObject(raw, 0));
        }
        if (c.until != Until::ApartmentEnd) {
          EXPECT_EQ(live, Tracked::live.load());
        }
      }
      CoUninitialize();
    }).join();
    EXPECT_EQ(live, Tracked::live.load());
    EXPECT_EQ(c.released, Tracked::releasedAtEnd.load());
    EXPECT_EQ(locks, CvModuleLockCount());
  }
}

// The sample server, loaded by activation in an STA that then ends while the test's apartment holds a proxy to
// its object. Runs in a process of its own (a death-test child), where nothing else has loaded the module.
class ServerModuleUnload : public ::testing::Test {
 protected:
  static bool Loaded() {
    void* handle = dlopen(CV_SAMPLE_SERVER, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
  // Registers the class by hand (DllRegisterServer would load the module for its type library).
  static void Register() {
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_Sample) + u"\\InprocServer32";
    HKEY h = nullptr;
    RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &h);
    const std::u16string path = Utf8ToWide(CV_SAMPLE_SERVER);
    const std::u16string model = u"Apartment";
    RegSetValueExW(h, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegSetValueExW(h, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model.c_str()),
                   static_cast<DWORD>((model.size() + 1) * sizeof(char16_t)));
    RegCloseKey(h);
  }
  // The scenario; the first unmet expectation, or empty.
  static std::string Run() {
    CvTempStateRoot root;
    Register();
    const LONG locks = CvModuleLockCount();
    if (Loaded()) return "module loaded before the test";
    std::promise<IStream*> made;
    std::promise<DWORD> ownerId;
    std::thread owner([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      ComPtr<ISample> sample;
      IStream* s = nullptr;
      if (SUCCEEDED(CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_ISample,
                                     reinterpret_cast<void**>(&sample)))) {
        // Late binding fills the process-wide type information of the module's table.
        ComPtr<ITypeInfo> info;
        sample->GetTypeInfo(0, 0, &info);
        CoMarshalInterThreadInterfaceInStream(IID_ISample, sample.Get(), &s);
      }
      sample.Reset();
      ownerId.set_value(GetCurrentThreadId());
      made.set_value(s);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      CoUninitialize();
    });
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const DWORD ownerThread = ownerId.get_future().get();
    IStream* stream = made.get_future().get();
    ISample* proxy = nullptr;
    HRESULT hr = stream ? CoGetInterfaceAndReleaseStream(stream, IID_ISample, reinterpret_cast<void**>(&proxy))
                        : E_FAIL;
    PostThreadMessageW(ownerThread, WM_QUIT, 0, 0);
    owner.join();
    std::string failed;
    if (FAILED(hr) || !proxy) return "no proxy";
    if (CvModuleLockCount() != locks) failed += "module locks kept after the apartment ended; ";
    BSTR text = nullptr;
    if (proxy->Greet(nullptr, &text) != CO_E_OBJNOTCONNECTED) failed += "proxy still connected; ";
    CoFreeUnusedLibraries();
    if (!Loaded()) failed += "unloaded under a live proxy; ";
    proxy->Release();
    CoFreeUnusedLibraries();
    if (Loaded()) failed += "idle module still loaded; ";
    CoUninitialize();
    return failed;
  }
  // A client keeps the type information of an object whose module then goes idle.
  static std::string RunKeepingTypeInfo() {
    CvTempStateRoot root;
    Register();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<ITypeInfo> info;
    {
      ComPtr<ISample> sample;
      if (FAILED(CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_ISample,
                                  reinterpret_cast<void**>(&sample))))
        return "not created";
      if (FAILED(sample->GetTypeInfo(0, 0, &info)) || !info) return "no type information";
    }
    std::string failed;
    CoFreeUnusedLibraries();
    if (!Loaded()) failed += "unloaded under a client's type information; ";
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr || attr->guid != IID_ISample) failed += "type information broken; ";
    if (attr) info->ReleaseTypeAttr(attr);
    info.Reset();
    if (Loaded()) failed += "module kept after the last type information went; ";
    CoUninitialize();
    return failed;
  }
};

TEST_F(ServerModuleUnload, IdleModuleUnloadsOnceItsLastProxyIsGone) { ExpectCleanChild(&Run); }

TEST_F(ServerModuleUnload, TypeInformationKeepsItsModuleUntilReleased) { ExpectCleanChild(&RunKeepingTypeInfo); }

}  // namespace
