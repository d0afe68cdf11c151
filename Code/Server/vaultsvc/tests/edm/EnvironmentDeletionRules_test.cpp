// The environment's deletion rules, as the sinks of its collections ask them: per collection tag, what keeps a
// configuration object (with the refusal's code and whether the answer flag says no) and what its removal cleans
// up; a refused removal leaves the object's links and class as they were. Then the guard of the privilege
// collection and the clean-up after a stored property-definition collection left. Last, work-area templates made as
// a client makes them.
#include "EnvironmentTestVault.h"
#include "WorkTemplateTestModel.h"

#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>

#include <functional>

namespace {

class EnvironmentDeletionRules : public EnvironmentTestVault {};

struct Removal {
  const char* name;
  LONG tag;
  // Makes the object to remove and whatever uses it; the check runs after the answer.
  std::function<ComPtr<IKSObject>(EnvironmentDeletionRules&)> make;
  HRESULT expected;
  VARIANT_BOOL answer;
  std::function<void(EnvironmentDeletionRules&)> check;
};

TEST_F(EnvironmentDeletionRules, AnswerPerTagAndLeaveARefusedObjectAsItWas) {
  ComPtr<IKSObject> mapping, keptClass, state;
  using F = EnvironmentDeletionRules;
  const Removal cases[] = {
      {"the emergency type, in any letter case", 0,
       [&](F& f) {
         auto type = f.NewObject(u"_emergencydocument_68a072001f47417984e4198bbc3f020b");
         mapping = f.NewObject();
         Link(mapping.Get(), type.Get(), kKsMappingDocumentTypeLink);
         return type;
       },
       S_OK, VARIANT_FALSE, nullptr},
      {"the default type keeps its mappings", 0,
       [&](F& f) {
         auto type = f.NewObject(u"DefaultType");
         mapping = f.NewObject();
         Link(mapping.Get(), type.Get(), kKsMappingDocumentTypeLink);
         Link(f.root_.Get(), type.Get(), kKsDefaultDocumentTypeLink);
         return type;
       },
       KSEDM_E_CANNOTREMOVEDEFAULTDOCTYPE, VARIANT_TRUE, nullptr},
      {"a type with documents keeps its class and mappings", 0,
       [&](F& f) {
         auto type = f.NewObject(u"UsedType");
         ComPtr<IKSClass> cls;
         keptClass = f.NewClass(u"UsedTypeClass", &cls);
         Link(type.Get(), keptClass.Get(), kKsDocumentClassLink);
         f.NewObject(nullptr, cls.Get());
         mapping = f.NewObject();
         Link(mapping.Get(), type.Get(), kKsMappingDocumentTypeLink);
         return type;
       },
       KSEDM_E_DOCUMENTSOFTYPESTILLEXIST, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"UsedTypeClass")); }},
      // The object layer's meta store does not give up a class yet: an unused type with a class is refused with
      // its answer before anything changed.
      {"an unused type whose class the meta store keeps", 0,
       [&](F& f) {
         auto type = f.NewObject(u"KeptClassType");
         keptClass = f.NewClass(u"KeptTypeClass");
         Link(type.Get(), keptClass.Get(), kKsDocumentClassLink);
         mapping = f.NewObject();
         Link(mapping.Get(), type.Get(), kKsMappingDocumentTypeLink);
         return type;
       },
       KSOM_E_REMOVINGNOTALLOWED, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"KeptTypeClass")); }},
      {"an unused type gives up its mappings", 0,
       [&](F& f) {
         auto type = f.NewObject(u"FreeType");
         mapping = f.NewObject();
         Link(mapping.Get(), type.Get(), kKsMappingDocumentTypeLink);
         return type;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"the default property-definition collection", 1,
       [](F& f) {
         auto collection = f.NewObject();
         Link(f.root_.Get(), collection.Get(), kKsDefaultPropertyDefCollectionLink);
         return collection;
       },
       KSEDM_E_SPDCINUSE, VARIANT_TRUE, nullptr},
      {"the archive collection", 1,
       [](F& f) {
         auto collection = f.NewObject();
         Link(f.root_.Get(), collection.Get(), kKsArchivePropertyDefCollectionLink);
         return collection;
       },
       KSEDM_E_SPDCINUSE, VARIANT_TRUE, nullptr},
      {"a collection used by nothing", 1, [](F& f) { return f.NewObject(); }, S_OK, VARIANT_TRUE, nullptr},
      {"a reference type with references", 2,
       [&](F& f) {
         auto type = f.NewObject(u"UsedRefType");
         ComPtr<IKSClass> cls;
         keptClass = f.NewClass(u"UsedRefTypeClass", &cls);
         Link(type.Get(), keptClass.Get(), kKsDocRefTypeClassLink);
         f.NewObject(nullptr, cls.Get());
         return type;
       },
       KSEDM_E_REFERENCESOFTYPESTILLEXIST, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"UsedRefTypeClass")); }},
      {"an unused reference type", 2,
       [&](F& f) {
         auto type = f.NewObject(u"FreeRefType");
         mapping = f.NewObject();  // stands for the vault context
         Link(mapping.Get(), type.Get(), kKsDocRefTypeEnclosureLink);
         return type;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a work-area template whose work areas exist", 3,
       [&](F& f) {
         auto workTemplate = f.NewObject(u"BusyTemplate");
         ComPtr<IKSClass> cls;
         keptClass = f.NewClass(u"BusyTemplateArea", &cls);
         Link(workTemplate.Get(), keptClass.Get(), kKsLinkTemplateClass);
         f.NewObject(nullptr, cls.Get());
         mapping = f.NewObject();  // a state that allows the template below its work areas
         Link(mapping.Get(), workTemplate.Get(), kKsLinkStateSubTemplates);
         return workTemplate;
       },
       KSEDM_E_WORKPACKAGESOFTYPESTILLEXIST, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"BusyTemplateArea")); }},
      {"a report", 4,
       [&](F& f) {
         auto report = f.NewObject(u"Report");
         mapping = f.NewObject();
         Link(mapping.Get(), report.Get(), kKsReportEnclosureLink);
         Link(report.Get(), f.NewObject().Get(), kKsReportDefaultQueryLink);
         return report;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a shared query a report uses", 5,
       [](F& f) {
         auto query = f.NewObject(u"UsedQuery");
         Link(f.NewObject().Get(), query.Get(), kKsReportDefaultQueryLink);
         return query;
       },
       KSEDM_E_GSQUSEDBYREPORTS, VARIANT_TRUE, nullptr},
      {"a shared query no report uses", 5,
       [&](F& f) {
         auto query = f.NewObject(u"FreeQuery");
         mapping = f.NewObject();
         Link(mapping.Get(), query.Get(), kKsGlobalSearchQueryEnclosureLink);
         return query;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a workflow definition a document stands in", 6,
       [&](F& f) {
         auto definition = f.NewObject(u"BusyFlow");
         state = f.NewObject();
         Link(definition.Get(), state.Get(), kKsStateDefinitionLink);
         BStr idText;
         EXPECT_EQ(S_OK, state->GetIDText(&idText));
         auto document = f.NewObject();
         ComPtr<IKSExtendedObject> internal;
         document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&internal));
         VariantValue standing(idText.Get());
         EXPECT_EQ(S_OK, internal->SetAttribute(1, 2, BStr(u"__WORKFLOW_STATE").Get(), standing.Get())) << Text();
         return definition;
       },
       KSEDM_E_CANNOTREMOVEWORKFLOWDEF, VARIANT_FALSE, nullptr},
      {"a workflow definition whose state a document type names", 6,
       [&](F& f) {
         auto definition = f.NewObject(u"NamedFlow");
         state = f.NewObject();
         Link(definition.Get(), state.Get(), kKsStateDefinitionLink);
         Link(f.NewObject().Get(), state.Get(), kKsDocumentTypeStateLink);
         return definition;
       },
       KSEDM_E_WORKFLOWDEFINUSE, VARIANT_TRUE, nullptr},
      {"a workflow definition a document type uses", 6,
       [](F& f) {
         auto definition = f.NewObject(u"UsedFlow");
         Link(f.NewObject().Get(), definition.Get(), kKsDocumentTypeWorkflowLinks[4]);
         return definition;
       },
       KSEDM_E_WORKFLOWDEFINUSE, VARIANT_TRUE, nullptr},
      {"an unused workflow definition", 6,
       [](F& f) {
         auto definition = f.NewObject(u"FreeFlow");
         Link(definition.Get(), f.NewObject().Get(), kKsStateDefinitionLink);
         return definition;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a privilege", 7, [](F& f) { return f.NewObject(); }, E_UNEXPECTED, VARIANT_TRUE, nullptr},
      {"a navigation view", 8,
       [&](F& f) {
         auto view = f.NewObject(u"View");
         mapping = f.NewObject();
         Link(mapping.Get(), view.Get(), kKsNavigationViewEnclosureLink);
         return view;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a folder type with folders", 9,
       [&](F& f) {
         auto type = f.NewObject(u"UsedFolderType");
         ComPtr<IKSClass> cls;
         keptClass = f.NewClass(u"UsedFolderClass", &cls);
         Link(type.Get(), keptClass.Get(), kKsTypeClassLink);
         f.NewObject(nullptr, cls.Get());
         return type;
       },
       KSEDM_E_FOLDERSOFTYPESTILLEXIST, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"UsedFolderClass")); }},
      {"a folder type a field-path level uses", 9,
       [](F& f) {
         auto type = f.NewObject(u"LevelFolderType");
         Link(f.NewObject().Get(), type.Get(), kKsFieldPathLevelFolderClassLink);
         return type;
       },
       KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR, VARIANT_TRUE, nullptr},
      {"a folder type whose class a field-path level names", 9,
       [&](F& f) {
         auto type = f.NewObject(u"LevelClassFolderType");
         keptClass = f.NewClass(u"LevelFolderClass");
         Link(type.Get(), keptClass.Get(), kKsTypeClassLink);
         Link(f.NewObject().Get(), keptClass.Get(), kKsFieldPathLevelFolderClassLink);
         return type;
       },
       KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR, VARIANT_TRUE, [](F& f) { EXPECT_TRUE(f.HasClass(u"LevelFolderClass")); }},
      {"a folder type a project definition uses", 9,
       [](F& f) {
         auto type = f.NewObject(u"ProjectFolderType");
         Link(f.NewObject().Get(), type.Get(), kKsProjectFolderTypeLink);
         return type;
       },
       KSEDM_E_CANNOTREMOVEFOLDERTYPE, VARIANT_TRUE, nullptr},
      {"a folder type the field path uses", 9,
       [](F& f) {
         auto type = f.NewObject(u"PathFolderType");
         Link(f.NewObject().Get(), type.Get(), kKsFieldPathFolderTypeLink);
         return type;
       },
       KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR, VARIANT_TRUE, nullptr},
      {"an unused folder type", 9,
       [&](F& f) {
         auto type = f.NewObject(u"FreeFolderType");
         mapping = f.NewObject();  // a privilege associated with the type
         Link(mapping.Get(), type.Get(), kKsPrivilegeAssociationLink);
         return type;
       },
       S_OK, VARIANT_TRUE, nullptr},
      {"a sub-project definition", 10,
       [](F& f) {
         auto definition = f.NewObject(u"SubProject");
         Link(f.NewObject().Get(), definition.Get(), kKsSubProjectDefinitionLink);
         return definition;
       },
       KSEDM_E_CANNOTREMOVESUBPROJECTDEFINITION, VARIANT_FALSE, nullptr},
      {"a project definition with sub-projects of its own", 10,
       [&](F& f) {
         auto definition = f.NewObject(u"TopProject");
         state = f.NewObject();
         Link(definition.Get(), state.Get(), kKsSubProjectDefinitionLink);
         return definition;
       },
       S_OK, VARIANT_TRUE, [&](F&) { EXPECT_EQ(0, Parents(state.Get(), kKsSubProjectDefinitionLink)); }},
      {"a tag beyond the collections", 11, [](F& f) { return f.NewObject(); }, E_UNEXPECTED, VARIANT_TRUE, nullptr},
  };
  for (const Removal& c : cases) {
    SCOPED_TRACE(c.name);
    mapping.Reset();
    keptClass.Reset();
    ComPtr<IKSObject> object = c.make(*this);
    ASSERT_TRUE(object);
    VariantValue item = ItemOf(object.Get());
    VARIANT_BOOL allowed = 7;
    const HRESULT hr = Host()->BeforeRemove(c.tag, item.Ptr(), &allowed);
    EXPECT_EQ(c.expected, hr) << Text();
    EXPECT_EQ(c.answer, allowed);
    const bool refused = FAILED(hr) || allowed == VARIANT_FALSE;
    if (mapping) {
      // What hangs on the object above it (a mapping, the securing context) stays exactly when it was refused.
      LONG after = -1;
      ASSERT_EQ(S_OK, mapping->GetChildCount(GUID_NULL, &after));
      EXPECT_EQ(refused ? 1 : 0, after) << "links of the object above";
    }
    if (c.check) c.check(*this);
  }
}

