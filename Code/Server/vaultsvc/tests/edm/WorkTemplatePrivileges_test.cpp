// The execute privilege of each work-area transition and the template's edit privilege: keys that follow the
// template's and the transition's internal names, display names that follow the names of the transition and its
// states, the edit privilege as the template class's "_CAN_EDIT", and the check of the caller's privilege: the
// holder may execute, another account may not.
#include "WorkTemplateTestModel.h"

#include "worktemplate/CKSWorkPackageTransition.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using WorkTemplatePrivileges = WorkTemplateModelTest;

constexpr char16_t kExecute[] = u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_";

TEST_F(WorkTemplatePrivileges, KeysAndTextsFollowTheNames) {
  ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
  ASSERT_TRUE(workTemplate);
  ComPtr<IKSWorkPackageState> open = State(workTemplate.Get(), u"Open", kInitial);
  ComPtr<IKSWorkPackageState> done = State(workTemplate.Get(), u"Done", kEnd);
  ComPtr<IKSWorkPackageTransition> transition = Transition(workTemplate.Get(), u"T1", nullptr, nullptr);
  ASSERT_TRUE(transition);
  const std::u16string key = std::u16string(kExecute) + u"WT_T1";
  EXPECT_EQ(u"Execute Transition 'T1'", PrivilegeText(key));
  ASSERT_EQ(S_OK, transition->put_SourceState(open.Get())) << Text();
  ASSERT_EQ(S_OK, transition->put_TargetState(done.Get())) << Text();
  EXPECT_EQ(u"Execute Transition 'T1' ('Open' to 'Done')", PrivilegeText(key));
  ASSERT_EQ(S_OK, done->put_DisplayName(BStr(u"Closed"))) << Text();
  EXPECT_EQ(u"Execute Transition 'T1' ('Open' to 'Closed')", PrivilegeText(key));
  // Texts are inserted as they are, "%" included.
  ASSERT_EQ(S_OK, transition->put_DisplayName(BStr(u"100% done"))) << Text();
  EXPECT_EQ(u"Execute Transition '100% done' ('Open' to 'Closed')", PrivilegeText(key));
  ASSERT_EQ(S_OK, transition->put_TargetState(nullptr)) << Text();
  EXPECT_EQ(u"Execute Transition '100% done'", PrivilegeText(key));

  // The keys follow the internal names: the template's (its six privileges, the edit privilege among them, and
  // every transition's) and the transition's.
  EXPECT_TRUE(Privilege(u"_WORKAREA_EDIT_WT"));
  ASSERT_EQ(S_OK, workTemplate->put_Name(BStr(u"WT2"))) << Text();
  EXPECT_FALSE(Privilege(key));
  EXPECT_TRUE(Privilege(std::u16string(kExecute) + u"WT2_T1"));
  EXPECT_FALSE(Privilege(u"_WORKAREA_EDIT_WT"));
  EXPECT_TRUE(Privilege(u"_WORKAREA_EDIT_WT2"));
  EXPECT_TRUE(Privilege(u"PRIVILEGE_DOCUMENT_ASSIGNWA_WT2"));
  ComPtr<IDispatch> cls;
  ASSERT_EQ(S_OK, workTemplate->get_Class(&cls)) << Text();
  BStr canEdit;
  ASSERT_EQ(S_OK, As<IKSExtendedRoleBasedSecuredClass>(cls.Get(), IID_IKSExtendedRoleBasedSecuredClass)
                      ->get_CanEditPrivilegeName(&canEdit))
      << Text();
  EXPECT_EQ(u"_WORKAREA_EDIT_WT2", std::u16string(canEdit.View()));
  ASSERT_EQ(S_OK, transition->put_Name(BStr(u"T9"))) << Text();
  EXPECT_TRUE(Privilege(std::u16string(kExecute) + u"WT2_T9"));
  EXPECT_FALSE(Privilege(std::u16string(kExecute) + u"WT2_T1"));
  BStr name;
  ASSERT_EQ(S_OK, transition->get_Name(&name));
  EXPECT_EQ(u"T9", std::u16string(name.View()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A rename whose privilege is gone: neither the name nor any key changes.
TEST_F(WorkTemplatePrivileges, ARenameThatFailsPartWayLeavesTheNamesAsTheyWere) {
  {
    ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
    ASSERT_TRUE(workTemplate);
    Transition(workTemplate.Get(), u"T1", nullptr, nullptr);
    Transition(workTemplate.Get(), u"T2", nullptr, nullptr);
    ASSERT_EQ(S_OK, Privilege(std::u16string(kExecute) + u"WT_T2")->PutInternalName(BStr(u"Elsewhere"))) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  {
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, Child(root_.Get(), kKsWorkPackageTemplatesLink, u"WT")->GetTypedObject(&typed)) << Text();
    ComPtr<IKSWorkPackageTemplate> workTemplate = As<IKSWorkPackageTemplate>(typed.Get(), IID_IKSWorkPackageTemplate);
    EXPECT_EQ(KSOM_E_PRIVILEGENOTFOUND, workTemplate->put_Name(BStr(u"WT2")));
  }
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(EndSection(false));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_TRUE(Child(root_.Get(), kKsWorkPackageTemplatesLink, u"WT"));
  EXPECT_TRUE(Privilege(u"_WORKAREA_EDIT_WT"));
  EXPECT_TRUE(Privilege(std::u16string(kExecute) + u"WT_T1"));
  EXPECT_FALSE(Privilege(std::u16string(kExecute) + u"WT2_T1"));
}

// The privilege is made for every role there is when the transition is made; here the roles come later and only
// the administrators' role is given it. Templates are enclosed by the environment (their parent), whose role
// assignments then decide.
TEST_F(WorkTemplatePrivileges, OnlyAHolderOfThePrivilegeMayExecute) {
  std::u16string transitionId;
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> templates;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSWorkPackageTemplate"), &templates)) << Text();
    BStr role;
    ASSERT_EQ(S_OK, section_->GuidToString(kKsWorkPackageTemplatesLink, &role)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(templates.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_EnclosureLinkRole(role.Get()))
        << Text();
  }
  {
    ComPtr<IKSWorkPackageTemplate> workTemplate = NewTemplate(u"WT");
    ASSERT_TRUE(workTemplate);
    ComPtr<IKSWorkPackageTransition> transition = Transition(workTemplate.Get(), u"T1", nullptr, nullptr);
    ASSERT_TRUE(transition);
    BStr id;
    ASSERT_EQ(S_OK, transition->get_ID(&id));
    transitionId = id.View();
    // A transition that belongs to no template yet: nobody's to execute, and no failure.
    CKSError error;
    ComPtr<IKSWorkPackageTransition> loose;
    ComPtr<IKSObject> looseObject = NewObject(u"KSWorkPackageTransition", u"Loose");
    ASSERT_EQ(S_OK, edm::CKSWorkPackageTransition::CreateAndInitialize(error, nullptr, looseObject.Get(), &loose));
    VARIANT_BOOL granted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, loose->get_CanExecute(&granted)) << Text();
    EXPECT_EQ(VARIANT_FALSE, granted);
    EXPECT_EQ(E_POINTER, loose->get_CanExecute(nullptr));
  }
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  ASSERT_NO_FATAL_FAILURE(Reopen());
  {
    ComPtr<IKSUserRole> administrators;
    ASSERT_EQ(S_OK, Security(section_.Get())->GetUserRole(BStr(u"Administrators"), &administrators)) << Text();
    ComPtr<IKSObject> privilege = Privilege(std::u16string(kExecute) + u"WT_T1");
    ASSERT_TRUE(privilege);
    ASSERT_EQ(S_OK, PersistentOf(administrators.Get())->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0))
        << Text();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  for (auto [uid, expected] : {std::tuple{kTestAlice, VARIANT_TRUE}, std::tuple{kTestBob, VARIANT_FALSE}}) {
    SCOPED_TRACE(uid);
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSObject> object;
    GUID id{};
    ASSERT_EQ(S_OK, section->IdFromString(transitionId.c_str(), &id)) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    ComPtr<IKSWorkPackageTransition> transition =
        As<IKSWorkPackageTransition>(typed.Get(), IID_IKSWorkPackageTransition);
    ASSERT_TRUE(transition);
    VARIANT_BOOL granted = VARIANT_FALSE == expected ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(S_OK, transition->get_CanExecute(&granted)) << Text();
    EXPECT_EQ(expected, granted);
  }
}

}  // namespace
