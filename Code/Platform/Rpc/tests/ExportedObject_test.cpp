// The capabilities of exported objects, in one process: an exported proxy of another apartment's object is keyed
// by that object, which the proxy does not keep alive. Once the object's apartment has ended and the object is gone,
// a new object that takes its address gets a capability of its own, not the old one (whose calls answer
// CO_E_OBJNOTCONNECTED); and the old capability's end leaves the new one's entry alone.
#include "ExportedObject.h"
#include "RpcLoop.h"

#include <ComRuntime/Apartments.h>
#include <ComRuntime/Marshal.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <new>
#include <thread>

namespace {

// An object that always lives at the same address (one at a time): the memory of the one before it, as an
// allocator may give it.
class SameAddressObject : public CvObjectRoot, public IUnknown {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<SameAddressObject, IUnknown>(), CvEndEntry()};
    return table;
  }
  static void* operator new(size_t size) {
    if (size > sizeof(slot_) || taken_) throw std::bad_alloc();
    taken_ = true;
    return slot_;
  }
  static void operator delete(void*) { taken_ = false; }
  static bool Taken() { return taken_; }

  static ComPtr<IUnknown> Make() {
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, CvCreator<SameAddressObject>::CreateInstance(nullptr, IID_IUnknown,
                                                                  reinterpret_cast<void**>(&object)));
    return object;
  }

 private:
  alignas(std::max_align_t) static inline unsigned char slot_[256];
  static inline std::atomic<bool> taken_{false};
};

// A thread in a single-threaded apartment of its own that serves its queue until destroyed (its apartment then ends).
class StaThread {
 public:
  StaThread() {
    std::promise<DWORD> ready;
    auto id = ready.get_future();
    thread_ = std::thread([ready = std::move(ready)]() mutable {
      CvEnsureMessageQueue();
      const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      ready.set_value(GetCurrentThreadId());
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (SUCCEEDED(joined)) CoUninitialize();
    });
    id_ = id.get();
  }
  ~StaThread() { End(); }
  void End() {
    if (!thread_.joinable()) return;
    Run([] { PostQuitMessage(0); });
    thread_.join();
  }
  // Runs f on the thread (as a queue item); the caller waits without serving its own queue.
  template <class F>
  auto Run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    CvPostThreadCall(id_, [](void* t) { (*static_cast<decltype(task)*>(t))(); }, &task);
    return result.get();
  }

 private:
  std::thread thread_;
  DWORD id_ = 0;
};

// The I/O thread's capability for ref, served to peer, and the reference behind it.
struct Export {
  cvwire::ComObject::Client cap = nullptr;
  std::shared_ptr<ExportedRef> behind;
};

Export ExportTo(const std::shared_ptr<ExportedRef>& ref, const std::shared_ptr<CvCallerIdentity>& peer) {
  Export made;
  RpcLoop::Instance().Run([&] {
    made.cap = ExportObject(ref, peer);
    made.behind = OwnExportBehind(made.cap);
  });
  return made;
}

void Drop(Export& exported) {
  RpcLoop::Instance().Run([&] { exported.cap = nullptr; });
  exported.behind.reset();
}

class ExportedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ExportedObjectTest, ANewObjectAtAGoneProxiedObjectsAddressGetsACapabilityOfItsOwn) {
  auto peer = std::make_shared<CvCallerIdentity>();
  StaThread owner;
  // The object lives in owner's apartment; this apartment holds a proxy of it, which is exported.
  IStream* stream = owner.Run([] {
    ComPtr<IUnknown> object = SameAddressObject::Make();
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object.Get(), &s));
    return s;
  });
  ASSERT_NE(nullptr, stream);
  ComPtr<IUnknown> proxy;
  ASSERT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, reinterpret_cast<void**>(&proxy)));
  std::shared_ptr<ExportedRef> proxyRef = ExportedRef::Make(proxy.Get());
  ASSERT_TRUE(proxyRef);
  ASSERT_NE(proxyRef->Object(), proxyRef->Identity());  // called past the proxy, keyed by the object behind it
  const IUnknown* gone = proxyRef->Identity();
  Export old = ExportTo(proxyRef, peer);
  ASSERT_EQ(proxyRef.get(), old.behind.get());

  // The owner's apartment ends: the proxy is disconnected and the object freed; a new one takes its address.
  owner.End();
  ASSERT_FALSE(SameAddressObject::Taken());
  ComPtr<IUnknown> fresh = SameAddressObject::Make();
  ASSERT_EQ(gone, fresh.Get());
  std::shared_ptr<ExportedRef> freshRef = ExportedRef::Make(fresh.Get());
  ASSERT_TRUE(freshRef);
  Export renewed = ExportTo(freshRef, peer);
  EXPECT_EQ(freshRef.get(), renewed.behind.get());

  // The old capability going does not take the new one's entry with it: the object keeps its one capability.
  const size_t serving = ExportedObjectCount();
  Drop(old);
  ASSERT_EQ(serving - 1, ExportedObjectCount());
  Export again = ExportTo(ExportedRef::Make(fresh.Get()), peer);
  EXPECT_EQ(freshRef.get(), again.behind.get());

  Drop(again);
  Drop(renewed);
  proxyRef.reset();
  freshRef.reset();
}

}  // namespace
