// The apartment pool: creations land in the first idle apartment, are called on that apartment's thread through
// the marshalled pointer, grow the pool when every apartment is busy (up to its limit, then share), restart
// an apartment whose thread ended, and give back the threads of idle apartments beyond the floor.
#include "ApartmentPool.h"

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// An object that counts itself in its apartment's load and answers any Invoke with its thread's ID.
class WhereObject final : public CvObjectRoot, public IDispatch {
 public:
  WhereObject() : CvObjectRoot(false), load_(ApartmentPool::CurrentLoad()), thread_(GetCurrentThreadId()) {
    if (load_) load_->fetch_add(1);
  }
  ~WhereObject() override {
    if (load_) load_->fetch_sub(1);
  }
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<WhereObject, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(GetCurrentThreadId());
    return thread_ == GetCurrentThreadId() ? S_OK : RPC_E_WRONG_THREAD;
  }

 private:
  std::atomic<int>* load_;
  DWORD thread_;
};

DWORD ThreadOf(IDispatch* object) {
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(S_OK, object->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  return static_cast<DWORD>(result.lVal);
}

class ApartmentPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }

  ComPtr<IDispatch> Create(ApartmentPool& pool) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, pool.CreateInstance(&CvCreator<WhereObject>::CreateInstance, IID_IDispatch,
                                        reinterpret_cast<void**>(&made)));
    return made;
  }

  CvTempStateRoot root_;
};

TEST_F(ApartmentPoolTest, IdleApartmentsServeInOrderAndBusyOnesMakeThePoolGrowUpToItsLimit) {
  ApartmentPool pool(2, nullptr, nullptr, 3);
  // An object released at once leaves its apartment idle: the next request goes to the same, first one.
  const DWORD first = ThreadOf(Create(pool).Get());
  EXPECT_NE(GetCurrentThreadId(), first);
  EXPECT_EQ(first, ThreadOf(Create(pool).Get()));

  std::vector<ComPtr<IDispatch>> held;
  std::vector<DWORD> threads;
  for (int i = 0; i < 3; ++i) {
    held.push_back(Create(pool));
    threads.push_back(ThreadOf(held.back().Get()));
  }
  EXPECT_EQ(3u, pool.Size());  // the third object made a third apartment
  EXPECT_EQ(first, threads[0]);
  EXPECT_NE(threads[0], threads[1]);
  EXPECT_NE(threads[1], threads[2]);
  EXPECT_NE(threads[0], threads[2]);

  // At the limit, the apartments are shared from the first one on.
  held.push_back(Create(pool));
  EXPECT_EQ(3u, pool.Size());
  EXPECT_EQ(first, ThreadOf(held.back().Get()));
}

TEST_F(ApartmentPoolTest, AnEndedApartmentIsStartedAgainByTheRequestThatPicksIt) {
  ApartmentPool pool(1, nullptr, nullptr, 1);
  const DWORD before = ThreadOf(Create(pool).Get());
  pool.QuitApartments();
  ASSERT_TRUE(pool.WaitForApartments(INFINITE));
  ComPtr<IDispatch> after = Create(pool);
  ASSERT_TRUE(after);
  EXPECT_NE(before, ThreadOf(after.Get()));
  EXPECT_EQ(1u, pool.Size());
}

// Counts the apartments that left; a test waits for a number of them (a bound against a hang, not a measure).
class Departures {
 public:
  void Left() {
    std::lock_guard lock(mutex_);
    ++left_;
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return left_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int left_ = 0;
};

// Apartments the pool grew by leave once idle, one holding an object does not, and the floor never does; the
// pool's rules hold for what is left: the first idle apartment serves, and one that left is started again by
// the request that picks it.
TEST_F(ApartmentPoolTest, IdleApartmentsBeyondTheFloorGiveTheirThreadsBack) {
  Departures departures;
  ApartmentPool pool(1, nullptr, [&] { departures.Left(); }, 8, /*idleEnd=*/20);
  std::vector<ComPtr<IDispatch>> held;
  std::vector<DWORD> threads;
  for (int i = 0; i < 4; ++i) {
    held.push_back(Create(pool));
    threads.push_back(ThreadOf(held.back().Get()));
  }
  ASSERT_EQ(4u, pool.Size());
  held[1].Reset();
  held[2].Reset();
  ASSERT_TRUE(departures.WaitFor(2));
  EXPECT_EQ(2u, pool.Running());  // the floor, idle or not, and the apartment that holds an object
  EXPECT_EQ(threads[0], ThreadOf(held[0].Get()));
  EXPECT_EQ(threads[3], ThreadOf(held[3].Get()));

  // The first apartment that can take an object is the second, which left: it starts again.
  ComPtr<IDispatch> again = Create(pool);
  ASSERT_TRUE(again);
  EXPECT_NE(threads[1], ThreadOf(again.Get()));
  EXPECT_NE(threads[3], ThreadOf(again.Get()));
  EXPECT_EQ(3u, pool.Running());
  EXPECT_EQ(4u, pool.Size());
}

TEST_F(ApartmentPoolTest, RefusesANullOutPointerAndPassesTheCreatorsFailure) {
  ApartmentPool pool(1, nullptr, nullptr);
  EXPECT_EQ(E_POINTER, pool.CreateInstance(&CvCreator<WhereObject>::CreateInstance, IID_IDispatch, nullptr));
  ComPtr<IUnknown> made;
  EXPECT_EQ(E_NOINTERFACE, pool.CreateInstance(&CvCreator<WhereObject>::CreateInstance, IID_IClassFactory,
                                               reinterpret_cast<void**>(&made)));
  EXPECT_FALSE(made);
}

}  // namespace
