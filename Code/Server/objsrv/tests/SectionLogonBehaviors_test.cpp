// A behaviour registered at a new vault's first log-on that keeps the section it was given while it lives (as a
// registrar that works on the section does): once registration is over it must be let go, or the section that
// ran the log-on never ends and nothing its client commits reaches the store.
#include "ObjectModelTestSupport.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <objsrv/KsomAutomation.h>

namespace {

constexpr CLSID kKeeperClass = {0x5E1B0001, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
constexpr char16_t kKeeperProgId[] = u"Keeper.Behaviour";

struct Keeper : CvObjectRoot, IKSRegisterBehavior {
  static inline int alive = 0;
  static inline int registrations = 0;
  Keeper() { ++alive; }
  ~Keeper() override { --alive; }
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<Keeper, IKSRegisterBehavior>(IID_IKSRegisterBehavior),
                                             CvEntryAs<Keeper, IKSRegisterBehavior>(IID_IDispatch), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT RegisterSystemBehaviors(IDispatch* section) override {
    ++registrations;
    section_ = section;
    return S_OK;
  }
  static HRESULT Make(IUnknown*, REFIID iid, void** out) {
    auto* keeper = new Keeper();
    keeper->AddRef();
    const HRESULT hr = keeper->QueryInterface(iid, out);
    keeper->Release();
    return hr;
  }
  ComPtr<IDispatch> section_;
};

class SectionLogonBehaviorsTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    Keeper::registrations = 0;
    IUnknown* factory = nullptr;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&Keeper::Make, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKeeperClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &keeper_));
    factory->Release();
    KsTestWriteString(HKEY_CLASSES_ROOT, std::u16string(kKeeperProgId) + u"\\CLSID", nullptr,
                      CvGuidToString(kKeeperClass));
    KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main") + u"\\RegisterBehaviors", kKeeperProgId, u"");
  }
  void TearDown() override {
    CoRevokeClassObject(keeper_);
    SectionTest::TearDown();
  }
  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }
  static std::u16string ListPath() { return KsDataStoreKeyPath(u"Main") + u"\\RegisterBehaviors"; }
  static void List(const char16_t* name) { KsTestWriteString(HKEY_LOCAL_MACHINE, ListPath(), name, u""); }
  static void Unlist(const char16_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListPath().c_str(), 0, KEY_SET_VALUE, &key));
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
  // The listed behaviour's data (its state after the colon).
  static std::u16string Listed(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
    char16_t data[128] = {};
    DWORD size = sizeof(data) - sizeof(char16_t);
    const LSTATUS read = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::u16string(data) : u"";
  }
  void LogOn() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  }

  DWORD keeper_ = 0;
};

// The first section registers the behaviour in its log-on; what it then makes and commits is there for the next.
TEST_F(SectionLogonBehaviorsTest, TheFirstSectionsCommitReachesTheStore) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> made;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Made"), &made)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  EXPECT_EQ(0, Keeper::alive) << "the behaviour outlived its registration";
  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Text();
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, later->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> found;
  EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"Made"), &found)) << Text();
}

// Once a vault is prepared, later log-ons pass the preparation over while nothing changed; a behaviour listed
// afterwards, or one whose class is installed afterwards, is still registered by the next log-on.
TEST_F(SectionLogonBehaviorsTest, ABehaviourListedOrInstalledAfterTheVaultWasPreparedIsRegisteredByTheNextLogOn) {
  ASSERT_NO_FATAL_FAILURE(Unlist(kKeeperProgId));
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LogOn());
  EXPECT_EQ(0, Keeper::registrations);

  List(kKeeperProgId);
  ASSERT_NO_FATAL_FAILURE(LogOn());
  EXPECT_EQ(1, Keeper::registrations);
  EXPECT_EQ(u":IsRegistered", Listed(kKeeperProgId));

  constexpr char16_t kLater[] = u"Later.Keeper";
  List(kLater);
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(LogOn());
  EXPECT_EQ(1, Keeper::registrations);
  EXPECT_EQ(u":IsNotInstalled", Listed(kLater));

  KsTestWriteString(HKEY_CLASSES_ROOT, std::u16string(kLater) + u"\\CLSID", nullptr, CvGuidToString(kKeeperClass));
  ASSERT_NO_FATAL_FAILURE(LogOn());
  EXPECT_EQ(2, Keeper::registrations);
  EXPECT_EQ(u":IsRegistered", Listed(kLater));
}

}  // namespace
