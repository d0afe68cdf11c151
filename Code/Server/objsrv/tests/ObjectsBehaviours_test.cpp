// The behaviours of an object's active object through the real section: each logic extension its class names
// is created by class ID, initialised with the section's host object and the object's typed wrapper, and
// added under its name; an extension whose class is not registered fails the active object.
#include "KsModelIds.h"
#include "ObjectModelTestSupport.h"

#include <Com/ObjectRoot.h>
#include <objsrv/KsomAutomation.h>

namespace {

constexpr CLSID kExtensionClass = {0x5A1E0001, 0x7C11, 0x4C3E, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}};
constexpr CLSID kHostClass = {0x5A1E0002, 0x7C11, 0x4C3E, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}};

// What the extensions were initialised with.
struct Seen {
  static inline int initialised = 0;
  static inline bool hostGiven = false;
  static inline bool typedGiven = false;
};

class TestExtension final : public CvObjectRoot, public IKSLogicExtension {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<TestExtension, IKSLogicExtension>(),
                                             CvEntryAs<TestExtension, IKSLogicExtension>(IID_IDispatch), CvEndEntry()};
    return table;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Initialize(IDispatch* host, IDispatch* typedObject) override {
    ++Seen::initialised;
    Seen::hostGiven = host != nullptr;
    Seen::typedGiven = typedObject != nullptr;
    return S_OK;
  }
  HRESULT Terminate() override { return S_OK; }
};

class TestHost final : public CvObjectRoot, public IPersistKSSection, public IDispatch {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<TestHost, IPersistKSSection>(), CvEntry<TestHost, IDispatch>(),
                                             CvEndEntry()};
    return table;
  }
  HRESULT GetClassID(BSTR* text) override { return *text = SysAllocString(u"host"), S_OK; }
  HRESULT InitializeSection(IKSSection*) override { return S_OK; }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

class BehavioursTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    Seen::initialised = 0;
    for (auto [clsid, create, cookie] :
         {std::tuple{kExtensionClass, &CvCreator<TestExtension>::CreateInstance, &extensionCookie_},
          std::tuple{kHostClass, &CvCreator<TestHost>::CreateInstance, &hostCookie_}}) {
      ComPtr<IUnknown> factory;
      ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
      ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie));
    }
    OLECHAR host[40];
    StringFromGUID2(kHostClass, host, 40);
    ASSERT_EQ(S_OK, section_->put_HostProgID(BStr(host))) << Text();
  }
  void TearDown() override {
    CoRevokeClassObject(extensionCookie_);
    CoRevokeClassObject(hostCookie_);
    ObjectModelTest::TearDown();
  }
  // A logic extension named name, of class clsid, attached to the document class.
  void AttachExtension(const char16_t* name, REFCLSID clsid) {
    ComPtr<IDispatch> comRef;
    ASSERT_EQ(S_OK, As<IKSMetaStore3>(metaStore_.Get(), IID_IKSMetaStore3)->AddLogicExtension(BStr(name), &comRef))
        << Text();
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    ASSERT_EQ(S_OK, As<IKSComRef>(comRef.Get(), IID_IKSComRef)->put_CLSID(BStr(text))) << Text();
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())
                        ->AddRelation(nullptr, PersistentOf(comRef.Get()).Get(), kKsClassLogicExtensionLink, 0))
        << Text();
  }
  DWORD extensionCookie_ = 0, hostCookie_ = 0;
};

TEST_F(BehavioursTest, TheClassesExtensionsAreMadeInitialisedAndKeptByName) {
  ASSERT_NO_FATAL_FAILURE(AttachExtension(u"Vendor.Checker", kExtensionClass));
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  ComPtr<IDispatch> active;
  ASSERT_EQ(S_OK, document->GetActiveObject(&active)) << Text();
  EXPECT_EQ(1, Seen::initialised);
  EXPECT_TRUE(Seen::hostGiven);
  EXPECT_TRUE(Seen::typedGiven);
  // The same active object while it is held: the extensions are not made again.
  ComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, document->GetActiveObject(&again)) << Text();
  EXPECT_EQ(1, Seen::initialised);
}

TEST_F(BehavioursTest, AnExtensionWhoseClassIsNotRegisteredFailsTheActiveObject) {
  const CLSID unknown = {0x5A1E00FF, 0x7C11, 0x4C3E, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF}};
  ASSERT_NO_FATAL_FAILURE(AttachExtension(u"Vendor.Missing", unknown));
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  ComPtr<IDispatch> active;
  EXPECT_EQ(KSOM_E_CANNOTGETACTIVEOBJECT, document->GetActiveObject(&active));
  EXPECT_EQ(nullptr, active.Get());
}

}  // namespace
