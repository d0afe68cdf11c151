// Privileges made from descriptors in a vault with the document model registered: a configuration object's own
// privilege is created once and found again, carries the object's name and follows its rename, is granted to every
// user role when new, and is what the object layer checks when an account asks for it on the object: bob, given a
// role on the object, holds it; alice, given none, is refused.
#include "QueryAs.h"
#include "EdmModelRegistration.h"
#include "AccountsTestSupport.h"
#include "privileges/CPrivilegeCreator.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "KsVaultTest.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using edm::CPrivilegeCreator;
using edm::KsPrivilegeDescriptor;

constexpr HRESULT kRefused = CV_HR(0x80042010);  // any code of the caller's

const KsPrivilegeDescriptor kRun = {u"Reports", u"Run Report", u"PRIVILEGE_REPORT_EXECUTE", 0, 7, 0, 1};
const KsPrivilegeDescriptor kReroute = {u"Workflow", u"Reroute", u"_PROJECT_WORKFLOW_REROUTE_WITHIN", 0, 10, 0, 0};

ComPtr<EdmTestModel> NewModel() {
  ComPtr<EdmTestModel> model;
  model.Attach(new EdmTestModel());
  return model;
}

std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

GUID IdOf(IUnknown* object) {
  GUID id{};
  ComPtr<IKSObject> persistent = As<IKSObject>(object, IID_IKSObject);
  if (!persistent) {
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(object, IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    if (persist) persist->GetPersistentObject(&bound);
    persistent = As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  EXPECT_TRUE(persistent);
  if (persistent) { EXPECT_EQ(S_OK, persistent->GetID(&id)); }
  return id;
}

std::set<std::u16string> KeysIn(IDispatch* view) {
  std::set<std::u16string> keys;
  ComPtr<IKSTableViewCollectionBase> items = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
  LONG count = 0;
  if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
  for (LONG i = 0; i < count; ++i) {
    VariantValue item;
    EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr()));
    ComPtr<IKSPrivilege> privilege =
        item.Type() == VT_DISPATCH ? As<IKSPrivilege>(item.Get().pdispVal, IID_IKSPrivilege) : nullptr;
    BStr name;
    if (privilege && SUCCEEDED(privilege->get_Name(&name))) keys.insert(std::u16string(name.View()));
  }
  return keys;
}

class EdmPrivilegeCreatorTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
    ASSERT_NO_FATAL_FAILURE(MakeMainOnce("privilege-model", [this] {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ASSERT_NO_FATAL_FAILURE(EdmTestRegisterModel(section.Get()));
    }));
    ASSERT_NO_FATAL_FAILURE(Open());
    // A configuration object of a class of its own, which is its own enclosure of role assignments; two roles.
    ComPtr<IKSClass> reports;
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"TestReport"), &reports)) << Text();
    ASSERT_EQ(S_OK, reports->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"))) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(reports.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IDispatch> cls = As<IDispatch>(reports.Get(), IID_IDispatch);
    ComPtr<IKSObject> report;
    ASSERT_EQ(S_OK, section_->CreateObject(cls.Get(), 0, &report)) << Text();
    ASSERT_EQ(S_OK, report->PutInternalName(BStr(u"Monthly"))) << Text();
    reportId_ = IdOf(report.Get());
    for (const char16_t* name : {u"First", u"Second"}) {
      ComPtr<IKSUserRole> role;
      ASSERT_EQ(S_OK, security_->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
    }
    report.Reset();
    ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  }
  void TearDown() override {
    owner_.Reset();
    security_.Reset();
    metaStore_.Reset();
    section_.Reset();
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    KsVaultTest::TearDown();
  }
  void Open() {
    security_.Reset();
    metaStore_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << Text();
    security_ = As<IKSRoleBasedSecurityDefinition>(metaStore_.Get(), IID_IKSRoleBasedSecurityDefinition);
    ASSERT_TRUE(security_);
  }
  void CommitAndReopen() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  ComPtr<IKSObject> Report() {
    ComPtr<IKSObject> report;
    EXPECT_EQ(S_OK, section_->OpenObject(reportId_, &report)) << Text();
    return report;
  }
  std::unique_ptr<CPrivilegeCreator> Creator() {
    std::unique_ptr<CPrivilegeCreator> creator;
    EXPECT_EQ(S_OK, CPrivilegeCreator::Create(owner_.Get(), section_.Get(), &creator)) << Text();
    return creator;
  }
  ComPtr<IKSPrivilege2> Privilege(const char16_t* key) {
    ComPtr<IKSPrivilege> privilege;
    const HRESULT hr = security_->GetPrivilege(BStr(key), &privilege);
    return SUCCEEDED(hr) ? As<IKSPrivilege2>(privilege.Get(), IID_IKSPrivilege2) : nullptr;
  }
  static ComPtr<IUnknown> Persistent(IUnknown* wrapper) {
    ComPtr<IUnknown> bound;
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(wrapper, IID_IPersistKSObject);
    if (persist) { EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound)); }
    return bound;
  }
  ComPtr<IKSObject> MetaStoreObject() { return As<IKSObject>(Persistent(metaStore_.Get()).Get(), IID_IKSObject); }
  std::set<std::u16string> HeldBy(const char16_t* roleName) {
    ComPtr<IKSUserRole> role;
    EXPECT_EQ(S_OK, security_->GetUserRole(BStr(roleName), &role)) << Text();
    ComPtr<IDispatch> held;
    if (role) { EXPECT_EQ(S_OK, role->get_Privileges(&held)) << Text(); }
    return held ? KeysIn(held.Get()) : std::set<std::u16string>();
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSRoleBasedSecurityDefinition> security_;
  ComPtr<EdmTestModel> owner_ = NewModel();
  GUID reportId_{};
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(EdmPrivilegeCreatorTest, AnObjectsPrivilegeIsCreatedOnceAndFoundAgain) {
  std::unique_ptr<CPrivilegeCreator> creator = Creator();
  ASSERT_TRUE(creator);
  ComPtr<IKSObject> report = Report();
  ComPtr<IKSPrivilege> made;
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr,
                                           CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, &made))
      << Text();
  ComPtr<IKSPrivilege2> privilege = Privilege(u"PRIVILEGE_REPORT_EXECUTE_Monthly");
  ASSERT_TRUE(privilege) << "the key is the descriptor's, qualified by the object's internal name";
  EXPECT_EQ(IdOf(made.Get()), IdOf(privilege.Get()));
  BStr display, category;
  LONG group = -1, number = -1, aware = -1, mode = -1;
  EXPECT_EQ(S_OK, privilege->get_DisplayName(&display));
  EXPECT_EQ(S_OK, privilege->get_Category(&category));
  EXPECT_EQ(S_OK, privilege->get_Group(&group));
  EXPECT_EQ(S_OK, privilege->get_Number(&number));
  EXPECT_EQ(S_OK, privilege->get_DocumentTypeAware(&aware));
  EXPECT_EQ(S_OK, privilege->get_ProtectionMode(&mode));
  EXPECT_EQ(u"Run Report", display.View());
  EXPECT_EQ(u"Reports", category.View());
  EXPECT_EQ(7, group);
  EXPECT_EQ(0, number);
  EXPECT_EQ(0, aware);
  EXPECT_EQ(1, mode);
  ComPtr<IDispatch> associated;
  ASSERT_EQ(S_OK, privilege->get_AssociatedObject(&associated)) << Text();
  EXPECT_EQ(reportId_, IdOf(associated.Get()));

  // Again with reuse: the same privilege, its texts refreshed (a category given by the caller wins).
  KsPrivilegeDescriptor renamed = kRun;
  renamed.displayName = u"Run the Report";
  ComPtr<IKSPrivilege> again;
  ASSERT_EQ(S_OK, creator->CreatePrivilege(renamed, report.Get(), u"Monthly Reports", CPrivilegeCreator::kReuse,
                                           &again)) << Text();
  EXPECT_EQ(IdOf(made.Get()), IdOf(again.Get()));
  EXPECT_EQ(S_OK, privilege->get_DisplayName(&display));
  EXPECT_EQ(S_OK, privilege->get_Category(&category));
  EXPECT_EQ(u"Run the Report", display.View());
  EXPECT_EQ(u"Monthly Reports", category.View());
  // Without reuse the object layer refuses the taken key; a vault-wide privilege keeps the plain key.
  EXPECT_EQ(KSOM_E_PRIVILEGEALREADYEXISTS, creator->CreatePrivilege(kRun, report.Get(), nullptr, 0, nullptr));
  ASSERT_NO_FATAL_FAILURE(Open());
  creator = Creator();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kReroute, nullptr, nullptr, 0, nullptr)) << Text();
  EXPECT_TRUE(Privilege(u"_PROJECT_WORKFLOW_REROUTE_WITHIN"));
}