TEST_F(EnvironmentDeletionRules, AnItemThatIsNoObjectIsUnexpected) {
  VariantValue text(u"not an object");
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED, Host()->BeforeRemove(0, text.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  EXPECT_EQ(E_POINTER, Host()->BeforeRemove(0, text.Ptr(), nullptr));
}

// The privilege collection keeps out the privileges that belong to document types; other collections take any
// item, the workflow definitions' collection none through this check.
TEST_F(EnvironmentDeletionRules, ThePrivilegeCollectionRefusesDocumentTypePrivileges) {
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security)));
  auto privilegeOf = [&](const char16_t* key, LONG aware) {
    ComPtr<IKSPrivilege> privilege;
    EXPECT_EQ(S_OK, security->CreatePrivilege(BStr(key), BStr(key), &privilege)) << Text();
    ComPtr<IKSPrivilege2> second;
    if (privilege) privilege->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&second));
    if (second) { EXPECT_EQ(S_OK, second->put_DocumentTypeAware(aware)) << Text(); }
    return privilege;
  };
  ComPtr<IKSPrivilege> plain = privilegeOf(u"_ENV_TEST_PLAIN", 0);
  ComPtr<IKSPrivilege> typeOnly = privilegeOf(u"_ENV_TEST_TYPE_ONLY", 2);
  ComPtr<IKSPrivilege> grantable = privilegeOf(u"_ENV_TEST_GRANTABLE", 1);
  ComPtr<IUnknown> persistent;
  ASSERT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, grantable.Get(), &persistent));
  ComPtr<IKSObject> grantableObject;
  ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&grantableObject)));
  Link(root_.Get(), grantableObject.Get(), kKsDocumentTypePrivilegesLink);

  struct Case {
    const char* name;
    LONG tag;
    IUnknown* item;
    HRESULT expected;
    VARIANT_BOOL answer;
  };
  const Case cases[] = {
      {"a vault-wide privilege", 7, plain.Get(), S_OK, VARIANT_TRUE},
      {"a privilege only document types hold", 7, typeOnly.Get(), S_OK, VARIANT_FALSE},
      {"a privilege document types can grant", 7, grantable.Get(), S_OK, VARIANT_FALSE},
      {"any item of another collection", 0, typeOnly.Get(), S_OK, VARIANT_TRUE},
      {"the workflow definitions", 6, plain.Get(), E_UNEXPECTED, VARIANT_TRUE},
      {"a tag beyond the collections", 11, plain.Get(), E_UNEXPECTED, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantValue item;
    item.Ptr()->vt = VT_UNKNOWN;
    item.Ptr()->punkVal = c.item;
    c.item->AddRef();
    VARIANT_BOOL allowed = 7;
    EXPECT_EQ(c.expected, Host()->BeforeAdd(c.tag, item.Ptr(), &allowed)) << Text();
    EXPECT_EQ(c.answer, allowed);
  }
  VariantValue text(u"not a privilege");
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED, Host()->BeforeAdd(7, text.Ptr(), &allowed));
  EXPECT_EQ(E_POINTER, Host()->BeforeAdd(7, text.Ptr(), nullptr));
}

