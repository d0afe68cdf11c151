// The fixture of the project workflow tests: the workflow fixture's section with the classes and property sets of
// project definitions, their project workflow definitions, states, transitions and interlocks as the schema
// registration installs them (the properties the classes write), each handed out as its model wrapper, and
// project definitions made below the environment's object (the meta store's) as the environment makes them.
#pragma once

#include "workflow/CICProjectDefinition.h"
#include "workflow/CICProjectWorkflowDef.h"
#include "workflow/CICProjectWorkflowState.h"
#include "workflow/CICProjectWorkflowTransition.h"
#include "workflow/CKSDocumentWorkflowInterlock.h"
#include "workflow/CKSProjectWorkflowInterlock.h"
#include "WorkflowTestModel.h"

class ProjectWorkflowModelTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    WorkflowClass(u"ICProjectDefinition", u"ICProjectDefinitionPropertySet",
                  {{u"_DESCRIPTION", kText}, {u"_ALLOWTOPLEVEL", kBool}});
    WorkflowClass(u"ICProjectWorkflowDef", u"ICProjectWorkflowDefPropertySet",
                  {{u"_DESCRIPTION", kText}, {u"_WFMANOPT", kLong}});
    WorkflowClass(u"ICProjectWorkflowState", u"ICProjectWorkflowStatePropertySet",
                  {{u"_DESCRIPTION", kText},
                   {u"_COLOR", kLong},
                   {u"_TYPE", kLong},
                   {u"_MANAGERANDTODOPER", kLong},
                   {u"_ALLOWMULTIPLEMANAGERS", kBool},
                   {u"_PROJSTATUSTEXT", kText},
                   {u"_PROJTODOACTION", kText}});
    WorkflowClass(u"ICProjectWorkflowTransition", u"ICProjectWorkflowTransitionPropertySet",
                  {{u"_DESCRIPTION", kText},
                   {u"_ICONINDEX", kLong},
                   {u"_EQUIVALENCETYPE", kLong},
                   {u"_EQUIVALENCETAG", kText},
                   {u"_EVALFILTERCONDITIONS", kBool},
                   {u"_LOGICALOR", kBool},
                   {u"_ILOCKLOGICALOR", kBool},
                   {u"_SYNCLOCALWORKSPACE", kBool},
                   {u"_DOCUMENTWFSTATE", kLong},
                   {u"_ASSIGNTODOPER", kText}});
    ASSERT_TRUE(NewProjectInterlockObject());
    WorkflowClass(u"KSDocumentWorkflowInterlock", u"KSDocumentWorkflowInterlockPropertySet",
                  {{u"_WILDCARD", kText}, {u"_SHOWOUTOFSCOPEDOCS", kBool}, {u"_LOGICALOR", kBool}});
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"ICProjectDefinition", CLSID_ICProjectDefinition,
                                            &CreateWrapper<edm::CICProjectDefinition, IICProjectDefinition>));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"ICProjectWorkflowDef", CLSID_ICProjectWorkflowDef,
                                            &CreateWrapper<edm::CICProjectWorkflowDef, IICProjectWorkflowDef>));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"ICProjectWorkflowState", CLSID_ICProjectWorkflowState,
                                            &CreateWrapper<edm::CICProjectWorkflowState, IICProjectWorkflowState>));
    ASSERT_NO_FATAL_FAILURE(
        RegisterWrapper(u"ICProjectWorkflowTransition", CLSID_ICProjectWorkflowTransition,
                        &CreateWrapper<edm::CICProjectWorkflowTransition, IICProjectWorkflowTransition2>));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSProjectWorkflowInterlock", CLSID_KSProjectWorkflowInterlock,
                                            &CreateWrapper<edm::CKSProjectWorkflowInterlock, IKSFolderSearchQuery>));
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSDocumentWorkflowInterlock", CLSID_KSDocumentWorkflowInterlock,
                                            &CreateWrapper<edm::CKSDocumentWorkflowInterlock, IKSSearchQuery>));
    environment_ = NewObject(WorkflowClass(u"KSEnvironment", nullptr, {}), u"Environment");
    creator_ = Bind(environment_.Get());
    ComPtr<IUnknown> store;
    ASSERT_EQ(S_OK, creator_->GetMetaStoreObject(&store)) << Text();
    metaObject_ = As<IKSObject>(store.Get(), IID_IKSObject);
  }
  void TearDown() override {
    metaObject_.Reset();
    creator_.Reset();
    environment_.Reset();
    WorkflowModelTest::TearDown();
  }

  // A new project definition below the environment's object, made and linked as the environment does.
  ComPtr<IICProjectDefinition> NewProject(const char16_t* name, HRESULT expected = S_OK) {
    ComPtr<IKSObject> object = NewObject(classes_.at(u"ICProjectDefinition").Get(), nullptr);
    ComPtr<IICProjectDefinition> made;
    EXPECT_EQ(expected, edm::CICProjectDefinition::CreateNew(creator_->Error(), nullptr, object.Get(),
                                                             metaObject_.Get(), name, &made))
        << Text();
    if (made) {
      EXPECT_EQ(S_OK, metaObject_->AddRelation(nullptr, object.Get(), kKsProjectDefinitionEnvironmentLink, 0));
    }
    return made;
  }
  ComPtr<IICProjectWorkflowDef> WorkflowOf(IICProjectDefinition* project) {
    ComPtr<IICProjectWorkflowDef> definition;
    EXPECT_EQ(S_OK, project->get_WorkflowDef(&definition)) << Text();
    return definition;
  }
  ComPtr<IICProjectWorkflowState> State(IICProjectWorkflowDef* definition, const char16_t* name, LONG type) {
    ComPtr<IICProjectWorkflowState> state;
    EXPECT_EQ(S_OK, definition->NewState(BStr(name), type, &state)) << Text();
    return state;
  }
  ComPtr<IICProjectWorkflowTransition> Transition(IICProjectWorkflowDef* definition, const char16_t* name,
                                                  IICProjectWorkflowState* source, IICProjectWorkflowState* target) {
    ComPtr<IICProjectWorkflowTransition> transition;
    EXPECT_EQ(S_OK, definition->NewTransition(BStr(name), source, target, &transition)) << Text();
    return transition;
  }
  // A project folder (in a parent folder) whose item holds the ID text of object.
  ComPtr<IKSObject> FolderReferring(const char16_t* item, IUnknown* object) {
    ComPtr<IKSObject> parent = NewFolder(u"Projects");
    ComPtr<IKSObject> folder = NewFolder(u"Bridge");
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 0)) << Text();
    VariantValue id;
    id.Ptr()->vt = VT_BSTR;
    EXPECT_EQ(S_OK, PersistentOf(object)->GetIDText(&id.Ptr()->bstrVal));
    EXPECT_EQ(S_OK, SetAttribute(folder.Get(), item, id.Get())) << Text();
    return folder;
  }
  static std::u16string IdOfWrapper(IUnknown* wrapper) {
    BStr id;
    EXPECT_EQ(S_OK, PersistentOf(wrapper)->GetIDText(&id));
    return std::u16string(id.View());
  }
  static LONG CountOf(IKSTableViewCollectionBase* collection) {
    LONG count = -1;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    return count;
  }

  static constexpr LONG kOrdinary = 0, kInitial = 1, kEnd = 2;
  ComPtr<IKSObject> environment_;
  ComPtr<EdmTestModel> creator_;
  ComPtr<IKSObject> metaObject_;  // the meta store's object, which holds the vault's project definitions
};
