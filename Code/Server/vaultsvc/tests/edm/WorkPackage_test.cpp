// Work packages and work lists as the object layer hands them out for contexts: bound and unbound, their names and
// settings written and read back in another section, the parent of a work package, and another user's work list.
#include "WorkPackageTestModel.h"

#include "repository/CKSDocumentRepository.h"
#include "edm/KsEdmCodes.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>

namespace {

using edm::CKSWorkList;
using edm::CKSWorkPackage;

TEST(WorkPackageUnbound, EveryBoundOperationSaysSo) {
  ComPtr<IKSWorkPackage4> workPackage;
  ASSERT_EQ(S_OK, CKSWorkPackage::CreateClassInstance(nullptr, IID_IKSWorkPackage4,
                                                      reinterpret_cast<void**>(&workPackage)));
  BStr text;
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, workPackage->get_Name(&text));
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, workPackage->get_Path(&text));
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, workPackage->get_MaintainHistory(&flag));
  ComPtr<IDispatch> out;
  EXPECT_EQ(E_INVALIDARG, workPackage->NewSubWorkPackage(nullptr, &out));
  EXPECT_EQ(E_POINTER, workPackage->get_Template(nullptr));
  ComPtr<IPersistKSContext> host;
  ASSERT_EQ(S_OK, workPackage->QueryInterface(IID_IPersistKSContext, reinterpret_cast<void**>(&host)));
  ComPtr<IKSContext> context;
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, host->get_KSContext(&context));
  ASSERT_EQ(S_OK, host->GetClassID(&text));
  EXPECT_EQ(CvGuidToString(kKsWorkPackageClassId), std::u16string(text.View()));
  // Every version of the chain and IPersist answer the one main interface.
  for (const IID* iid : {&IID_IKSWorkPackage, &IID_IKSWorkPackage2, &IID_IKSWorkPackage3, &IID_IPersist}) {
    ComPtr<IUnknown> face;
    ASSERT_EQ(S_OK, workPackage->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(static_cast<IUnknown*>(workPackage.Get()), face.Get());
  }
}

TEST(WorkListUnbound, EveryOperationSaysSoAndTheOutPointersAreChecked) {
  ComPtr<IKSWorkList4> workList;
  ASSERT_EQ(S_OK, CKSWorkList::CreateClassInstance(nullptr, IID_IKSWorkList4, reinterpret_cast<void**>(&workList)));
  BStr text;
  EXPECT_EQ(KSEDM_E_WORKLISTNOTINITIALIZED, workList->get_Name(&text));
  EXPECT_EQ(KSEDM_E_WORKLISTNOTINITIALIZED, workList->get_UserInitials(&text));
  EXPECT_EQ(E_POINTER, workList->get_UserInitials(nullptr));
  EXPECT_EQ(E_INVALIDARG, workList->get_EmailAddress(nullptr));
  EXPECT_EQ(E_INVALIDARG, workList->get_ID(nullptr));
  EXPECT_EQ(KSEDM_E_WORKLISTNOTINITIALIZED, workList->BeginDocumentRevision(reinterpret_cast<IDispatch*>(workList.Get())));
}

// A work package's names, flags and user-interface data, written in one section and read back in another.
TEST_F(WorkPackageTest, SettingsAreReadBackInANewSection) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(section.Get(), alphaId_);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(S_FALSE, alpha->put_DisplayName(BStr(u"Alpha").Get())) << Text();
    // A sibling's name is taken.
    EXPECT_EQ(KSEDM_E_WORKPACKAGEALREADYEXISTS, alpha->put_DisplayName(BStr(u"Beta").Get()));
    ASSERT_EQ(S_OK, alpha->put_DisplayName(BStr(u"Alpha One").Get())) << Text();
    ASSERT_EQ(S_OK, alpha->put_MaintainHistory(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, alpha->put_GUIData(VariantValue(u"layout").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(alpha);
  BStr text;
  ASSERT_EQ(S_OK, alpha->get_Name(&text)) << Text();
  EXPECT_EQ(u"alpha", std::u16string(text.View()));
  ASSERT_EQ(S_OK, alpha->get_DisplayName(&text)) << Text();
  EXPECT_EQ(u"Alpha One", std::u16string(text.View()));
  ASSERT_EQ(S_OK, alpha->get_ID(&text)) << Text();
  EXPECT_EQ(CvGuidToString(alphaId_), std::u16string(text.View()));
  ASSERT_EQ(S_OK, alpha->get_Path(&text)) << Text();
  EXPECT_NE(std::u16string::npos, std::u16string(text.View()).find(u"Alpha One"));
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, alpha->get_MaintainHistory(&flag)) << Text();
  EXPECT_TRUE(flag);
  // Retain history is the work package's property, not the context's flag.
  ASSERT_EQ(S_OK, alpha->get_RetainHistory(&flag)) << Text();
  EXPECT_FALSE(flag);
  VariantValue data;
  ASSERT_EQ(S_OK, alpha->get_GUIData(data.Ptr())) << Text();
  ASSERT_EQ(VT_BSTR, data.Type());
  EXPECT_EQ(u"layout", std::u16string(data.Get().bstrVal));
  // The main area has no state.
  ComPtr<IDispatch> state;
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUECHILD, alpha->get_State(&state));
}