// After a stored collection left, the items chained below it (each holding the next over the link class named by
// the collection's ID) are unlinked one at a time, a locked one too, and keep their lock.
TEST_F(EnvironmentDeletionRules, ARemovedCollectionsChainIsUnlinked) {
  ComPtr<IKSObject> collection = NewObject();
  ComPtr<IKSObject> first = NewObject();
  ComPtr<IKSObject> second = NewObject();
  GUID chain{};
  ASSERT_EQ(S_OK, collection->GetID(&chain));
  Link(collection.Get(), first.Get(), chain);
  Link(first.Get(), second.Get(), chain);
  ComPtr<IKSExtendedObject> locked;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&locked)));
  ASSERT_EQ(S_OK, locked->Lock(0, 0, 0)) << Text();

  EXPECT_EQ(S_OK, Host()->ItemRemoved(1, IID_IUnknown, collection.Get())) << Text();
  EXPECT_EQ(0, Parents(first.Get(), chain));
  EXPECT_EQ(0, Parents(second.Get(), chain));
  LONG isLocked = 0;
  ASSERT_EQ(S_OK, locked->IsLocked(&isLocked, 0, 0));
  EXPECT_NE(0, isLocked);
  // Other collections leave nothing to clean up.
  EXPECT_EQ(S_OK, Host()->ItemRemoved(0, IID_IUnknown, collection.Get()));
}