// Only a privilege the call creates is granted, to every role from the first on; a reused one is left as it is.
TEST_F(EdmPrivilegeCreatorTest, ANewPrivilegeIsGrantedToEveryRole) {
  std::unique_ptr<CPrivilegeCreator> creator = Creator();
  ComPtr<IKSObject> report = Report();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr,
                                           CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, nullptr))
      << Text();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kReroute, report.Get(), nullptr, CPrivilegeCreator::kReuse, nullptr))
      << Text();
  ComPtr<IKSUserRole> third;
  ASSERT_EQ(S_OK, security_->CreateUserRole(BStr(u"Third"), BStr(u"Third"), &third)) << Text();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr,
                                           CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, nullptr))
      << Text();
  creator.reset();
  report.Reset();
  third.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  for (const char16_t* role : {u"First", u"Second"}) {
    const std::set<std::u16string> held = HeldBy(role);
    EXPECT_EQ(1u, held.count(u"PRIVILEGE_REPORT_EXECUTE_Monthly")) << WideToUtf8(role);
    EXPECT_EQ(0u, held.count(u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Monthly")) << WideToUtf8(role);
  }
  EXPECT_EQ(0u, HeldBy(u"Third").count(u"PRIVILEGE_REPORT_EXECUTE_Monthly"));
  // Granting again where it is held already changes nothing and succeeds.
  creator = Creator();
  ComPtr<IKSPrivilege> privilege;
  ASSERT_EQ(S_OK, security_->GetPrivilege(BStr(u"PRIVILEGE_REPORT_EXECUTE_Monthly"), &privilege)) << Text();
  EXPECT_EQ(S_OK, creator->GrantToAllRoles(privilege.Get())) << Text();
  EXPECT_EQ(1u, HeldBy(u"Third").count(u"PRIVILEGE_REPORT_EXECUTE_Monthly"));
  EXPECT_EQ(1u, HeldBy(u"First").count(u"PRIVILEGE_REPORT_EXECUTE_Monthly"));
}

// The privileges follow the object's rename; a rename that fails partway keeps no renamed privilege; deletion
// removes them, and skips the ones that were never made.
TEST_F(EdmPrivilegeCreatorTest, PrivilegesFollowTheObjectsRenameAndGoWithIt) {
  const KsPrivilegeDescriptor both[] = {kRun, kReroute};
  std::unique_ptr<CPrivilegeCreator> creator = Creator();
  ComPtr<IKSObject> report = Report();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr, CPrivilegeCreator::kReuse, nullptr))
      << Text();
  creator.reset();
  report.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());

  // The second privilege was never made: the rename fails and the first stays under its old key.
  creator = Creator();
  report = Report();
  EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, creator->RenameObjectPrivileges(report.Get(), u"Weekly", both, 2));
  creator.reset();
  report.Reset();
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Privilege(u"PRIVILEGE_REPORT_EXECUTE_Monthly"));
  EXPECT_FALSE(Privilege(u"PRIVILEGE_REPORT_EXECUTE_Weekly"));

  creator = Creator();
  report = Report();
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kReroute, report.Get(), nullptr, CPrivilegeCreator::kReuse, nullptr))
      << Text();
  ASSERT_EQ(S_OK, creator->RenameObjectPrivileges(report.Get(), u"Weekly", both, 2)) << Text();
  ASSERT_EQ(S_OK, report->PutInternalName(BStr(u"Weekly"))) << Text();
  creator.reset();
  report.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  for (const char16_t* key : {u"PRIVILEGE_REPORT_EXECUTE_Weekly", u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Weekly"}) {
    EXPECT_TRUE(Privilege(key)) << WideToUtf8(key);
  }
  EXPECT_FALSE(Privilege(u"PRIVILEGE_REPORT_EXECUTE_Monthly"));
  // Created again for the renamed object, the privilege is found under the new key, not made twice.
  creator = Creator();
  report = Report();
  ComPtr<IKSPrivilege> found;
  ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr, CPrivilegeCreator::kReuse, &found));
  EXPECT_EQ(IdOf(Privilege(u"PRIVILEGE_REPORT_EXECUTE_Weekly").Get()), IdOf(found.Get()));

  const KsPrivilegeDescriptor withUnmade[] = {kRun, {u"Reports", u"Edit", u"_REPORT_EDIT", 0, 7, 1, 0}, kReroute};
  ASSERT_EQ(S_OK, creator->RemoveObjectPrivileges(report.Get(), withUnmade, 3)) << Text();
  creator.reset();
  report.Reset();
  found.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_FALSE(Privilege(u"PRIVILEGE_REPORT_EXECUTE_Weekly"));
  EXPECT_FALSE(Privilege(u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Weekly"));
  EXPECT_TRUE(Privilege(u"_PRIVILEGE_CHANGE")) << "the vault's own privileges stay";
}

// An upgrade splits a privilege: its holders (a role, and for the vault-wide form the collection of privileges
// document types can grant) get the new ones; with removal the old one leaves them and the vault. A new privilege
// that is missing ends the step with nothing of it kept.
TEST_F(EdmPrivilegeCreatorTest, HoldersOfAnOldPrivilegeAreGivenItsReplacements) {
  const KsPrivilegeDescriptor old = {u"Vault", u"Old", u"_TEST_OLD", 0, 0, 0, 0};
  const KsPrivilegeDescriptor first = {u"Vault", u"New A", u"_TEST_NEW_A", 0, 0, 1, 0};
  const KsPrivilegeDescriptor second = {u"Vault", u"New B", u"_TEST_NEW_B", 0, 0, 2, 0};
  {
    std::unique_ptr<CPrivilegeCreator> creator = Creator();
    ComPtr<IKSPrivilege> held;
    ASSERT_EQ(S_OK, creator->CreatePrivilege(old, nullptr, nullptr, 0, &held)) << Text();
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, security_->GetUserRole(BStr(u"First"), &role)) << Text();
    ComPtr<IDispatch> privileges;
    ASSERT_EQ(S_OK, role->get_Privileges(&privileges)) << Text();
    VariantValue item, none;
    item.Ptr()->vt = VT_DISPATCH;
    ASSERT_EQ(S_OK, held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal)));
    ASSERT_EQ(S_OK, As<IKSTableViewCollection>(privileges.Get(), IID_IKSTableViewCollection)
                        ->Add(item.Get(), none.Get(), none.Get(), none.Get())) << Text();
    for (const KsPrivilegeDescriptor* d : {&first, &second}) {
      ASSERT_EQ(S_OK, creator->CreatePrivilege(*d, nullptr, nullptr, 0, nullptr)) << Text();
    }
    // Document types may grant the old privilege.
    ComPtr<IKSObject> heldObject = As<IKSObject>(Persistent(held.Get()).Get(), IID_IKSObject);
    ASSERT_EQ(S_OK, MetaStoreObject()->AddRelation(nullptr, heldObject.Get(), kKsDocumentTypePrivilegesLink, 0))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const char16_t* const both[] = {u"_TEST_NEW_A", u"_TEST_NEW_B"};
  const char16_t* const withMissing[] = {u"_TEST_NEW_A", u"_TEST_NOT_THERE"};

  std::unique_ptr<CPrivilegeCreator> creator = Creator();
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, creator->GrantWithExistingPrivilege(nullptr, u"_TEST_OLD", withMissing, 2, true));
  creator.reset();
  section_->Commit();
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ((std::set<std::u16string>{u"_TEST_OLD"}), HeldBy(u"First"));

  creator = Creator();
  EXPECT_EQ(S_OK, creator->GrantWithExistingPrivilege(nullptr, u"_TEST_NONE", both, 2, true)) << "nothing to move";
  ASSERT_EQ(S_OK, creator->GrantWithExistingPrivilege(nullptr, u"_TEST_OLD", both, 2, false)) << Text();
  creator.reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ((std::set<std::u16string>{u"_TEST_OLD", u"_TEST_NEW_A", u"_TEST_NEW_B"}), HeldBy(u"First"));
  EXPECT_TRUE(HeldBy(u"Second").empty());

  creator = Creator();
  ASSERT_EQ(S_OK, creator->GrantWithExistingPrivilegeEx(u"_TEST_OLD", both, 2, true)) << Text();
  creator.reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ((std::set<std::u16string>{u"_TEST_NEW_A", u"_TEST_NEW_B"}), HeldBy(u"First"));
  EXPECT_FALSE(Privilege(u"_TEST_OLD"));
  EXPECT_TRUE(Privilege(u"_TEST_NEW_A"));
  for (const char16_t* key : {u"_TEST_NEW_A", u"_TEST_NEW_B"}) {
    ComPtr<IKSObject> granted;
    EXPECT_EQ(S_OK, MetaStoreObject()->FindChildByInternalName(kKsDocumentTypePrivilegesLink, BStr(key), &granted))
        << WideToUtf8(key) << " " << Text();
  }
  ComPtr<IKSObject> gone;
  EXPECT_NE(S_OK, MetaStoreObject()->FindChildByInternalName(kKsDocumentTypePrivilegesLink, BStr(u"_TEST_OLD"), &gone));
}

