// EnvironmentModelTest: a vault with the document model's schema registered whose meta store names the environment
// class as its host, the environment of the fixture's section, the document-type, workflow and work-area template
// classes served as the vault server serves them, and the accounts of AccountsTestSupport.h for the tests of refused
// callers.
#pragma once

#include "QueryAs.h"
#include "AccountsTestSupport.h"
#include "doctype/CKSDocumentType.h"
#include "environment/CKSEDMEnvironment.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "edm/KsSectionEnvironment.h"
#include "worktemplate/KsWorkTemplateClasses.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomRoleSecurity.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>
#include <tuple>
#include <vector>

class EnvironmentModelTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    Register(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    edm::KsRegisterWorkflowClasses(cookies_);
    edm::KsRegisterWorkTemplateClasses(cookies_);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    OLECHAR clsid[40];
    ASSERT_TRUE(StringFromGUID2(CLSID_KSEDMEnvironment, clsid, 40));
    ASSERT_EQ(S_OK, metaStore->put_HostProgID(BStr(clsid))) << Text();
    environment_ = EnvironmentOf(section_.Get());
    ASSERT_TRUE(environment_);
    root_ = EnvironmentObject(section_.Get());
    ASSERT_TRUE(root_);
  }
  void TearDown() override {
    environment_.Reset();
    root_.Reset();
    edm::KsRevokeWorkflowClasses(cookies_);
    for (DWORD cookie : own_) CoRevokeClassObject(cookie);
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(accountsCookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    own_.push_back(cookie);
  }
  static ComPtr<IKSEDMEnvironment16> EnvironmentOf(IKSSection* section) {
    CKSError error;
    ComPtr<IKSEDMEnvironment> environment;
    EXPECT_EQ(S_OK, edm::KsGetSectionEnvironment(error, section, &environment)) << Text();
    return As<IKSEDMEnvironment16>(environment.Get(), IID_IKSEDMEnvironment16);
  }
  // The environment's persistent object: the meta store's.
  static ComPtr<IKSObject> EnvironmentObject(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(metaStore.Get(), IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    }
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  static ComPtr<IKSObject> Child(IKSObject* parent, REFGUID link, const std::u16string& name) {
    ComPtr<IKSObject> child;
    const HRESULT hr = parent->FindChildByInternalName(link, BStr(name.c_str()), &child);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? child : nullptr;
  }
  bool HasPrivilege(const std::u16string& key) { return Child(root_.Get(), kKsPrivilegesLink, key) != nullptr; }
  static bool Holds(IKSObject* holder, const std::u16string& key) {
    return Child(holder, kKsRoleGrantLink, key) != nullptr;
  }
  ComPtr<IKSRoleBasedSecurityDefinition> Security(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    return As<IKSRoleBasedSecurityDefinition>(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition);
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IUnknown> persistent;
    EXPECT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, model, &persistent));
    return As<IKSObject>(persistent.Get(), IID_IKSObject);
  }
  ComPtr<IKSObject> NewRole(const char16_t* name) {
    ComPtr<IKSUserRole> role;
    EXPECT_EQ(S_OK, Security(section_.Get())->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
    return role ? PersistentOf(role.Get()) : nullptr;
  }
  // Ends the fixture's section; its work is committed when commit is set.
  void EndSection(bool commit) {
    if (commit) {
      ASSERT_EQ(S_OK, section_->Commit()) << Text();
    }
    environment_.Reset();
    root_.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void Reopen() {
    ASSERT_NO_FATAL_FAILURE(Open());
    environment_ = EnvironmentOf(section_.Get());
    root_ = EnvironmentObject(section_.Get());
  }
  // Alice and bob may open and edit the vault's objects (their descriptors); by the roles assigned at the vault's
  // configuration root only alice may change the configuration. Committed; the accounts' user database in place of
  // the vault's own.
  void SecureForAccounts() {
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    for (IKSObject* object : {root.Get(), root_.Get()}) {
      ASSERT_EQ(S_OK, As<IKSObjectSecurity>(object, IID_IKSObjectSecurity)
                          ->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    }
    ComPtr<IKSObject> change = Child(root_.Get(), kKsPrivilegesLink, edm::CKSEDMEnvironment::kConfigurationPrivilege);
    ASSERT_TRUE(change);
    ComPtr<IKSClass> storeClass;
    ASSERT_EQ(S_OK, root_->GetClass(&storeClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(storeClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(root_.Get(), IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &accountsCookie_));
    ComPtr<IKSSection> aliceSection = SectionOf(kTestAlice);
    ASSERT_TRUE(aliceSection);
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [name, who, grants] : {std::tuple{u"Administrators", u"alice", true},
                                     std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> role;
      ASSERT_EQ(S_OK, Security(section_.Get())->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
      if (grants) {
        ASSERT_EQ(S_OK, PersistentOf(role.Get())->AddRelation(nullptr, change.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(role.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
  }
  ComPtr<IKSSection> SectionOf(uid_t uid) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }

  std::vector<DWORD> cookies_, own_;
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD accountsCookie_ = 0;
  ComPtr<IKSEDMEnvironment16> environment_;
  ComPtr<IKSObject> root_;  // the environment's persistent object
};