// ---- Work-area templates made through the model

// Crew (states open and done, a transition between them) may be made below the work areas of Plan's open state.
class EnvironmentTemplateRemoval : public WorkTemplateModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkTemplateModelTest::SetUp());
    ComPtr<IKSWorkPackageTemplate> crew = NewTemplate(u"Crew");
    ComPtr<IKSWorkPackageTemplate> plan = NewTemplate(u"Plan");
    ASSERT_TRUE(crew && plan);
    ComPtr<IKSWorkPackageState> open = State(crew.Get(), u"open", kInitial);
    ComPtr<IKSWorkPackageState> done = State(crew.Get(), u"done", kEnd);
    ASSERT_TRUE(Transition(crew.Get(), u"finish", open.Get(), done.Get()));
    ComPtr<IKSWorkPackageState> above = State(plan.Get(), u"open", kInitial);
    ASSERT_TRUE(above);
    ASSERT_EQ(S_OK, PersistentOf(above.Get())->AddRelation(nullptr, PersistentOf(crew.Get()).Get(),
                                                           kKsLinkStateSubTemplates, 0))
        << Text();
  }

  ComPtr<IKSObject> Template(const char16_t* name) { return Child(root_.Get(), kKsWorkPackageTemplatesLink, name); }
  // The environment's answer when the template name is about to leave its collection.
  HRESULT Remove(const char16_t* name) {
    ComPtr<IKSObject> object = Template(name);
    ComPtr<IDispatch> typed;
    EXPECT_EQ(S_OK, object ? object->GetTypedObject(&typed) : E_FAIL) << Text();
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = typed.Detach();
    VARIANT_BOOL allowed = VARIANT_FALSE;
    auto* host = static_cast<IKSEventSinkHost*>(static_cast<edm::CKSEDMEnvironment*>(environment_.Get()));
    const HRESULT hr = host->BeforeRemove(3, item.Ptr(), &allowed);
    EXPECT_EQ(VARIANT_TRUE, allowed);  // a template is refused through the result alone
    return hr;
  }
  static LONG Linked(IKSObject* object, REFGUID link, bool parents) {
    LONG count = -1;
    EXPECT_EQ(S_OK, parents ? object->GetParentCount(link, &count) : object->GetChildCount(link, &count)) << Text();
    return count;
  }
  bool HasClass(const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    const HRESULT hr = metaStore ? metaStore->GetClass(BStr(name), &cls) : E_FAIL;
    SetErrorInfo(0, nullptr);
    return SUCCEEDED(hr);
  }
  // How many of the template's six work-area privileges exist.
  int Privileges(const char16_t* name) {
    int count = 0;
    for (const char16_t* key : {u"PRIVILEGE_WF_REVOKEWORKFLOW_", u"PRIVILEGE_WF_RELEASEWORKFLOW_",
                                u"PRIVILEGE_WF_REVOKEREASSIGNWORKFLOW_", u"PRIVILEGE_WF_RELEASEREASSIGNWORKFLOW_",
                                u"PRIVILEGE_DOCUMENT_ASSIGNWA_", u"_WORKAREA_EDIT_"}) {
      count += HasPrivilege(std::u16string(key) + name) ? 1 : 0;
    }
    return count;
  }
};