TEST_F(WorkPackageTest, ASubWorkPackagesParentIsItsWorkPackage) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSContext> alpha = ContextIn(section.Get(), alphaId_), sub;
  ASSERT_EQ(S_OK, alpha->CreateSubContext(BStr(u"sub").Get(), 0, ClassNamed(section.Get(), u"TestWorkArea").Get(),
                                          &sub))
      << Text();
  ComPtr<IKSWorkPackage4> child = WorkPackageIn(section.Get(), IdOfContext(section.Get(), sub.Get()));
  ASSERT_TRUE(child);
  ComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, child->get_ParentWorkPackage(&parent)) << Text();
  ComPtr<IKSWorkPackage> typed;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&typed)));
  BStr name;
  ASSERT_EQ(S_OK, typed->get_Name(&name)) << Text();
  EXPECT_EQ(u"alpha", std::u16string(name.View()));
  ComPtr<IKSWorkPackage4> alphaPackage = WorkPackageIn(section.Get(), alphaId_);
  ComPtr<IDispatch> found;
  BStr subId;
  ASSERT_EQ(S_OK, sub->get_ID(&subId));
  ASSERT_EQ(S_OK, alphaPackage->GetSubWorkPackage(subId.Get(), &found)) << Text();
  ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(typed.ReleaseAndGetAddressOf())));
  ASSERT_EQ(S_OK, typed->get_Name(&name)) << Text();
  EXPECT_EQ(u"sub", std::u16string(name.View()));
}

// A user's own work list below a work package keeps his e-mail address and initials; its name is his account's.
TEST_F(WorkPackageTest, AWorkListKeepsItsUsersPropertiesAndIsListedWithItsWorkPackage) {
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
    ASSERT_TRUE(section);
    ComPtr<IKSContext> own;
    ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
    ComPtr<IDispatch> host;
    ASSERT_EQ(S_OK, own->get_ContextHost(&host)) << Text();
    ComPtr<IKSWorkList4> workList;
    ASSERT_EQ(S_OK, host->QueryInterface(IID_IKSWorkList4, reinterpret_cast<void**>(&workList)));
    BStr name, user;
    ASSERT_EQ(S_OK, workList->get_Name(&name)) << Text();
    ASSERT_EQ(S_OK, section->get_User(&user)) << Text();
    EXPECT_EQ(0, CvICompare(user.View(), name.View()));
    EXPECT_NE(std::u16string::npos, std::u16string(name.View()).find(u"alice"));
    ASSERT_EQ(S_OK, workList->put_EmailAddress(BStr(u"alice@example.org").Get())) << Text();
    ASSERT_EQ(S_OK, workList->put_UserInitials(BStr(u"AL").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
  ComPtr<IKSContext> own;
  ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
  ComPtr<IKSWorkList4> workList;
  ASSERT_EQ(S_OK, CKSWorkList::CreateAndInitialize(nullptr, own.Get(), &workList)) << Text();
  BStr text;
  ASSERT_EQ(S_OK, workList->get_EmailAddress(&text)) << Text();
  EXPECT_EQ(u"alice@example.org", std::u16string(text.View()));
  ASSERT_EQ(S_OK, workList->get_UserInitials(&text)) << Text();
  EXPECT_EQ(u"AL", std::u16string(text.View()));

  // The work package lists alice's work list; the shared context "*" is no user's.
  ComPtr<IKSSection> root;
  ASSERT_EQ(S_OK, OpenSection(root)) << Text();
  ComPtr<IKSContext2> alpha;
  ASSERT_EQ(S_OK, ContextIn(root.Get(), alphaId_)->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&alpha)));
  ComPtr<IKSContext> shared;
  ASSERT_EQ(S_OK, alpha->GetUserContextEx(BStr(u"*").Get(), VARIANT_TRUE, &shared)) << Text();
  ComPtr<IDispatch> lists;
  ASSERT_EQ(S_OK, WorkPackageIn(root.Get(), alphaId_)->get_WorkLists(&lists)) << Text();
  ComPtr<IKSTableView> rows;
  ASSERT_EQ(S_OK, lists->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
  LONG count = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  ASSERT_EQ(1, count);
  ASSERT_EQ(S_OK, rows->GetRowIdText(0, &text));
  BStr aliceId;
  ASSERT_EQ(S_OK, own->get_ID(&aliceId));
  EXPECT_EQ(0, CvICompare(text.View(), aliceId.View()));
}

// Listing the documents of one's own work list reads; the section's pending work is neither committed nor lost.
TEST_F(WorkPackageTest, ListingOwnWorkListDocumentsCommitsNothing) {
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
    ComPtr<IKSContext> own;
    ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
    ComPtr<IKSWorkList4> workList;
    ASSERT_EQ(S_OK, CKSWorkList::CreateAndInitialize(nullptr, own.Get(), &workList)) << Text();
    ASSERT_EQ(S_OK, workList->put_UserInitials(BStr(u"PENDING").Get())) << Text();
    ComPtr<IDispatch> documents;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return workList->get_Documents(nullptr, 0, &documents); }))
        << Text();
    BStr initials;
    ASSERT_EQ(S_OK, workList->get_UserInitials(&initials)) << Text();
    EXPECT_EQ(u"PENDING", Str(initials));
    // Left without commit.
  }
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
  ComPtr<IKSContext> own;
  ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
  ComPtr<IKSWorkList4> workList;
  ASSERT_EQ(S_OK, CKSWorkList::CreateAndInitialize(nullptr, own.Get(), &workList)) << Text();
  BStr initials;
  ASSERT_EQ(S_OK, workList->get_UserInitials(&initials)) << Text();
  EXPECT_EQ(u"", Str(initials));
}

