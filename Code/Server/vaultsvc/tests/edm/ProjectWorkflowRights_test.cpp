// Another account is refused: a project definition and its workflow that alice made, granting bob the right to
// view them, are read by bob, but none of his changes to them goes through, and a refused rename leaves the
// definition's reroute privilege as it was.
#include "EdmAccountsTest.h"
#include "edm/KsEdmCodes.h"
#include "ProjectWorkflowTestModel.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ProjectWorkflowRightsTest : public EdmAccountsTest<ProjectWorkflowModelTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    // The fixture's schema is committed with its section, for the accounts' own sections.
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    metaObject_.Reset();
    creator_.Reset();
    environment_.Reset();
    defs_.clear();
    plans_.Reset();
    classes_.clear();
    metaStore_.Reset();
    extended_.Reset();
    folderClass_.Reset();
    documentClass_.Reset();
    section_.Reset();
    // alice administers the vault, bob may only view it; the objects' own descriptors decide. The configuration
    // (the project definition alice makes and its workflow) is changed only by who holds the edit right under its
    // security data: alice.
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));
    ASSERT_NO_FATAL_FAILURE(SecureConfiguration(kAliceAllBobViews));
  }
  // A new project definition named name, made in section as the environment makes one; its object's ID.
  GUID MakeProject(IKSSection* section, const char16_t* name) {
    ComPtr<IKSObject> root;
    EXPECT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    ComPtr<EdmTestModel> creator(new EdmTestModel());
    creator->Release();
    EXPECT_EQ(S_OK, creator->InitPersist(section, root.Get())) << Text();
    ComPtr<IUnknown> store;
    EXPECT_EQ(S_OK, creator->GetMetaStoreObject(&store)) << Text();
    ComPtr<IKSObject> owner = As<IKSObject>(store.Get(), IID_IKSObject);
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, creator->GetMetaClass(edm::kIdsProjectClass, &cls)) << Text();
    GUID classId = IdOf(PersistentOf(cls.Get()).Get());
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, As<IKSExtendedSection>(section, IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &object))
        << Text();
    ComPtr<IICProjectDefinition> made;
    EXPECT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator->Error(), nullptr, object.Get(), owner.Get(), name,
                                                         &made))
        << Text();
    EXPECT_EQ(S_OK, owner->AddRelation(nullptr, object.Get(), kKsProjectDefinitionEnvironmentLink, 0)) << Text();
    ComPtr<IICProjectWorkflowDef> definition = WorkflowOf(made.Get());
    ComPtr<IICProjectWorkflowState> state;
    EXPECT_EQ(S_OK, definition->NewState(BStr(u"Start"), kInitial, &state)) << Text();
    // The vault's privilege keyed with the definition's name.
    ComPtr<IKSObject> privilege;
    EXPECT_EQ(S_OK, As<IKSExtendedSection>(section, IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &privilege));
    EXPECT_EQ(S_OK, privilege->PutInternalName(BStr(u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Bridge")));
    EXPECT_EQ(S_OK, owner->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
    for (IUnknown* secured : {static_cast<IUnknown*>(made.Get()), static_cast<IUnknown*>(definition.Get()),
                              static_cast<IUnknown*>(state.Get())}) {
      EXPECT_EQ(S_OK, PutDescriptor(PersistentOf(secured).Get(), kAliceAllBobViews)) << Text();
    }
    return IdOf(object.Get());
  }
  template <class Face>
  ComPtr<Face> Open(IKSSection* section, const GUID& id, REFIID iid) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text(); }
    return wrapper ? As<Face>(wrapper.Get(), iid) : nullptr;
  }
};

TEST_F(ProjectWorkflowRightsTest, AnAccountThatMayOnlyViewIsRefusedEveryChange) {
  GUID id{};
  {
    ComPtr<IKSSection> alice = SectionOf(kTestAlice);
    ASSERT_TRUE(alice);
    id = MakeProject(alice.Get(), u"Bridge");
    ASSERT_EQ(S_OK, alice->Commit()) << Text();
  }
  ComPtr<IKSSection> bob = SectionOf(kTestBob);
  ASSERT_TRUE(bob);
  ComPtr<IICProjectDefinition> project = Open<IICProjectDefinition>(bob.Get(), id, IID_IICProjectDefinition);
  ASSERT_TRUE(project);
  BStr name;
  ASSERT_EQ(S_OK, project->get_Name(&name)) << Text();
  EXPECT_EQ(u"Bridge", std::u16string(name.View()));
  ComPtr<IICProjectWorkflowDef> definition = WorkflowOf(project.Get());
  ASSERT_TRUE(definition);
  ComPtr<IICProjectWorkflowState> state, made;
  ASSERT_EQ(S_OK, static_cast<edm::CICProjectWorkflowDef*>(definition.Get())->GetInitialState(&state)) << Text();
  ComPtr<IKSWorkflowInterlock> interlock;
  const struct Case {
    const char* name;
    std::function<HRESULT()> change;
  } changes[] = {
      {"put_Name", [&] { return project->put_Name(BStr(u"Viaduct")); }},
      {"put_DisplayName", [&] { return project->put_DisplayName(BStr(u"Viaduct")); }},
      {"put_Description", [&] { return project->put_Description(BStr(u"x")); }},
      {"put_AllowTopLevel", [&] { return project->put_AllowTopLevel(VARIANT_TRUE); }},
      {"AddWorkflowInterlock",
       [&] {
         const HRESULT hr = project->AddWorkflowInterlock(0, BStr(u"Permits"), &interlock);
         return hr == KSOM_E_ADDINGNOTALLOWED ? E_ACCESSDENIED : hr;  // the interlock collection's refusal
       }},
      {"NewState", [&] { return definition->NewState(BStr(u"Build"), kOrdinary, &made); }},
      {"put_ManagerOption", [&] { return definition->put_ManagerOption(1); }},
      {"put_ProjStatusText", [&] { return state->put_ProjStatusText(BStr(u"x")); }},
  };
  for (const Case& c : changes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(E_ACCESSDENIED, c.change()) << Text();
  }
  // Nothing of bob's unit of work is kept: the name, the privilege that carries it, and the states are alice's.
  project.Reset();
  definition.Reset();
  state.Reset();
  made.Reset();
  interlock.Reset();
  bob.Reset();
  ComPtr<IKSSection> after = SectionOf(kTestBob);
  ASSERT_TRUE(after);
  project = Open<IICProjectDefinition>(after.Get(), id, IID_IICProjectDefinition);
  ASSERT_TRUE(project);
  ASSERT_EQ(S_OK, project->get_Name(&name));
  EXPECT_EQ(u"Bridge", std::u16string(name.View()));
  ComPtr<IKSTableViewCollection> states;
  ASSERT_EQ(S_OK, WorkflowOf(project.Get())->get_States(&states)) << Text();
  EXPECT_EQ(1, CountOf(states.Get()));
  ComPtr<IKSObject> root, privilege;
  ASSERT_EQ(S_OK, after->get_RootObject(&root));
  ComPtr<EdmTestModel> reader(new EdmTestModel());
  reader->Release();
  ASSERT_EQ(S_OK, reader->InitPersist(after.Get(), root.Get()));
  ComPtr<IUnknown> store;
  ASSERT_EQ(S_OK, reader->GetMetaStoreObject(&store));
  EXPECT_EQ(S_OK, As<IKSObject>(store.Get(), IID_IKSObject)
                      ->FindChildByInternalName(kKsPrivilegesLink, BStr(u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Bridge"),
                                                &privilege));
}

}  // namespace
