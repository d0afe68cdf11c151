// The activation mark: whatever could make activation answer otherwise moves it; nothing else does.
#include <ComRuntime/ActivationMark.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <Base/StateRoot.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

constexpr CLSID kMarked = {0x3D7A51E2, 0x0C4B, 0x4E61, {0x9A, 0x13, 0x52, 0x6E, 0x0D, 0x88, 0x41, 0x2C}};

HRESULT MakeNothing(IUnknown*, REFIID, void** out) {
  *out = nullptr;
  return E_NOTIMPL;
}

class ActivationMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, CvClassFactory::Make(&MakeNothing, IID_IClassFactory, reinterpret_cast<void**>(&factory_)));
  }
  void TearDown() override {
    if (cookie_) CoRevokeClassObject(cookie_);
    factory_.Reset();
    CoUninitialize();
  }
  void Register(DWORD flags = REGCLS_MULTIPLEUSE) {
    ASSERT_EQ(S_OK, CoRegisterClassObject(kMarked, factory_.Get(), CLSCTX_INPROC_SERVER, flags, &cookie_));
  }
  void Revoke() {
    ASSERT_EQ(S_OK, CoRevokeClassObject(cookie_));
    cookie_ = 0;
  }
  static void WriteClassKey(const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, path, &key));
    RegCloseKey(key);
  }

  CvTempStateRoot root_;
  ComPtr<IClassFactory> factory_;
  DWORD cookie_ = 0;
};

TEST_F(ActivationMarkTest, MovesWithWhatActivationReads) {
  const struct Case {
    const char* what;
    std::function<void()> before;  // not part of the change
    std::function<void()> change;
    bool moves;
  } cases[] = {
      {"nothing", nullptr, [] {}, false},
      {"a look-up that finds nothing", nullptr,
       [] {
         ComPtr<IClassFactory> none;
         EXPECT_EQ(REGDB_E_CLASSNOTREG, CoGetClassObject(kMarked, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                         reinterpret_cast<void**>(&none)));
       },
       false},
      {"a class registered", nullptr, [this] { Register(); }, true},
      {"a class revoked", [this] { Register(); }, [this] { Revoke(); },
       true},
      {"local servers suspended", nullptr, [] { CoSuspendClassObjects(); }, true},
      {"a class key written in the registry", nullptr,
       [] { WriteClassKey(u"CLSID\\{3D7A51E2-0C4B-4E61-9A13-526E0D88412C}\\InprocServer32"); },
       true},
      {"an emulating class set", [] { WriteClassKey(u"CLSID\\{3D7A51E2-0C4B-4E61-9A13-526E0D88412C}"); },
       [] { EXPECT_EQ(S_OK, CoTreatAsClass(kMarked, CLSID_StdGlobalInterfaceTable)); }, true},
      // A class object found earlier may be a proxy into the apartment that ended.
      {"an apartment ended that registered nothing", nullptr,
       [] {
         std::thread([] {
           ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
           CoUninitialize();
         }).join();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    CvActivationMark mark;
    ASSERT_EQ(S_OK, CvGetActivationMark(&mark));
    EXPECT_FALSE(CvActivationChangedSince(mark));
    c.change();
    EXPECT_EQ(c.moves, CvActivationChangedSince(mark));
    if (cookie_) Revoke();
  }
}

// A class object found in one apartment is not another's: the mark of another apartment differs, and a thread in
// no apartment has none.
TEST_F(ActivationMarkTest, BelongsToItsApartment) {
  CvActivationMark mark;
  ASSERT_EQ(S_OK, CvGetActivationMark(&mark));
  bool changedInMta = false;
  std::thread([&] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    changedInMta = CvActivationChangedSince(mark);
    CoUninitialize();
  }).join();
  EXPECT_TRUE(changedInMta);
  HRESULT outside = S_OK;
  CvActivationMark none;
  std::thread([&] { outside = CvGetActivationMark(&none); }).join();
  // A thread that joined no apartment uses the MTA while it exists (another test may have made it for good).
  if (outside != S_OK) {
    EXPECT_EQ(CO_E_NOTINITIALIZED, outside);
    EXPECT_TRUE(CvActivationChangedSince(none));
  }
}

// The MTA's last member leaving disconnects the proxies it received, a class object among them, though the MTA
// itself lives on: a mark taken before is not equal once the MTA is joined again.
TEST_F(ActivationMarkTest, MovesWhenTheMtaEmpties) {
  bool emptied = false;
  bool changed = false;
  std::thread([&] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CvActivationMark mark;
    ASSERT_EQ(S_OK, CvGetActivationMark(&mark));
    CoUninitialize();
    // Another test in this process may have kept the MTA for good; then nothing was disconnected.
    CvActivationMark outside;
    emptied = CvGetActivationMark(&outside) == CO_E_NOTINITIALIZED;
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    changed = CvActivationChangedSince(mark);
    CoUninitialize();
  }).join();
  if (emptied) EXPECT_TRUE(changed);
}

}  // namespace
