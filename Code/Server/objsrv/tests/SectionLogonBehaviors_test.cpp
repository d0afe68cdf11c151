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

}  // namespace
