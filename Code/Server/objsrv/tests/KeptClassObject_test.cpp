// A kept class object serves only while activation would answer the same in the calling apartment: a class
// revoked or registered again is seen by the next creation, and another apartment finds its own answer.
#include "KsKeptClassObject.h"

#include <Base/StateRoot.h>
#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr CLSID kKept = {0x5F2C8E14, 0x6A0D, 0x4B97, {0xA3, 0x58, 0x1E, 0x7C, 0x90, 0x2B, 0x64, 0xD1}};

// The class objects tell themselves apart by their creation's result.
HRESULT FirstMakes(IUnknown*, REFIID, void** out) {
  *out = nullptr;
  return E_ABORT;
}
HRESULT SecondMakes(IUnknown*, REFIID, void** out) {
  *out = nullptr;
  return E_ACCESSDENIED;
}

class KeptClassObject : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override {
    if (cookie_) CoRevokeClassObject(cookie_);
    kept_.Forget();
    CoUninitialize();
  }
  void Register(CvCreateFunction create) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKept, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
  }
  void Revoke() {
    ASSERT_EQ(S_OK, CoRevokeClassObject(cookie_));
    cookie_ = 0;
  }
  HRESULT Create() {
    ComPtr<IUnknown> made;
    return kept_.CreateInstance(IID_IUnknown, reinterpret_cast<void**>(&made));
  }

  CvTempStateRoot root_;
  KsKeptClassObject kept_{kKept};
  DWORD cookie_ = 0;
};

TEST_F(KeptClassObject, SeesEveryChangeOfTheRegistration) {
  const struct Step {
    const char* what;
    std::function<void()> change;
    HRESULT expected;
  } steps[] = {
      {"not registered", nullptr, REGDB_E_CLASSNOTREG},
      {"registered", [this] { Register(&FirstMakes); }, E_ABORT},
      {"revoked", [this] { Revoke(); }, REGDB_E_CLASSNOTREG},
      {"registered again with another class object", [this] { Register(&SecondMakes); },
       E_ACCESSDENIED},
      {"asked from the MTA, which the apartment's registration does not serve",
       [this] {
         HRESULT inMta = S_OK;
         std::thread([&] {
           CoInitializeEx(nullptr, COINIT_MULTITHREADED);
           inMta = Create();
           CoUninitialize();
         }).join();
         EXPECT_EQ(REGDB_E_CLASSNOTREG, inMta);
       },
       E_ACCESSDENIED},
      {"forgotten", [this] { kept_.Forget(); }, E_ACCESSDENIED},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.change) step.change();
    EXPECT_EQ(step.expected, Create());
  }
}

// A registered class object that counts how often activation finds it (asks it for its factory face).
class CountedFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IClassFactory) ++found;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's frame
  HRESULT CreateInstance(IUnknown*, REFIID, void** out) override {
    *out = nullptr;
    return E_ABORT;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  std::atomic<ULONG> refs{1};
  int found = 0;
};

// While nothing changes the class object is found once, whatever the number of creations; a change finds it again.
TEST_F(KeptClassObject, FindsTheClassObjectOnceWhileNothingChanges) {
  CountedFactory counted;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKept, &counted, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
  const int before = counted.found;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(E_ABORT, Create());
  EXPECT_EQ(before + 1, counted.found);
  Revoke();
  Register(&SecondMakes);
  EXPECT_EQ(E_ACCESSDENIED, Create());
  EXPECT_EQ(before + 1, counted.found);
}

}  // namespace
