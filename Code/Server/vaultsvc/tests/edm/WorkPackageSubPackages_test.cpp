// Sub work packages made from a template: where a template may be used, the private copy of its state machine that
// the new package receives, a failure half-way that leaves nothing behind, another account refused, and removal.
#include "WorkPackageTemplateTestModel.h"

#include "edm/KsEdmCodes.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsWorkTemplate.h>

#include <set>

namespace {

using WorkPackageSubPackages = WorkPackageTemplateTest;

TEST_F(WorkPackageSubPackages, ANewPackageGetsItsOwnCopyOfTheStateMachine) {
  GUID subId{};
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
    ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
    ComPtr<IDispatch> first, second;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &first);
    })) << Text();
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &second);
    })) << Text();
    ComPtr<IKSWorkPackage> a, b;
    ASSERT_EQ(S_OK, first->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&a)));
    ASSERT_EQ(S_OK, second->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&b)));
    BStr nameA, nameB, id;
    ASSERT_EQ(S_OK, a->get_DisplayName(&nameA)) << Text();
    ASSERT_EQ(S_OK, b->get_DisplayName(&nameB)) << Text();
    EXPECT_EQ(u"New Work Area", Str(nameA));
    EXPECT_NE(Str(nameA), Str(nameB));
    EXPECT_EQ(0u, Str(nameB).rfind(u"New Work Area", 0));
    ASSERT_EQ(S_OK, a->get_ID(&id)) << Text();
    ASSERT_EQ(S_OK, section->IdFromString(id.Get(), &subId));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSWorkPackage4> sub = WorkPackageIn(section.Get(), subId);
  ASSERT_TRUE(sub);
  ComPtr<IKSObject> object = ObjectOf(sub.Get());
  ASSERT_TRUE(object);
  // Every state and transition reachable from the initial state, each copied once (closed is the target of two
  // transitions, review and open are reached again through reject).
  EXPECT_EQ((std::set<std::u16string>{u"open", u"review", u"closed"}),
            NamesBelow(section.Get(), object.Get(), kKsLinkWorkPackageStates));
  EXPECT_EQ((std::set<std::u16string>{u"submit", u"approve", u"reject", u"skip"}),
            NamesBelow(section.Get(), object.Get(), kKsLinkWorkPackageTransitions));
  ComPtr<IKSObject> current, skip, approve, closedA, closedB, owner;
  ASSERT_EQ(S_OK, object->GetUniqueChild(kKsLinkWorkPackageCurrentState, &current)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, current->GetInternalName(&name));
  EXPECT_EQ(u"open", Str(name));
  // The current state is the package's own copy, not the template's state.
  ASSERT_EQ(S_OK, current->GetUniqueParent(kKsLinkWorkPackageStates, &owner)) << Text();
  EXPECT_EQ(subId, IdOfObject(owner.Get()));
  ASSERT_EQ(S_OK, object->FindChildByInternalName(kKsLinkWorkPackageTransitions, BStr(u"skip").Get(), &skip));
  ASSERT_EQ(S_OK, object->FindChildByInternalName(kKsLinkWorkPackageTransitions, BStr(u"approve").Get(), &approve));
  ASSERT_EQ(S_OK, skip->GetUniqueChild(kKsTransitionTargetLink, &closedA)) << Text();
  ASSERT_EQ(S_OK, approve->GetUniqueChild(kKsTransitionTargetLink, &closedB)) << Text();
  EXPECT_EQ(IdOfObject(closedA.Get()), IdOfObject(closedB.Get()));
  // The package's context has the security of its initial state.
  VariantValue security, expected = KsTestDescriptor(KsTestIds(kOpenStateSecurity));
  ASSERT_EQ(S_OK, sub->get_SecurityData(security.Ptr())) << Text();
  ASSERT_EQ(VT_ARRAY | VT_UI1, security.Type());
  ASSERT_EQ(VT_ARRAY | VT_UI1, expected.Type());
  EXPECT_EQ(expected.Get().parray->rgsabound[0].cElements, security.Get().parray->rgsabound[0].cElements);
  // The template's column definitions are the package's too.
  ComPtr<IKSObject> columns, templateObject, templateColumns;
  ASSERT_EQ(S_OK, object->GetUniqueChild(kKsInternalPropertyDefCollectionLinkB, &columns)) << Text();
  ASSERT_EQ(S_OK, section->OpenObject(projectId_, &templateObject)) << Text();
  ASSERT_EQ(S_OK, templateObject->GetUniqueChild(kKsInternalPropertyDefCollectionLinkB, &templateColumns)) << Text();
  EXPECT_EQ(IdOfObject(templateColumns.Get()), IdOfObject(columns.Get()));
  // The template's settings: history kept, work isolated.
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, sub->get_MaintainHistory(&flag)) << Text();
  EXPECT_TRUE(flag);
  ComPtr<IKSWorkIsolationMode2> isolation;
  ASSERT_EQ(S_OK, sub->QueryInterface(IID_IKSWorkIsolationMode2, reinterpret_cast<void**>(&isolation)));
  ASSERT_EQ(S_OK, isolation->get_WorkIsolationMode(&flag)) << Text();
  EXPECT_TRUE(flag);
  // Seen as template settings, the package shows its own settings and its own copies of the states.
  ComPtr<IDispatch> settings;
  ASSERT_EQ(S_OK, sub->get_TemplateSettings(&settings)) << Text();
  ComPtr<IKSWorkPackageTemplate> view;
  ASSERT_EQ(S_OK, settings->QueryInterface(kKsWorkPackageTemplateIid, reinterpret_cast<void**>(&view)));
  flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, view->get_MaintainHistory(&flag)) << Text();
  EXPECT_TRUE(flag);
  ComPtr<IDispatch> states;
  ASSERT_EQ(S_OK, view->get_States(&states)) << Text();
  ComPtr<IKSTableView> rows;
  ASSERT_EQ(S_OK, states->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
  LONG count = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count)) << Text();
  EXPECT_EQ(3, count);
}