// A template whose work area exists stays whole: its class, states, privileges and sub-template link, with nothing
// revoked in the caller's transaction.
TEST_F(EnvironmentTemplateRemoval, ATemplateWithAWorkAreaIsRefusedAndLeftWhole) {
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Crew"), &cls)) << Text();
    ComPtr<IKSObject> workArea;
    ASSERT_EQ(S_OK, section_->CreateObject(cls.Get(), 0, &workArea)) << Text();
    EXPECT_EQ(KSEDM_E_WORKPACKAGESOFTYPESTILLEXIST, Remove(u"Crew")) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IKSObject> crew = Template(u"Crew");
  ASSERT_TRUE(crew);
  EXPECT_TRUE(HasClass(u"Crew"));
  EXPECT_EQ(2, Linked(crew.Get(), kKsLinkWorkPackageStates, false));
  EXPECT_EQ(6, Privileges(u"Crew"));
  EXPECT_EQ(1, Linked(crew.Get(), kKsLinkStateSubTemplates, true));
}

// An unused template gives up its class, its states (through its own collection: its transition is left with no
// target), its six privileges and Plan's sub-template link; Plan keeps its own.
TEST_F(EnvironmentTemplateRemoval, AnUnusedTemplateGivesUpClassStatesPrivilegesAndSubTemplateLinks) {
  ComPtr<IKSObject> crew = Template(u"Crew");
  ASSERT_TRUE(crew);
  ComPtr<IKSObject> finish;
  ASSERT_EQ(S_OK, crew->GetUniqueChild(kKsLinkWorkPackageTransitions, &finish)) << Text();
  ASSERT_EQ(1, Linked(finish.Get(), kKsLinkTransitionTargetState, false));

  EXPECT_EQ(S_OK, Remove(u"Crew")) << Text();
  EXPECT_FALSE(HasClass(u"Crew"));
  EXPECT_EQ(0, Linked(crew.Get(), kKsLinkWorkPackageStates, false));
  EXPECT_EQ(0, Linked(finish.Get(), kKsLinkTransitionTargetState, false));
  EXPECT_EQ(0, Privileges(u"Crew"));
  EXPECT_EQ(0, Linked(crew.Get(), kKsLinkStateSubTemplates, true));
  ComPtr<IKSObject> plan = Template(u"Plan");
  ASSERT_TRUE(plan);
  EXPECT_TRUE(HasClass(u"Plan"));
  EXPECT_EQ(1, Linked(plan.Get(), kKsLinkWorkPackageStates, false));
  EXPECT_EQ(6, Privileges(u"Plan"));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

}  // namespace