// Another user's work list: its documents are read only with the vault's other-work-list right, and revisions are
// begun or revoked there under the same right.
TEST_F(WorkPackageTest, AnotherUsersWorkListNeedsTheOtherWorkListRight) {
  ComPtr<IKSContext> alicesList;
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
    ASSERT_EQ(S_OK, section->get_Context(&alicesList)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  BStr listId;
  ASSERT_EQ(S_OK, alicesList->get_ID(&listId));
  {
    // Other users' work lists are alice's to read, not bob's.
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IPersistKSSection> made;
    ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                          reinterpret_cast<void**>(&made)));
    ASSERT_EQ(S_OK, made->InitializeSection(section.Get())) << Text();
    ComPtr<IKSDocumentRepository31> repository;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
    ASSERT_EQ(S_OK, repository->put_OtherWLSecurityData(KsTestDescriptor(KsTestIds(u"D:(A;;GA;;;S-1-22-1-{0})")).Get()))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  struct Case {
    uid_t who;
    HRESULT expected;
  } cases[] = {{kTestAlice, S_OK}, {kTestBob, E_ACCESSDENIED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who == kTestAlice ? "alice" : "bob");
    ComPtr<IKSSection> section = SectionAs(c.who, alphaId_, false);
    ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(section.Get(), alphaId_);
    ASSERT_TRUE(alpha);
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, alpha->GetWorkList(listId.Get(), &found)) << Text();
    ComPtr<IKSWorkList4> workList;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSWorkList4, reinterpret_cast<void**>(&workList)));
    ComPtr<IDispatch> documents;
    EXPECT_EQ(c.expected, KsTestCallAs(c.who, [&] { return workList->get_Documents(nullptr, 0, &documents); }))
        << Text();
    EXPECT_EQ(c.expected == S_OK, documents.Get() != nullptr);
    if (c.expected != S_OK) {
      ComPtr<IDispatch> document = DocumentIn(section.Get(), IdOfObject(NewDocument(section.Get(), 0x10).Get()));
      ASSERT_TRUE(document);
      EXPECT_EQ(c.expected, KsTestCallAs(c.who, [&] { return workList->BeginDocumentRevision(document.Get()); }));
      EXPECT_EQ(c.expected, KsTestCallAs(c.who, [&] { return workList->RevokeDocumentRevision(document.Get()); }));
    }
  }
}

}  // namespace