// Where a template may be used: at the main area only when it allows the vault level; below a package only when
// the package's current state allows it; nowhere while its state machine is incomplete (a transition without a
// target, which a package could never leave by).
TEST_F(WorkPackageSubPackages, TheTemplateMustBeAllowedWhereThePackageIsMade) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
  ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
  ComPtr<IDispatch> project;
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
    return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &project);
  })) << Text();
  ComPtr<IKSWorkPackage4> inProject;
  ASSERT_EQ(S_OK, project->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&inProject)));
  struct Case {
    const char* what;
    IKSWorkPackage4* where;
    GUID templateId;
    HRESULT expected;
  } cases[] = {
      {"a task at the main area", main.Get(), taskId_, KSEDM_E_NOTALLOWEDONVAULTLEVEL},
      {"a task in an open project", inProject.Get(), taskId_, KSEDM_E_WPTYPENOTALLOWED},
      {"a project in an open project", inProject.Get(), projectId_, S_OK},
      {"an unfinished template at the main area", main.Get(), unfinishedId_, KSEDM_E_NOTARGETSTATEASSIGNED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> made;
    EXPECT_EQ(c.expected, KsTestCallAs(kTestAlice, [&] {
      return c.where->NewSubWorkPackage(TemplateIn(section.Get(), c.templateId).Get(), &made);
    })) << Text();
    EXPECT_EQ(c.expected == S_OK, made.Get() != nullptr);
  }
}

// A creation that fails after the new context was made (the template's class cannot hold a work package's
// settings) leaves no context behind, in the section that failed or in a later one.
TEST_F(WorkPackageSubPackages, AFailureHalfWayLeavesNothingBehind) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
  ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
  const LONG before = SubContextCount(section.Get(), GUID{});
  ComPtr<IDispatch> made;
  const HRESULT hr = KsTestCallAs(kTestAlice, [&] {
    return main->NewSubWorkPackage(TemplateIn(section.Get(), brokenId_).Get(), &made);
  });
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_FALSE(made);
  section->Commit();
  main.Reset();
  section.Reset();
  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Text();
  EXPECT_EQ(before, SubContextCount(later.Get(), GUID{}));
}

TEST_F(WorkPackageSubPackages, AnAccountWithoutTheCreateRightOnTheTemplateIsRefused) {
  ComPtr<IKSSection> section = SectionAs(kTestBob, GUID{}, false);
  ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
  ComPtr<IDispatch> made;
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
    return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &made);
  }));
  EXPECT_FALSE(made);
}

// A sub package that still holds a document, itself or below, or a sub package, stays; an empty one goes.
TEST_F(WorkPackageSubPackages, OnlyAnEmptySubPackageIsRemoved) {
  GUID fullId{}, emptyId{}, parentId{}, childId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    struct Made {
      const char16_t* name;
      GUID* id;
      GUID* below;  // null: Alpha
    } contexts[] = {{u"full", &fullId, nullptr},
                    {u"empty", &emptyId, nullptr},
                    {u"parent", &parentId, nullptr},
                    {u"child", &childId, &parentId}};
    for (const Made& m : contexts) {
      ComPtr<IKSContext> made;
      ASSERT_EQ(S_OK, ContextIn(section.Get(), m.below ? *m.below : alphaId_)
                          ->CreateSubContext(BStr(m.name).Get(), 0, ClassNamed(section.Get(), u"TestWorkArea").Get(),
                                             &made))
          << Text();
      *m.id = IdOfContext(section.Get(), made.Get());
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    // A document of a work list of the full package.
    ComPtr<IKSSection> inFull = SectionIn(fullId, true);
    ComPtr<VersionableTestDocument> document = NewBoundDocument(inFull.Get());
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->Part()->InitializeNewDocument(16, 0)) << Text();
    ASSERT_EQ(S_OK, inFull->Commit()) << Text();
  }
  {
    // A package with a sub package of its own is still active too (the object layer refuses to unlink its
    // context, and the section's work is revoked with it).
    ComPtr<IKSSection> work;
    ASSERT_EQ(S_OK, OpenSection(work)) << Text();
    EXPECT_EQ(KSEDM_E_WORKPACKAGESTILLACTIVE, WorkPackageIn(work.Get(), alphaId_)
                                                  ->RemoveSubWorkPackage(WorkPackageIn(work.Get(), parentId).Get()));
  }
  ComPtr<IKSSection> work;
  ASSERT_EQ(S_OK, OpenSection(work)) << Text();
  ComPtr<IKSWorkPackage4> parent = WorkPackageIn(work.Get(), alphaId_);
  ASSERT_TRUE(parent);
  EXPECT_EQ(KSEDM_E_WORKPACKAGESTILLACTIVE,
            parent->RemoveSubWorkPackage(WorkPackageIn(work.Get(), fullId).Get()));
  ASSERT_EQ(S_OK, parent->RemoveSubWorkPackage(WorkPackageIn(work.Get(), emptyId).Get())) << Text();
  ASSERT_EQ(S_OK, work->Commit()) << Text();
  parent.Reset();
  work.Reset();
  ComPtr<IKSSection> later;
  ASSERT_EQ(S_OK, OpenSection(later)) << Text();
  EXPECT_EQ(2, SubContextCount(later.Get(), alphaId_));
}

}  // namespace
