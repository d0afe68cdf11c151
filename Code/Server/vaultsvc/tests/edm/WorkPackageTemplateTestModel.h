// The fixture of the tests of sub work packages and state changes: the work-package vault with three templates
// made as the object layer keeps them (Project, allowed at the vault level; Task, not; Broken, whose
// document-reference type is no reference type; Unfinished, whose state machine has a transition without a target),
// each with its own class of work areas, the states open (initial), review and closed (end), four transitions
// (five for Unfinished) with their execute privileges but one, and its column definitions.
#pragma once

#include "baseline/CKSBaseline.h"
#include "WorkPackageTestModel.h"

#include <objsrv/KsomRoleSecurity.h>

#include <map>
#include <set>
#include <string>

// The template's rights, and its class's: alice and the runner everything, bob may read them but not create from them.
// The security of the initial state: alice and bob may do everything, the runner (when not root) too.
constexpr char16_t kOpenStateSecurity[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})(A;;GA;;;WD)";
constexpr char16_t kAliceCreatesBobReads[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GR;;;S-1-22-1-{1})";

class WorkPackageTemplateTest : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    // Transitions make baselines, which the object layer serves as the vault server's class.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSBaseline::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsBaselineClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_NO_FATAL_FAILURE(MakeTemplate(section.Get(), u"Project", true, &projectId_));
    ASSERT_NO_FATAL_FAILURE(MakeTemplate(section.Get(), u"Task", false, &taskId_));
    // A template whose document-reference type is no reference type: creating from it fails late.
    ASSERT_NO_FATAL_FAILURE(MakeTemplate(section.Get(), u"Broken", true, &brokenId_, true));
    ASSERT_NO_FATAL_FAILURE(MakeTemplate(section.Get(), u"Unfinished", true, &unfinishedId_, false, true));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  static void Link(IKSObject* parent, IKSObject* child, REFGUID link, short flag = 0) {
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child, link, flag)) << Text();
  }
  static void Set(IKSObject* object, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(name).Get(), value.Get())) << Text();
  }
  static ComPtr<IKSObject> Named(IKSSection* section, const char16_t* className, const char16_t* name) {
    ComPtr<IKSObject> object = NewOf(section, className);
    EXPECT_TRUE(object);
    if (object) {
      EXPECT_EQ(S_OK, object->PutInternalName(BStr(name).Get())) << Text();
      EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())) << Text();
    }
    return object;
  }
  // A template whose work packages are of the class workClass: states open (initial), review and closed (end);
  // transitions submit open->review, approve review->closed, reject review->open, skip open->closed. Its own kind
  // of sub package is allowed while a package is open. badReferenceType: its document-reference type is one of its
  // states, no reference type. unfinished: a further transition, dangling, leaves open for no target.
  void MakeTemplate(IKSSection* section, const char16_t* name, bool vaultLevel, GUID* id,
                    bool badReferenceType = false, bool unfinished = false) {
    ComPtr<IKSObject> owner = Named(section, u"KSWorkPackageTemplate", name);
    ASSERT_TRUE(owner);
    *id = IdOfObject(owner.Get());
    ASSERT_NO_FATAL_FAILURE(Set(owner.Get(), u"KSWorkPackageTemplatePropertySet._VAULTLEVELALLOWED",
                                VariantValue(vaultLevel)));
    ASSERT_NO_FATAL_FAILURE(Set(owner.Get(), u"KSWorkPackageTemplatePropertySet._WIM", VariantValue(true)));
    ASSERT_NO_FATAL_FAILURE(
        Set(owner.Get(), u"KSWorkPackageTemplatePropertySet._MAINTAINHISTORY", VariantValue(true)));
    ComPtr<IKSClass> cls;
    ASSERT_NO_FATAL_FAILURE(MakeWorkAreaClass(section, (std::u16string(name) + u"Area").c_str(), cls));
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), classFace.Get(), kKsLinkTemplateClass));
    // Its class, made in the configuration, is the administrators' until it is given the template's rights.
    ASSERT_EQ(S_OK, PutDescriptor(classFace.Get(), kAliceCreatesBobReads)) << Text();
    ComPtr<IKSObject> columns = Named(section, u"KSStoredPropertyDefCollection", (std::u16string(name) + u"Columns").c_str());
    ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), columns.Get(), kKsInternalPropertyDefCollectionLinkB, 1));
    std::map<std::u16string, ComPtr<IKSObject>> states;
    for (auto [state, kind] : {std::pair{u"open", 1}, std::pair{u"review", 2}, std::pair{u"closed", 3}}) {
      states[state] = Named(section, u"KSWorkPackageState", state);
      ASSERT_NO_FATAL_FAILURE(
          Set(states[state].Get(), u"KSWorkPackageStatePropertySet._WPSTATE", VariantValue(LONG{kind})));
      ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), states[state].Get(), kKsLinkWorkPackageStates, 1));
    }
    ASSERT_NO_FATAL_FAILURE(Link(states[u"open"].Get(), owner.Get(), kKsLinkStateSubTemplates));
    struct Step {
      const char16_t* name;
      const char16_t* from;
      const char16_t* to;
      LONG documents;  // the action for changed and unchanged documents
      bool privileged;  // an execute privilege exists for it
    } steps[] = {{u"submit", u"open", u"review", 5, true},
                 {u"approve", u"review", u"closed", 2, false},
                 {u"reject", u"review", u"open", 5, true},
                 {u"skip", u"open", u"closed", 2, true},
                 {u"dangling", u"open", nullptr, 5, true}};
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    for (const Step& step : steps) {
      if (!step.to && !unfinished) continue;
      ComPtr<IKSObject> transition = Named(section, u"KSWorkPackageTransition", step.name);
      for (const char16_t* action : {u"KSWorkPackageTransitionPropertySet._WPCHANGEDDOCSACTION",
                                     u"KSWorkPackageTransitionPropertySet._WPUNCHANGEDDOCSACTION"}) {
        ASSERT_NO_FATAL_FAILURE(Set(transition.Get(), action, VariantValue(step.documents)));
      }
      if (step.privileged) {
        ComPtr<IKSPrivilege> privilege;
        const std::u16string key =
            std::u16string(u"PRIVILEGE_WORKAREA_EXECUTETRANSITION_") + name + u"_" + step.name;
        ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(key.c_str()).Get(), BStr(key.c_str()).Get(), &privilege))
            << Text();
      }
      ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), transition.Get(), kKsLinkWorkPackageTransitions, 1));
      ASSERT_NO_FATAL_FAILURE(Link(states[step.from].Get(), transition.Get(), kKsTransitionSourceLink));
      if (step.to) { ASSERT_NO_FATAL_FAILURE(Link(transition.Get(), states[step.to].Get(), kKsTransitionTargetLink)); }
      ASSERT_EQ(S_OK, PutDescriptor(transition.Get(), kAliceCreatesBobReads)) << Text();
    }
    if (badReferenceType) {
      ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), states[u"review"].Get(), kKsDocRefViewTypeLink));
    }
    // A package starts with the security of its initial state.
    ASSERT_EQ(S_OK, PutDescriptor(states[u"open"].Get(), kOpenStateSecurity)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(owner.Get(), kAliceCreatesBobReads)) << Text();
  }
  // The template of id as the model object a client hands in.
  static ComPtr<EdmTestModel> TemplateIn(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<EdmTestModel> model;
    model.Attach(new EdmTestModel());
    if (object) { EXPECT_EQ(S_OK, model->InitPersist(section, object.Get())) << Text(); }
    return model;
  }
  // The main area as a work package bound to section's root context.
  static ComPtr<IKSWorkPackage4> MainArea(IKSSection* section) {
    ComPtr<IKSWorkPackage4> main;
    EXPECT_EQ(S_OK, edm::CKSWorkPackage::CreateAndInitialize(nullptr, ContextIn(section, GUID{}).Get(), &main))
        << Text();
    return main;
  }
  static ComPtr<IKSObject> ObjectOf(IDispatch* workPackage) {
    ComPtr<IPersistKSContext> host;
    EXPECT_EQ(S_OK, workPackage->QueryInterface(IID_IPersistKSContext, reinterpret_cast<void**>(&host)));
    ComPtr<IUnknown> object;
    if (host) { EXPECT_EQ(S_OK, host->get_KSObject(&object)); }
    ComPtr<IKSObject> face;
    if (object) object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&face));
    return face;
  }
  static std::set<std::u16string> NamesBelow(IKSSection* section, IKSObject* object, REFGUID link) {
    std::set<std::u16string> names;
    ComPtr<IEnumKSLINK> links;
    EXPECT_EQ(S_OK, object->EnumChildren(link, &links)) << Text();
    KSLINK record{};
    ULONG fetched = 0;
    while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) {
      ComPtr<IKSObject> child;
      BStr name;
      if (SUCCEEDED(section->OpenObject(record.childId, &child)) && SUCCEEDED(child->GetInternalName(&name))) {
        names.insert(Str(name));
      }
    }
    return names;
  }
  static LONG SubContextCount(IKSSection* section, REFGUID contextId) {
    ComPtr<IDispatch> children;
    EXPECT_EQ(S_OK, ContextIn(section, contextId)->GetSubContexts(VARIANT_FALSE, nullptr, -3, &children)) << Text();
    ComPtr<IKSTableView> rows;
    LONG count = -1;
    if (children && SUCCEEDED(children->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)))) {
      rows->get_RowCount(&count);
    }
    return count;
  }

  GUID projectId_{}, taskId_{}, brokenId_{}, unfinishedId_{};
};

