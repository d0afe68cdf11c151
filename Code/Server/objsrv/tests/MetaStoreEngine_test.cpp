// The meta store over the real engine, reached as a client reaches it: the server (aggregated), a data store,
// sections opened as the test's account. The first section of a vault creates the meta store with the bootstrap
// schema; later sections find that one; classes and property sets made and committed in one section are found
// in the next.
#include "AccountsTestSupport.h"
#include "CKSServer.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsBootstrapSchema.h"
#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "KsPropertyPath.h"
#include "KsStringCache.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// The controlling object the server is made under, as the vault server's would be.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown) {
      *ppv = this;
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  IUnknown* inner = nullptr;
};

GUID ObjectIdOf(IUnknown* wrapper) {
  GUID id{};
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> object;
  ComPtr<IKSObject> persistent;
  if (SUCCEEDED(wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->GetPersistentObject(&object)) &&
      SUCCEEDED(object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)))) {
    persistent->GetID(&id);
  }
  return id;
}

std::u16string Braced(REFGUID id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

class MetaStoreEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    KsErrorTable* table = KsGetModuleErrorTable();
    if (!table->messageTexts || !table->messageTexts[0]) KsInitErrorTable(table, KsGetOwnModule());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    ASSERT_EQ(S_OK, KsNewServerObject(&outer_, library_, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner)));
    made->Release();
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&server_)));
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/Vault";
    ASSERT_EQ(S_OK, server_->CreateDataStore(BStr(u"Vault").Get(), BStr(folder + u"/streams").Get(),
                                             BStr(folder + u"/data").Get(), BStr(u"").Get()))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Vault").Get(), &store_));
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown, reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    store_.Reset();
    server_.Reset();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
    }
    if (outer_.inner) outer_.inner->Release();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }
  HRESULT OpenSection(ComPtr<IKSSection>& section) {
    return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
  }
  // The meta store of a new section; skips the test where the log-on is not built into this library.
  void OpenMetaStore(ComPtr<IKSSection>& section, ComPtr<IKSMetaStore>& metaStore) {
    HRESULT hr = OpenSection(section);
    if (hr == E_NOTIMPL) GTEST_SKIP() << "the log-on is not part of this library yet";
    ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  Outer outer_;
  ComPtr<IKSServer> server_;
  ComPtr<IKSDataStore> store_;
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(MetaStoreEngineTest, CreatedOnceWithItsBootstrapSchemaAndFoundAfterwards) {
  std::vector<GUID> classIds;
  GUID storeId{};
  {
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore;
    OpenMetaStore(section, metaStore);
    if (IsSkipped() || HasFatalFailure()) return;
    storeId = ObjectIdOf(metaStore.Get());
    EXPECT_NE(GUID{}, storeId);
    ComPtr<IKSExtendedMetaStore> extended;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedMetaStore, reinterpret_cast<void**>(&extended)));
    for (LONG kind = 0; kind < 16; ++kind) {
      GUID id{};
      EXPECT_EQ(S_OK, extended->GetBootstrapClassID(kind, &id)) << kind;
      classIds.push_back(id);
    }
    GUID none{};
    EXPECT_EQ(E_INVALIDARG, extended->GetBootstrapClassID(16, &none));
    ASSERT_EQ(S_OK, section->Commit());
  }

  ComPtr<IKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  OpenMetaStore(section, metaStore);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Braced(storeId), Braced(ObjectIdOf(metaStore.Get())));  // found, not made again
  ComPtr<IKSExtendedMetaStore> extended;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedMetaStore, reinterpret_cast<void**>(&extended)));
  ComPtr<IKSMetaStore2> store2;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store2)));
  VARIANT_BOOL roleBased = VARIANT_FALSE;
  EXPECT_EQ(S_OK, store2->get_UseRoleBasedSecurity(&roleBased));
  EXPECT_EQ(VARIANT_TRUE, roleBased);

  // Each kind's class exists under its name, with the kind's class ID as its own ID.
  for (LONG kind = 0; kind < 16; ++kind) {
    SCOPED_TRACE(kind);
    GUID id{};
    EXPECT_EQ(S_OK, extended->GetBootstrapClassID(kind, &id));
    EXPECT_EQ(Braced(classIds[static_cast<size_t>(kind)]), Braced(id));
    ComPtr<IKSClass> cls;
    BStr name(KsLoadStringCached(KsBootstrapKindOf(kind)->nameId));
    ASSERT_EQ(S_OK, metaStore->GetClass(name, &cls)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(Braced(id), Braced(ObjectIdOf(cls.Get())));
    LONG style = -1;
    EXPECT_EQ(S_OK, cls->get_InheritanceStyle(&style));
    EXPECT_EQ(KsBootstrapKindOf(kind)->inheritanceStyle, style);
  }
  // The context class is an enclosure over the context link.
  ComPtr<IKSClass> contextClass;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSContext"), &contextClass));
  ComPtr<IKSRoleBasedSecuredClass> secured;
  ASSERT_EQ(S_OK, contextClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
  VARIANT_BOOL enclosure = VARIANT_FALSE;
  EXPECT_EQ(S_OK, secured->get_IsEnclosure(&enclosure));
  EXPECT_EQ(VARIANT_TRUE, enclosure);
  BStr role;
  EXPECT_EQ(S_OK, secured->get_EnclosureLinkRole(&role));
  EXPECT_EQ(u"{04750721-ED4F-11D0-B37E-000000000000}", role.View());
  // Every bootstrap property set is there with its definitions.
  for (const KsBootstrapPropertySet& table : KsBootstrapPropertySets()) {
    BStr setName(KsLoadStringCached(table.nameId));
    SCOPED_TRACE(WideToUtf8(setName.View()));
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(setName, &set)) << WideToUtf8(KsTestThreadErrorText());
    for (const KsBootstrapDefinition& record : table.definitions) {
      const OLECHAR* bare = nullptr;
      LONG elementType = 0;
      BOOL local = FALSE;
      ASSERT_EQ(S_OK, KsDecodePropertyName(KsLoadStringCached(record.nameId), true, &bare, &elementType, &local));
      ComPtr<DKSPropertyDef2> definition;
      EXPECT_EQ(S_OK, set->GetPropertyDef(BStr(bare), &definition)) << WideToUtf8(bare);
    }
  }
}

