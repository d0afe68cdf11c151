// A work package's change of state: a transition of its own state machine submits its documents to the parent and
// moves it to the target state; a failure at any step leaves the package, its documents and its state as they were;
// the transition's right and its execute privilege refuse.
#include "WorkPackageTemplateTestModel.h"

#include "edm/KsEdmCodes.h"
#include "versionable/KsVersionableNames.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsBaseline.h>

namespace {

class WorkPackageStateChange : public WorkPackageTemplateTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTemplateTest::SetUp());
    // A Project below the main area, made by alice.
    ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
    ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &made);
    })) << Text();
    ComPtr<IKSWorkPackage> project;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&project)));
    BStr id;
    ASSERT_EQ(S_OK, project->get_ID(&id)) << Text();
    ASSERT_EQ(S_OK, section->IdFromString(id.Get(), &projectId));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  // A new document of the project, committed; under revision there when asked.
  GUID NewProjectDocument(bool underRevision = false) {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, projectId, false);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    EXPECT_TRUE(object);
    if (!object) return GUID{};
    ComPtr<VersionableTestDocument> stamped = Bind(section.Get(), object.Get());
    EXPECT_EQ(S_OK, stamped->Part()->InitializeNewDocument(16, 0)) << Text();
    if (underRevision) { EXPECT_EQ(S_OK, stamped->Part()->PutPropertyBool(edm::kIdsIsUnderRevision, VARIANT_TRUE)); }
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return IdOfObject(object.Get());
  }
  // Runs the project's transition name as the account of uid and commits; the baselines it makes into baseline
  // and target when given.
  HRESULT Execute(uid_t uid, const char16_t* name, IDispatch** baseline = nullptr, IDispatch** target = nullptr) {
    ComPtr<IKSSection> section = SectionAs(uid, projectId, false);
    ComPtr<IKSWorkPackage4> project = WorkPackageIn(section.Get(), projectId);
    if (!project) return E_UNEXPECTED;
    ComPtr<IKSObject> own = ObjectOf(project.Get()), transition;
    HRESULT hr = own->FindChildByInternalName(kKsLinkWorkPackageTransitions, BStr(name).Get(), &transition);
    if (FAILED(hr)) return hr;
    ComPtr<EdmTestModel> model;
    model.Attach(new EdmTestModel());
    if (FAILED(hr = model->InitPersist(section.Get(), transition.Get()))) return hr;
    hr = KsTestCallAs(uid, [&] {
      return project->ChangeState(model.Get(), baseline, target);
    });
    // The caller commits even after a failure, as a client closing with commit does: a failed change must have
    // left nothing to commit.
    const HRESULT committed = section->Commit();
    return FAILED(hr) ? hr : committed;
  }
  // The internal names of the project's current states, as a later section sees them.
  std::set<std::u16string> CurrentStates() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> own;
    EXPECT_EQ(S_OK, section->OpenObject(projectId, &own)) << Text();
    return own ? NamesBelow(section.Get(), own.Get(), kKsLinkWorkPackageCurrentState) : std::set<std::u16string>{};
  }
  // The project's own copy of transition makes its baseline, the target baseline, or both.
  void AskForBaselines(const char16_t* transition, bool own, bool target) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> project, copy;
    ASSERT_EQ(S_OK, section->OpenObject(projectId, &project)) << Text();
    ASSERT_EQ(S_OK, project->FindChildByInternalName(kKsLinkWorkPackageTransitions, BStr(transition).Get(), &copy));
    ASSERT_NO_FATAL_FAILURE(
        Set(copy.Get(), u"KSWorkPackageTransitionPropertySet._CREATEBASELINE", VariantValue(own)));
    ASSERT_NO_FATAL_FAILURE(
        Set(copy.Get(), u"KSWorkPackageTransitionPropertySet._CREATETARGETBASELINE", VariantValue(target)));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // The display names of the baselines kept by the object of keeperId (the null ID: the main area), as a later
  // section sees them.
  std::set<std::u16string> BaselinesOf(REFGUID keeperId) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> keeper;
    if (keeperId == GUID{}) {
      ComPtr<IUnknown> root;
      EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, ContextIn(section.Get(), GUID{}).Get(), &root));
      if (root) root->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&keeper));
    } else {
      EXPECT_EQ(S_OK, section->OpenObject(keeperId, &keeper)) << Text();
    }
    std::set<std::u16string> names;
    ComPtr<IEnumKSLINK> links;
    if (keeper) { EXPECT_EQ(S_OK, keeper->EnumChildren(kKsBaselinesLink, &links)) << Text(); }
    KSLINK record{};
    ULONG fetched = 0;
    while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) {
      names.insert(Str(DisplayNameIn(section.Get(), record.childId)));
    }
    return names;
  }
  // Whether the main area sees the document.
  bool InMainArea(REFGUID id) {
    ComPtr<IKSSection> section = SectionAs(kTestBob, GUID{}, false);
    ComPtr<IKSObject> object;
    return SUCCEEDED(section->OpenObject(id, &object)) && object;
  }

  GUID projectId{};
};