// The object layer asks for the object's own privilege by the object's name: an account given a role on the object
// holds the privilege granted to every role, an account given none is refused.
TEST_F(EdmPrivilegeCreatorTest, AnotherAccountWithoutARoleIsRefused) {
  // bob gets the first role on the report (alice's name gives the computer's part of bob's).
  ComPtr<IKSSection> aliceSection;
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
    return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &aliceSection);
  })) << Text();
  BStr alice;
  ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
  aliceSection.Reset();
  const std::u16string bob = std::u16string(alice.View().substr(0, alice.View().find(u'\\') + 1)) + u"bob";
  {
    std::unique_ptr<CPrivilegeCreator> creator = Creator();
    ComPtr<IKSObject> report = Report();
    ASSERT_EQ(S_OK, creator->CreatePrivilege(kRun, report.Get(), nullptr,
                                             CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, nullptr))
        << Text();
    ComPtr<IKSUserRole> first;
    ASSERT_EQ(S_OK, security_->GetUserRole(BStr(u"First"), &first)) << Text();
    ComPtr<IDispatch> role = As<IDispatch>(first.Get(), IID_IDispatch);
    ComPtr<IDispatch> assignment;
    ASSERT_EQ(S_OK, As<IKSRoleBasedEnclosure>(report.Get(), IID_IKSRoleBasedEnclosure)
                        ->AddAssignment(BStr(bob).Get(), role.Get(), &assignment)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());

  const auto check = [&](uid_t uid, const char16_t* privilege) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> report;
    hr = section->OpenObject(reportId_, &report);
    if (FAILED(hr)) return hr;
    ComPtr<EdmTestModel> model = NewModel();
    hr = model->InitPersist(section.Get(), report.Get());
    if (FAILED(hr)) return hr;
    return model->CheckPrivilege(privilege, 1, kRefused);  // qualified by the object's internal name
  };
  EXPECT_EQ(S_OK, check(kTestBob, u"PRIVILEGE_REPORT_EXECUTE")) << Text();
  EXPECT_EQ(kRefused, check(kTestAlice, u"PRIVILEGE_REPORT_EXECUTE"));
  EXPECT_EQ(kRefused, check(kTestBob, u"_PROJECT_WORKFLOW_REROUTE_WITHIN")) << "never made, so held by no role";
}

}  // namespace