namespace {

// The repository is the vault's root work package: its work-package face runs on the main area, and it hands out
// the section's current work package and work list.
TEST_F(WorkPackageTest, TheRepositoryIsTheRootWorkPackage) {
  struct Case {
    const char* what;
    GUID context;
    bool user;
    const char16_t* currentPackage;  // null: none
    bool workList;
  } cases[] = {
      {"main area", GUID{}, false, nullptr, false},
      {"a work package", alphaId_, false, u"alpha", false},
      {"a work list of a work package", alphaId_, true, u"alpha", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionAs(kTestAlice, c.context, c.user);
    ComPtr<IPersistKSSection> made;
    ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                          reinterpret_cast<void**>(&made)));
    ASSERT_EQ(S_OK, made->InitializeSection(section.Get())) << Text();
    ComPtr<IKSDocumentRepository31> repository;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
    ComPtr<IDispatch> current;
    ASSERT_EQ(S_OK, repository->get_CurrentWorkPackage(&current)) << Text();
    if (c.currentPackage) {
      ComPtr<IKSWorkPackage> typed;
      ASSERT_TRUE(current);
      ASSERT_EQ(S_OK, current->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&typed)));
      BStr name;
      ASSERT_EQ(S_OK, typed->get_Name(&name)) << Text();
      EXPECT_EQ(c.currentPackage, Str(name));
    } else {
      EXPECT_FALSE(current);
    }
    ComPtr<IDispatch> workList;
    ASSERT_EQ(S_OK, repository->get_CurrentWorkList(&workList)) << Text();
    EXPECT_EQ(c.workList, workList.Get() != nullptr);
    // The work-package face is the main area's: the root context, with its first-level packages below it (Design,
    // Alpha and Beta).
    ComPtr<IKSWorkPackage4> main;
    ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSWorkPackage2, reinterpret_cast<void**>(&main)));
    ComPtr<IDispatch> context;
    ASSERT_EQ(S_OK, main->get_Context(&context)) << Text();
    ComPtr<IKSContext> root, parent;
    ASSERT_EQ(S_OK, context->QueryInterface(IID_IKSContext, reinterpret_cast<void**>(&root)));
    EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, root->get_ParentContext(&parent));
    ComPtr<IDispatch> packages;
    ASSERT_EQ(S_OK, repository->get_MainWorkPackages(&packages)) << Text();
    ComPtr<IKSTableView> rows;
    ASSERT_EQ(S_OK, packages->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
    LONG count = 0;
    ASSERT_EQ(S_OK, rows->get_RowCount(&count));
    EXPECT_EQ(3, count);
  }
}

// Any work package of the vault, by its ID text or its internal name.
TEST_F(WorkPackageTest, TheRepositoryFindsAnyWorkPackageByIdOrName) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, betaId_, false);
  ComPtr<IPersistKSSection> made;
  ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                        reinterpret_cast<void**>(&made)));
  ASSERT_EQ(S_OK, made->InitializeSection(section.Get())) << Text();
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
  struct Case {
    std::u16string text;
    HRESULT expected;
  } cases[] = {
      {CvGuidToString(alphaId_), S_OK},
      {u"alpha", S_OK},
      {u"nowhere", KSOM_E_CANNOTGETOBJECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    ComPtr<IDispatch> found;
    EXPECT_EQ(c.expected, repository->GetAnyWorkPackage(BStr(c.text.c_str()).Get(), &found)) << Text();
    if (c.expected != S_OK) continue;
    ComPtr<IKSWorkPackage> typed;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&typed)));
    BStr name;
    ASSERT_EQ(S_OK, typed->get_Name(&name)) << Text();
    EXPECT_EQ(u"alpha", Str(name));
  }
}

// The repository's work isolation is the current context's (a work list's is its work package's); the
// work-isolation face keeps answering for the main area.
TEST_F(WorkPackageTest, TheRepositoryTellsTheCurrentContextsWorkIsolation) {
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext3> alpha;
    ASSERT_EQ(S_OK, ContextIn(section.Get(), alphaId_)->QueryInterface(IID_IKSContext3,
                                                                       reinterpret_cast<void**>(&alpha)));
    ASSERT_EQ(S_OK, alpha->put_WorkIsolationMode(VARIANT_FALSE)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  struct Case {
    const char* what;
    GUID context;
    bool user;
    VARIANT_BOOL isolated;
  } cases[] = {
      {"main area", GUID{}, false, VARIANT_TRUE},
      {"a work package without isolation", alphaId_, false, VARIANT_FALSE},
      {"a work list of that work package", alphaId_, true, VARIANT_FALSE},
      {"a work package with isolation", betaId_, false, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionAs(kTestAlice, c.context, c.user);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    VARIANT_BOOL isolated = c.isolated ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, repository->get_IsWorkIsolationMode(&isolated)) << Text();
    EXPECT_EQ(c.isolated, isolated);
    isolated = VARIANT_FALSE;
    ASSERT_EQ(S_OK, repository->get_WorkIsolationMode(&isolated)) << Text();
    EXPECT_EQ(VARIANT_TRUE, isolated);
    EXPECT_EQ(E_INVALIDARG, repository->get_IsWorkIsolationMode(nullptr));
  }
}

}  // namespace