// The meta store is the vault's role-based security definition: the privileges made through it are the ones
// that the rights of the vault's classes name, and while it names no change privilege anyone may assign them.
TEST_F(MetaStoreEngineTest, TheMetaStoreIsTheVaultsSecurityDefinition) {
  ComPtr<IKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  OpenMetaStore(section, metaStore);
  if (IsSkipped() || HasFatalFailure()) return;
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
  ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSExtendedRoleBasedSecurityDefinition,
                                            reinterpret_cast<void**>(&definition)));
  BStr changeName;
  EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, definition->get_ChangePrivilegeName(&changeName));
  ComPtr<IKSPrivilege> privilege;
  ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"MayDraw"), BStr(u"May draw"), &privilege))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSUserRole> role;
  ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(u"Drafters"), BStr(u"Drafters"), &role))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, definition->GetUserRole(BStr(u"Drafters"), &role)) << WideToUtf8(KsTestThreadErrorText());

  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSExtendedRoleBasedSecuredClass2> rights;
  ASSERT_EQ(S_OK, cls->QueryInterface(IID_IKSExtendedRoleBasedSecuredClass2, reinterpret_cast<void**>(&rights)));
  ComPtr<IDispatch> asDispatch;
  ASSERT_EQ(S_OK, privilege->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&asDispatch)));
  ASSERT_EQ(S_OK, rights->put_CanCreate(asDispatch.Get())) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IDispatch> read;
  ASSERT_EQ(S_OK, rights->get_CanCreate(&read)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPrivilege> found;
  ASSERT_TRUE(read);
  ASSERT_EQ(S_OK, read->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&found)));
  BStr name;
  EXPECT_EQ(S_OK, found->get_Name(&name));
  EXPECT_EQ(u"MayDraw", name.View());
}

TEST_F(MetaStoreEngineTest, ClassesAndPropertySetsOfOneSectionAreFoundInTheNext) {
  {
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore;
    OpenMetaStore(section, metaStore);
    if (IsSkipped() || HasFatalFailure()) return;
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Title"), &set)) << WideToUtf8(KsTestThreadErrorText());
    BStr display;
    EXPECT_EQ(S_OK, cls->get_DisplayName(&display));
    EXPECT_EQ(u"Drawing", display.View());
    ASSERT_EQ(S_OK, section->Commit());
  }
  ComPtr<IKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  OpenMetaStore(section, metaStore);
  if (HasFatalFailure()) return;
  ComPtr<IKSClass> cls;
  EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing"), &cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPropertySet> set;
  EXPECT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"Title"), &set)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSClass> again;
  EXPECT_EQ(KSOM_E_KSCLASSEXISTS, metaStore->AddClass(BStr(u"Drawing"), &again));
  EXPECT_EQ(KSOM_E_KSPROPERTYSETEXISTS, metaStore->AddPropertySet(BStr(u"Title"), &set));
}

}  // namespace
