// The configurable workflow's steering under role-based security: alice and bob may both view and change the
// folder and its documents, but only alice's role in the folder carries the steering privileges of the definition
// "Release" (reroute, reassign) and the manager change. Bob is refused every reroute, reassignment, manager change
// and migration, also when asking to skip the reroute check, and nothing of his attempts stays; alice's own steps go
// through and are logged. Each account's section carries its identity, which the checks ask; the calls themselves
// run with the process's own identity, as the vault server runs its clients' calls (it impersonates a client only
// to learn who calls), so that the stream files of the log are written by the account that owns the vault's files.
#include "ConfigurableWorkflowTestModel.h"
#include "EdmAccountsTest.h"

#include <Com/ErrorInfo.h>
#include <objsrv/KsomRoleSecurity.h>

#include <functional>
#include <string>
#include <tuple>

namespace {

using cwtest::Names;

class ConfigurableWorkflowRoleRightsTest : public EdmAccountsTest<ConfigurableWorkflowTest> {
 protected:
  static constexpr char16_t kBothEdit[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    Forget();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->put_UseRoleBasedSecurity(VARIANT_TRUE))
        << Text();
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(folderClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE))
        << Text();
    ComPtr<IKSObject> root, folder;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), folder.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kBothEdit)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(AssignRoles(metaStore.Get(), folder.Get()));
    folder.Reset();
    root.Reset();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    KsTestForgetSecurityCaches();
    alice_ = UserOf(kTestAlice);
    bob_ = UserOf(kTestBob);
    ASSERT_NO_FATAL_FAILURE(FileDocument());
  }
  // A document of the folder in the main area, in Draft with alice as its manager and to-do person (its workflow
  // written as stored), committed.
  void FileDocument() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IKSObject> object, folder;
    ASSERT_EQ(S_OK, As<IKSExtendedSection>(section.Get(), IID_IKSExtendedSection)
                        ->CreateObjectEx(ClassId(cls.Get()), 0, &object))
        << Text();
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan"))) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, object.Get(), kKsDocumentContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kBothEdit)) << Text();
    ASSERT_EQ(S_OK, object->GetID(&documentId_));
    const std::pair<const char16_t*, VariantValue> stored[] = {
        {u"KSDocumentWorkFlowPropertySet._STATUS", VariantValue(LONG{0x1000})},
        {u"KSDocumentWorkFlowPropertySet._TODOPERSON", VariantValue(alice_.c_str())},
        {u"KSDocumentWorkFlowPropertySet._MANAGER", VariantValue(alice_.c_str())},
        {u"__WORKFLOW_STATE", VariantValue(ids_[2].Get())}};
    ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(object.Get(), IID_IKSExtendedObject);
    for (const auto& [name, value] : stored) {
      ASSERT_EQ(S_OK, values->SetAttribute(1, 3, BStr(name).Get(), value.Get())) << Text();
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  static GUID ClassId(IKSClass* cls) {
    GUID id{};
    EXPECT_EQ(S_OK, PersistentOf(cls)->GetID(&id));
    return id;
  }
  std::u16string UserOf(uid_t uid) {
    ComPtr<IKSSection> section = SectionOf(uid);
    BStr user;
    if (section) { EXPECT_EQ(S_OK, section->get_User(&user)); }
    return Str(user);
  }
  // "Leads" with the steering privileges of "Release" for alice, "Readers" that only list the folder for bob.
  void AssignRoles(IKSMetaStore* metaStore, IKSObject* folder) {
    ComPtr<IKSRoleBasedSecurityDefinition> definition =
        As<IKSRoleBasedSecurityDefinition>(metaStore, IID_IKSRoleBasedSecurityDefinition);
    ASSERT_TRUE(definition);
    ComPtr<IKSObject> store = PersistentOf(metaStore);
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(folder, IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    const std::u16string alice = UserOf(kTestAlice);
    const std::u16string prefix(alice.substr(0, alice.find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Leads", u"alice", true}, std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IKSObject> roleObject = PersistentOf(made.Get());
      for (const char16_t* name :
           {u"_ENCLOSURE_LISTCONTENT", u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Release",
            u"_CONFIGURABLE_WORKFLOW_REASSIGN_Release", u"_WF_CHANGEMANAGER",
            u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Change"}) {
        if (!grants && std::u16string_view(name) != u"_ENCLOSURE_LISTCONTENT") break;
        ComPtr<IKSObject> privilege;
        if (FAILED(store->FindChildByInternalName(kKsPrivilegesLink, BStr(name), &privilege))) {
          privilege = NewObject(u"KSWorkflowDef", nullptr);
          ASSERT_TRUE(privilege);
          ASSERT_EQ(S_OK, privilege->PutInternalName(BStr(name))) << Text();
          ASSERT_EQ(S_OK, store->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
        }
        ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(made.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
    // A second definition "Change" (Start2 -> Work -> Closed) to migrate into.
    CKSError creator;
    ComPtr<IKSWorkflowDef> change;
    ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                   store.Get(), u"Change", &change))
        << Text();
    ComPtr<IKSWorkflowState> start, work, closed;
    ASSERT_EQ(S_OK, change->NewState(BStr(u"Start2"), kInitial, &start)) << Text();
    ASSERT_EQ(S_OK, change->NewState(BStr(u"Work"), 0, &work)) << Text();
    ASSERT_EQ(S_OK, change->NewState(BStr(u"Closed"), kEnd, &closed)) << Text();
    ComPtr<IKSWorkflowTransition> open, close;
    ASSERT_EQ(S_OK, change->NewTransition(BStr(u"Open"), start.Get(), work.Get(), &open)) << Text();
    ASSERT_EQ(S_OK, change->NewTransition(BStr(u"Close"), work.Get(), closed.Get(), &close)) << Text();
    ASSERT_EQ(S_OK, change->get_ID(&changeId_));
  }
  // The account's own section of the main area, with the folder and the document when there is one.
  void OpenAs(uid_t uid) {
    Forget();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section_);
    })) << Text();
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    if (documentId_ == GUID{}) return;
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(documentId_, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    ASSERT_NO_FATAL_FAILURE(Take(wrapper.Get()));
  }
  ComPtr<IKSWorkflowDef> Change() {
    GUID id{};
    EXPECT_EQ(S_OK, section_->IdFromString(changeId_.Get(), &id)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text(); }
    return As<IKSWorkflowDef>(wrapper.Get(), IID_IKSWorkflowDef);
  }
  static std::u16string Description() {
    ComPtr<IErrorInfo> info;
    BStr text;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
    return std::u16string(text.View());
  }

  std::u16string alice_, bob_;
  BStr changeId_;
};

TEST_F(ConfigurableWorkflowRoleRightsTest, OnlyTheHolderOfTheSteeringPrivilegesSteersTheDocument) {
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  const Snapshot before = Take();
  ASSERT_EQ(Str(ids_[2]), before.state);
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  VariantValue bobAlone(bob_.c_str());
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    const char16_t* privilege;  // the key the refusal names
  } attempts[] = {
      {"Reroute", [&] { return workflow_->Reroute(State(2).Get(), BStr(u"mine").Get(), &none); },
       u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Release"},
      {"RerouteEx skipping the check",
       [&] { return workflow_->RerouteEx(State(2).Get(), BStr(u"mine").Get(), bobAlone.Ptr(), VARIANT_TRUE); },
       u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT_Release"},
      {"ChangeToDoPersons", [&] { return workflow_->ChangeToDoPersons(bobAlone.Ptr(), BStr(u"mine").Get()); },
       u"_CONFIGURABLE_WORKFLOW_REASSIGN_Release"},
      {"ChangeManagers", [&] { return workflow_->ChangeManagers(bobAlone.Ptr(), BStr(u"mine").Get()); },
       u"_WF_CHANGEMANAGER"},
      {"MigrateToWorkflow", [&] { return workflow_->MigrateToWorkflow(Change().Get(), nullptr, BStr(u"mine").Get()); },
       u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Change"},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
    EXPECT_EQ(E_ACCESSDENIED, a.call()) << Text();
    EXPECT_TRUE(Description().ends_with(a.privilege)) << WideToUtf8(Description());
    section_->Commit();
    ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
    EXPECT_TRUE(before == Take()) << WideToUtf8(Take().log);
  }

  // Alice holds them: her reroute, reassignment and migration go through, each logged.
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  VariantValue both = Names({alice_.c_str(), bob_.c_str()});
  ASSERT_EQ(S_OK, workflow_->Reroute(State(2).Get(), BStr(u"moved").Get(), both.Ptr())) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestAlice));
  EXPECT_EQ(Str(ids_[3]), CurrentStateId());
  EXPECT_EQ(1u, LogLines()) << WideToUtf8(Log());
  VariantValue aliceAlone(alice_.c_str());
  ASSERT_EQ(S_OK, workflow_->ChangeToDoPersons(aliceAlone.Ptr(), BStr(u"mine again").Get())) << Text();
  ASSERT_EQ(S_OK, workflow_->MigrateToWorkflow(Change().Get(), nullptr, BStr(u"over").Get())) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(OpenAs(kTestBob));
  EXPECT_EQ(3u, LogLines()) << WideToUtf8(Log());
}

}  // namespace