TEST_F(WorkPackageStateChange, ATransitionSubmitsTheDocumentsAndMovesTheState) {
  const GUID document = NewProjectDocument();
  EXPECT_FALSE(InMainArea(document));
  EXPECT_EQ((std::set<std::u16string>{u"open"}), CurrentStates());
  // Leaving the documents alone moves only the state.
  ASSERT_EQ(S_OK, Execute(kTestAlice, u"submit")) << Text();
  EXPECT_EQ((std::set<std::u16string>{u"review"}), CurrentStates());
  EXPECT_FALSE(InMainArea(document));
  ASSERT_EQ(S_OK, Execute(kTestAlice, u"reject")) << Text();
  ASSERT_EQ(S_OK, Execute(kTestAlice, u"skip")) << Text();
  EXPECT_EQ((std::set<std::u16string>{u"closed"}), CurrentStates());
  EXPECT_TRUE(InMainArea(document));
  // It arrives there as changed, for the main area's own transitions.
  ComPtr<IKSSection> section = SectionAs(kTestBob, GUID{}, false);
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section->OpenObject(document, &object)) << Text();
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  VariantValue changed;
  ASSERT_EQ(S_OK, extended->GetAttribute(BStr(u"KSVersionablePropertySet._CHANGED").Get(), changed.Ptr()));
  ASSERT_EQ(VT_BOOL, changed.Type());
  EXPECT_TRUE(changed.Get().boolVal);
  // It belongs to the main area now: its context path and work-area path are the main area's, so the ended project
  // holds no document and can be removed.
  for (const char16_t* path : {u"KSVersionablePropertySet._CONTEXTPATH",
                               u"KSVersionablePropertySet._WORKPACKAGEPATH"}) {
    SCOPED_TRACE(WideToUtf8(path));
    VariantValue value;
    ASSERT_EQ(S_OK, extended->GetAttribute(BStr(path).Get(), value.Ptr()));
    ASSERT_EQ(VT_BSTR, value.Type());
    EXPECT_EQ(u"\\", std::u16string(value.Get().bstrVal));
  }
  ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
  ASSERT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return main->RemoveSubWorkPackage(WorkPackageIn(section.Get(), projectId).Get()); }))
      << Text();
}

// A failure at each step of the change, before and after the documents moved, leaves everything as it was.
enum class Injected { DocumentInWorkList, ActiveSubPackage, DocumentUnderRevision, TwoCurrentStates };

struct InjectedFailure {
  const char* what;
  Injected injected;
  HRESULT expected;  // E_FAIL: any failure
};

class WorkPackageStateChangeFailure : public WorkPackageStateChange,
                                      public ::testing::WithParamInterface<InjectedFailure> {};

TEST_P(WorkPackageStateChangeFailure, LeavesEverythingAsItWas) {
  const InjectedFailure& c = GetParam();
  const GUID document = NewProjectDocument();
  std::set<std::u16string> before{u"open"};
  switch (c.injected) {
    case Injected::DocumentInWorkList: {
      ComPtr<IKSSection> list = SectionAs(kTestAlice, projectId, true);
      ComPtr<VersionableTestDocument> inList = NewBoundDocument(list.Get());
      ASSERT_TRUE(inList);
      ASSERT_EQ(S_OK, inList->Part()->InitializeNewDocument(16, 0)) << Text();
      ASSERT_EQ(S_OK, list->Commit()) << Text();
      break;
    }
    case Injected::ActiveSubPackage: {
      ComPtr<IKSSection> section = SectionAs(kTestAlice, projectId, false);
      ComPtr<IKSWorkPackage4> project = WorkPackageIn(section.Get(), projectId);
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
        return project->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &made);
      })) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
      break;
    }
    case Injected::DocumentUnderRevision:
      NewProjectDocument(true);
      break;
    case Injected::TwoCurrentStates: {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ComPtr<IKSObject> own, review;
      ASSERT_EQ(S_OK, section->OpenObject(projectId, &own)) << Text();
      ASSERT_EQ(S_OK, own->FindChildByInternalName(kKsLinkWorkPackageStates, BStr(u"review").Get(), &review));
      ASSERT_EQ(S_OK, own->AddRelation(nullptr, review.Get(), kKsLinkWorkPackageCurrentState, 0)) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
      before.insert(u"review");
      break;
    }
  }
  const HRESULT hr = Execute(kTestAlice, u"skip");
  if (c.expected == E_FAIL) {
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  } else {
    EXPECT_EQ(c.expected, hr) << Text();
  }
  EXPECT_EQ(before, CurrentStates());
  EXPECT_FALSE(InMainArea(document));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, WorkPackageStateChangeFailure,
    ::testing::Values(
        InjectedFailure{"DocumentInWorkList", Injected::DocumentInWorkList, KSEDM_E_WORKPACKAGESTILLACTIVE},
        InjectedFailure{"ActiveSubPackage", Injected::ActiveSubPackage, KSEDM_E_WORKPACKAGESTILLACTIVE},
        InjectedFailure{"DocumentNotSubmittable", Injected::DocumentUnderRevision, E_FAIL},
        InjectedFailure{"StateNotReplaceableAfterTheDocumentsMoved", Injected::TwoCurrentStates, E_FAIL}),
    [](const ::testing::TestParamInfo<InjectedFailure>& info) { return std::string(info.param.what); });

// A transition that asks for baselines makes the project's own, dated just before the change, and its parent's,
// both named after the project and the transition; asked without a place for them it changes nothing.
TEST_F(WorkPackageStateChange, ATransitionMakesTheBaselinesItAsksFor) {
  const GUID document = NewProjectDocument();
  ASSERT_NO_FATAL_FAILURE(AskForBaselines(u"skip", true, true));
  EXPECT_EQ(E_INVALIDARG, Execute(kTestAlice, u"skip"));
  EXPECT_EQ((std::set<std::u16string>{u"open"}), CurrentStates());
  DATE ownMoment = 0, targetMoment = 0;
  {
    // The baselines handed out keep the change's section open: they are let go before the vault is looked at.
    ComPtr<IDispatch> own, target;
    ASSERT_EQ(S_OK, Execute(kTestAlice, u"skip", &own, &target)) << Text();
    ComPtr<IKSBaseline> ownBaseline, targetBaseline;
    ASSERT_TRUE(own && target);
    ASSERT_EQ(S_OK, own->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&ownBaseline)));
    ASSERT_EQ(S_OK, target->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&targetBaseline)));
    ASSERT_EQ(S_OK, ownBaseline->get_MomentDate(&ownMoment)) << Text();
    ASSERT_EQ(S_OK, targetBaseline->get_MomentDate(&targetMoment)) << Text();
  }
  EXPECT_NEAR(1.0 / 86400000.0, targetMoment - ownMoment, 1e-10);
  EXPECT_EQ((std::set<std::u16string>{u"closed"}), CurrentStates());
  EXPECT_TRUE(InMainArea(document));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  const std::u16string name = Str(DisplayNameIn(section.Get(), projectId)) + u" - skip";
  EXPECT_EQ((std::set<std::u16string>{name}), BaselinesOf(projectId));
  EXPECT_EQ((std::set<std::u16string>{name}), BaselinesOf(GUID{}));
}

// The baselines are made before the still-active check: when that check refuses, the change is taken back with
// the baselines it already made.
TEST_F(WorkPackageStateChange, AFailureAfterTheBaselinesLeavesNoBaseline) {
  const GUID document = NewProjectDocument();
  {
    ComPtr<IKSSection> list = SectionAs(kTestAlice, projectId, true);
    ComPtr<VersionableTestDocument> inList = NewBoundDocument(list.Get());
    ASSERT_TRUE(inList);
    ASSERT_EQ(S_OK, inList->Part()->InitializeNewDocument(16, 0)) << Text();
    ASSERT_EQ(S_OK, list->Commit()) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(AskForBaselines(u"skip", true, true));
  {
    ComPtr<IDispatch> own, target;
    EXPECT_EQ(KSEDM_E_WORKPACKAGESTILLACTIVE, Execute(kTestAlice, u"skip", &own, &target));
    EXPECT_FALSE(own);
    EXPECT_FALSE(target);
  }
  EXPECT_TRUE(BaselinesOf(projectId).empty());
  EXPECT_TRUE(BaselinesOf(GUID{}).empty());
  EXPECT_EQ((std::set<std::u16string>{u"open"}), CurrentStates());
  EXPECT_FALSE(InMainArea(document));
}

TEST_F(WorkPackageStateChange, TheTransitionsRightAndPrivilegeRefuse) {
  struct Case {
    const char* what;
    uid_t who;
    const char16_t* transition;
  } cases[] = {
      {"bob may only read the transition", kTestBob, u"skip"},
      {"no execute privilege exists for the transition", kTestAlice, u"approve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(E_ACCESSDENIED, Execute(c.who, c.transition));
    EXPECT_EQ((std::set<std::u16string>{u"open"}), CurrentStates());
  }
}

}  // namespace
