// Where the versionable part says a document lives: context paths and work-area paths in the root, in work areas
// and in user contexts, the document's own work area against the section's, the revision states it stamps, and a
// change of context.
#include "VersionableTestModel.h"

#include "versionable/KsContextPaths.h"
#include "edm/KsEdmCodes.h"
#include "versionable/KsVersionableNames.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>

#include <functional>

namespace {

using edm::CKSVersionable;

TEST(VersionableContextIds, OnlyThirtyTwoHexadecimalDigitsAreAContextId) {
  const GUID id = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  GUID parsed{};
  ASSERT_EQ(S_OK, edm::KsParseContextId(u"0A1B2C3D4E5F60718293A4B5C6D7E8F9", &parsed));
  EXPECT_EQ(id, parsed);
  ASSERT_EQ(S_OK, edm::KsParseContextId(u"0a1b2c3d4e5f60718293a4b5c6d7e8f9", &parsed));
  EXPECT_EQ(id, parsed);
  for (const char16_t* text : {u"", u"0A1B2C3D4E5F60718293A4B5C6D7E8F", u"0A1B2C3D4E5F60718293A4B5C6D7E8F90",
                               u"+A1B2C3D4E5F60718293A4B5C6D7E8F9", u" A1B2C3D4E5F60718293A4B5C6D7E8F9",
                               u"0x1B2C3D4E5F60718293A4B5C6D7E8F9", u"0A1B2C3D4E5F60718293A4B5C6D7E8FG",
                               u"{A1B2C3D-4E5F-6071-8293-A4B5C6D7}"}) {
    SCOPED_TRACE(WideToUtf8(text));
    GUID untouched = id;
    EXPECT_EQ(E_FAIL, edm::KsParseContextId(text, &untouched));
    EXPECT_EQ(id, untouched);
  }
  EXPECT_EQ(E_POINTER, edm::KsParseContextId(u"0A1B2C3D4E5F60718293A4B5C6D7E8F9", nullptr));
}

// Where a document is stamped in each kind of section, and how it reads from there.
TEST_F(VersionableTest, ContextAndWorkAreaPathsFollowTheSectionsContext) {
  const std::u16string design = Element(designId_), review = design + Element(reviewId_);
  struct Case {
    const char* what;
    GUID context;
    bool user;
    std::u16string workAreaPath, workAreaName;  // stamped
    bool inWorkArea;
    GUID documentContext;  // the context it lives in (work areas only)
  } cases[] = {
      {"root", GUID{}, false, u"\\", u"Main Area", false, GUID{}},
      {"work area", designId_, false, u"\\Design", u"Design", true, designId_},
      {"nested work area", reviewId_, false, u"\\Design\\Review", u"Review", true, reviewId_},
      {"user context in the root", GUID{}, true, u"\\", u"Main Area", false, GUID{}},
      {"user context in a work area", reviewId_, true, u"\\Design\\Review", u"Review", true, reviewId_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ASSERT_TRUE(section);
    BStr sectionPath;
    ASSERT_EQ(S_OK, section->get_ContextPath(&sectionPath));
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    ASSERT_EQ(S_OK, part->WorkingCopyCreated(c.user ? 1 : 0, 0, nullptr)) << Text();

    BStr text;
    ASSERT_EQ(S_OK, part->get_ContextPath(&text)) << Text();
    EXPECT_EQ(Str(sectionPath), Str(text));
    ASSERT_EQ(S_OK, part->CurrentContextPath(&text)) << Text();
    EXPECT_EQ(Str(sectionPath), Str(text));
    ASSERT_EQ(S_OK, part->get_WorkAreaPath(&text)) << Text();
    EXPECT_EQ(c.workAreaPath, Str(text));
    ASSERT_EQ(S_OK, part->get_WorkAreaName(&text)) << Text();
    EXPECT_EQ(c.workAreaName, Str(text));
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(S_OK, part->get_IsInWorkArea(&flag)) << Text();
    EXPECT_EQ(c.inWorkArea, flag != VARIANT_FALSE);
    ASSERT_EQ(S_OK, part->get_IsInCurrentWorkArea(&flag)) << Text();
    EXPECT_TRUE(flag);
    ASSERT_EQ(S_OK, part->get_IsUnderRevision(&flag)) << Text();
    EXPECT_EQ(c.user, flag != VARIANT_FALSE);
    // The stamped path is the section's: the document is in no context below the section's work area.
    ASSERT_EQ(S_OK, part->get_IsInSubContext(&flag)) << Text();
    EXPECT_FALSE(flag);
    ComPtr<IDispatch> workArea;
    ASSERT_EQ(S_OK, part->get_WorkArea(&workArea)) << Text();
    if (c.inWorkArea) {
      GUID id{};
      ASSERT_EQ(S_OK, part->GetDocumentContextId(&id)) << Text();
      EXPECT_EQ(c.documentContext, id);
      ASSERT_TRUE(workArea);
      ComPtr<IPersistKSContext> host;
      ASSERT_EQ(S_OK, workArea->QueryInterface(IID_IPersistKSContext, reinterpret_cast<void**>(&host)));
      ComPtr<IKSContext> hosted;
      ASSERT_EQ(S_OK, host->get_KSContext(&hosted));
      EXPECT_EQ(c.documentContext, IdOfContext(section.Get(), hosted.Get()));
    } else {
      EXPECT_FALSE(workArea);
    }
  }
}

// A work area whose context has no host (made while no host class was set) still has its work package: one built
// over the context.
TEST_F(VersionableTest, AWorkAreaWithoutHostHasAWorkPackageBuiltOverItsContext) {
  GUID looseId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_EQ(S_OK, section->put_ContextHostProgID(BStr(u"").Get())) << Text();
    ComPtr<IKSContext> root, loose;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"loose").Get(), 0, nullptr, &loose)) << Text();
    looseId = IdOfContext(section.Get(), loose.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(looseId, false);
  ASSERT_TRUE(section);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->WorkingCopyCreated(0, 0, nullptr)) << Text();
  VARIANT_BOOL inWorkArea = VARIANT_FALSE;
  ASSERT_EQ(S_OK, part->get_IsInWorkArea(&inWorkArea)) << Text();
  ASSERT_TRUE(inWorkArea);
  ComPtr<IDispatch> workArea;
  ASSERT_EQ(S_OK, part->get_WorkArea(&workArea)) << Text();
  ASSERT_TRUE(workArea);
  ComPtr<IPersistKSContext> host;
  ASSERT_EQ(S_OK, workArea->QueryInterface(IID_IPersistKSContext, reinterpret_cast<void**>(&host)));
  ComPtr<IKSContext> built;
  ASSERT_EQ(S_OK, host->get_KSContext(&built));
  EXPECT_EQ(looseId, IdOfContext(section.Get(), built.Get()));
}

TEST_F(VersionableTest, WorkAreaPathsAreTheDisplayNamesBelowTheRoot) {
  ComPtr<IKSSection> section = SectionIn(reviewId_, false);
  ComPtr<IKSContext> review, design, root;
  ASSERT_EQ(S_OK, section->get_Context(&review));
  ASSERT_EQ(S_OK, review->get_ParentContext(&design));
  ASSERT_EQ(S_OK, design->get_ParentContext(&root));
  CKSError error;
  struct Case {
    IKSContext* context;
    bool startWithCurrent;
    const char16_t* path;
  } cases[] = {
      {review.Get(), false, u"\\Design\\Review"},
      {design.Get(), false, u"\\Design"},
      {root.Get(), false, u"\\"},
      // The first name is then the internal name of the section's current context.
      {review.Get(), true, u"\\Design\\review"},
      {design.Get(), true, u"\\review"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    BStr path;
    ASSERT_EQ(S_OK, edm::KsBuildWorkPackagePath(error, section.Get(), c.context, c.startWithCurrent, &path));
    EXPECT_EQ(c.path, Str(path));
  }
  BStr path;
  EXPECT_EQ(E_INVALIDARG, edm::KsBuildWorkPackagePath(error, section.Get(), nullptr, false, &path));
}

// The work-area name and path the revision operations write, for the section's work area or the one above it.
TEST_F(VersionableTest, WorkAreaPropertiesNameTheSectionsWorkAreaOrItsParent) {
  struct Case {
    const char* what;
    GUID context;
    bool user, oneLevelUp;
    const char16_t* name;  // null: the main area
    const char16_t* path;
  } cases[] = {
      {"nested work area", reviewId_, false, false, u"Review", u"\\Design\\Review"},
      {"its parent", reviewId_, false, true, u"Design", u"\\Design"},
      {"the parent of a user context's work area", reviewId_, true, true, u"Design", u"\\Design"},
      {"the root above a work area", designId_, false, true, nullptr, u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    ASSERT_EQ(S_OK, part->UpdateWorkAreaProperties(c.oneLevelUp)) << Text();
    VariantValue name;
    ASSERT_EQ(S_OK, part->GetProperty(edm::kIdsWorkPackage, name.Ptr())) << Text();
    if (c.name) {
      ASSERT_EQ(VT_BSTR, name.Type());
      EXPECT_EQ(c.name, std::u16string(name.Get().bstrVal));
    } else {
      EXPECT_EQ(VT_NULL, name.Type());
    }
    BStr path;
    ASSERT_EQ(S_OK, part->get_WorkAreaPath(&path)) << Text();
    EXPECT_EQ(c.path, Str(path));
  }
  // The root has no parent to name.
  ComPtr<IKSSection> section = SectionIn(GUID{}, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, document->Part()->UpdateWorkAreaProperties(true));
}

// A document's place against the section's: in its work area, above or below it.
TEST_F(VersionableTest, TheDocumentsWorkAreaIsComparedWithTheSections) {
  const std::u16string design = Element(designId_), review = design + Element(reviewId_);
  const std::u16string user = Element(GUID{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}});
  struct Case {
    const char* what;
    GUID context;  // the section's
    bool sectionUser;
    std::u16string documentPath;
    const char16_t* workArea;  // the document's work-area name, null for the main area
    bool underRevision;
    bool inCurrent, inSubContext;
  } cases[] = {
      {"main-area document, root section", GUID{}, false, u"\\", nullptr, false, true, false},
      {"main-area document, work-area section", designId_, false, u"\\", nullptr, false, false, false},
      {"main-area working copy, root user section", GUID{}, true, user, nullptr, true, true, false},
      {"document of the work area, its section", designId_, false, design, u"Design", false, true, false},
      {"document of a sub-area, the parent's section", designId_, false, review, u"Review", false, false, true},
      {"document of a sub-area, root section", GUID{}, false, review, u"Review", false, false, true},
      {"working copy in the sub-area, root section", GUID{}, false, review + user, u"Review", true, false, true},
      {"working copy in the sub-area, its user section", reviewId_, true, review + user, u"Review", true, true,
       false},
      {"document of the parent area, sub-area section", reviewId_, false, design, u"Design", false, false, false},
      {"empty path", GUID{}, false, u"", nullptr, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.sectionUser);
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsContextPath, c.documentPath.c_str())) << Text();
    ASSERT_EQ(S_OK, c.workArea ? part->PutPropertyString(edm::kIdsWorkPackage, c.workArea)
                               : part->ClearProperty(edm::kIdsWorkPackage))
        << Text();
    ASSERT_EQ(S_OK, part->PutPropertyBool(edm::kIdsIsUnderRevision, c.underRevision ? VARIANT_TRUE : VARIANT_FALSE));
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(S_OK, part->get_IsInCurrentWorkArea(&flag)) << Text();
    EXPECT_EQ(c.inCurrent, flag != VARIANT_FALSE);
    ASSERT_EQ(S_OK, part->get_IsInSubContext(&flag)) << Text();
    EXPECT_EQ(c.inSubContext, flag != VARIANT_FALSE);
  }
}

TEST_F(VersionableTest, APathWithoutItsContextElementsIsRefused) {
  ComPtr<IKSSection> section = SectionIn(designId_, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsWorkPackage, u"Design"));
  struct Case {
    const char16_t* path;
    bool underRevision;
    HRESULT expected;
  } cases[] = {
      {u"", false, E_UNEXPECTED},                       // no "\" at all
      {u"\\not-a-context-id", false, E_FAIL},           // an element that is no ID
      {u"\\0A1B2C3D4E5F60718293A4B5C6D7E8F9", true, E_UNEXPECTED},  // a working copy without its work area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsContextPath, c.path));
    ASSERT_EQ(S_OK, part->PutPropertyBool(edm::kIdsIsUnderRevision, c.underRevision ? VARIANT_TRUE : VARIANT_FALSE));
    GUID id{};
    EXPECT_EQ(c.expected, part->GetDocumentContextId(&id));
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(c.expected, part->get_IsInCurrentWorkArea(&flag));
  }
}

// The revision states the part moves a document into, from each kind of section.
TEST_F(VersionableTest, RevisionStatesAsStamped) {
  enum class Step { NewDocument, WorkingCopy, Revision, Released };
  enum class Holder { None, Context };  // the holder is the section's context name
  struct Case {
    const char* what;
    GUID context;
    bool user;
    Step step;
    bool underRevision;
    Holder holder;
    const char16_t* workAreaPath;
  } cases[] = {
      {"new document in the user's context", GUID{}, true, Step::NewDocument, true, Holder::Context, u"\\"},
      {"new document in a work area's user context", reviewId_, true, Step::NewDocument, true, Holder::Context,
       u"\\Design\\Review"},
      // Outside a user context a working copy cannot be: the new document is a new revision of the work area.
      {"new document in a work area", designId_, false, Step::NewDocument, false, Holder::None, u"\\Design"},
      {"working copy in the user's context", designId_, true, Step::WorkingCopy, true, Holder::Context,
       u"\\Design"},
      {"new revision in a work area", designId_, false, Step::Revision, false, Holder::None, u"\\Design"},
      {"working copy released again", GUID{}, true, Step::Released, false, Holder::None, u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    switch (c.step) {
      case Step::NewDocument:
        ASSERT_EQ(S_OK, part->InitializeNewDocument(16, 0)) << Text();
        break;
      case Step::WorkingCopy:
        ASSERT_EQ(S_OK, part->WorkingCopyCreated(1, 0, nullptr)) << Text();
        break;
      case Step::Revision:
        ASSERT_EQ(S_OK, part->WorkingCopyCreated(0, 0, nullptr)) << Text();
        break;
      case Step::Released:
        ASSERT_EQ(S_OK, part->WorkingCopyCreated(1, 0, nullptr)) << Text();
        ASSERT_EQ(S_OK, part->SetUnderRevisionBy(nullptr)) << Text();
        ASSERT_EQ(S_OK, part->PutPropertyBool(edm::kIdsIsUnderRevision, VARIANT_FALSE)) << Text();
        break;
    }
    ComPtr<IKSContext> current;
    ASSERT_EQ(S_OK, section->get_Context(&current));
    BStr contextName, user, text;
    ASSERT_EQ(S_OK, current->get_Name(&contextName));
    ASSERT_EQ(S_OK, section->get_User(&user));
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(S_OK, part->get_IsUnderRevision(&flag)) << Text();
    EXPECT_EQ(c.underRevision, flag != VARIANT_FALSE);
    ASSERT_EQ(S_OK, part->get_UnderRevisionBy(&text)) << Text();
    EXPECT_EQ(c.holder == Holder::Context ? Str(contextName) : u"", Str(text));
    ASSERT_EQ(S_OK, part->get_IsUnderRevisionByMe(&flag)) << Text();
    EXPECT_EQ(c.underRevision, flag != VARIANT_FALSE);
    ASSERT_EQ(S_OK, part->get_WorkingCopyCreatedBy(&text)) << Text();
    EXPECT_EQ(c.user ? Str(user) : u"", Str(text));
    ASSERT_EQ(S_OK, part->get_WorkAreaPath(&text)) << Text();
    EXPECT_EQ(c.workAreaPath, Str(text));
    ASSERT_EQ(S_OK, part->get_IsInCurrentWorkArea(&flag)) << Text();
    EXPECT_TRUE(flag);
  }
}

TEST_F(VersionableTest, TheHolderIsTheUserOnlyWhenTheNamesMatchIgnoringCase) {
  ComPtr<IKSSection> section = SectionIn(GUID{}, true);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->WorkingCopyCreated(1, 0, nullptr)) << Text();
  BStr user;
  ASSERT_EQ(S_OK, section->get_User(&user));
  struct Case {
    std::u16string holder;
    bool underRevision;
    bool mine;
  } cases[] = {
      {Str(user), true, true},
      {CvToUpper(user.View()), true, true},
      {u"somebody else", true, false},
      {Str(user), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.holder));
    ASSERT_EQ(S_OK, part->SetUnderRevisionBy(c.holder.c_str())) << Text();
    ASSERT_EQ(S_OK, part->PutPropertyBool(edm::kIdsIsUnderRevision, c.underRevision ? VARIANT_TRUE : VARIANT_FALSE));
    VARIANT_BOOL mine = VARIANT_FALSE;
    ASSERT_EQ(S_OK, part->get_IsUnderRevisionByMe(&mine)) << Text();
    EXPECT_EQ(c.mine, mine != VARIANT_FALSE);
  }
}

// The shared user context is nobody's: a working copy made there is held by the user who made it.
TEST_F(VersionableTest, AWorkingCopyInTheSharedUserContextIsHeldByItsMaker) {
  ComPtr<IKSSection> root = SectionIn(GUID{}, false);
  ComPtr<IKSContext> top;
  ASSERT_EQ(S_OK, root->get_Context(&top));
  ComPtr<IKSContext2> top2;
  ASSERT_EQ(S_OK, top->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&top2)));
  ComPtr<IKSContext> shared;
  ASSERT_EQ(S_OK, top2->GetUserContextEx(BStr(u"anyone").Get(), VARIANT_FALSE, &shared)) << Text();
  BStr sharedName;
  ASSERT_EQ(S_OK, shared->get_Name(&sharedName));
  ASSERT_EQ(u"*", Str(sharedName));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), shared.Get(), 0, nullptr, 2, nullptr, &section)) << Text();
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->WorkingCopyCreated(1, 0, nullptr)) << Text();
  BStr user, holder;
  ASSERT_EQ(S_OK, section->get_User(&user));
  ASSERT_EQ(S_OK, part->get_UnderRevisionBy(&holder)) << Text();
  EXPECT_EQ(Str(user), Str(holder));
  VARIANT_BOOL mine = VARIANT_FALSE;
  ASSERT_EQ(S_OK, part->get_IsUnderRevisionByMe(&mine)) << Text();
  EXPECT_TRUE(mine);
}

TEST_F(VersionableTest, TheRevisionContextIsTheHoldersUserContextBesideTheGivenOne) {
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ComPtr<IKSContext> own;
  ASSERT_EQ(S_OK, section->get_Context(&own));
  ComPtr<IDispatch> found;
  // Not under revision: none.
  ASSERT_EQ(S_OK, part->GetRevisionContext(own.Get(), &found)) << Text();
  EXPECT_FALSE(found);
  ASSERT_EQ(S_OK, part->WorkingCopyCreated(1, 0, nullptr)) << Text();
  ASSERT_EQ(S_OK, part->GetRevisionContext(own.Get(), &found)) << Text();
  ASSERT_TRUE(found);
  ComPtr<IKSContext> holding;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSContext, reinterpret_cast<void**>(&holding)));
  EXPECT_EQ(IdOfContext(section.Get(), own.Get()), IdOfContext(section.Get(), holding.Get()));
  // Held by another user: that user's context below the same work area.
  ASSERT_EQ(S_OK, part->SetUnderRevisionBy(u"carol")) << Text();
  ASSERT_EQ(S_OK, part->GetRevisionContext(own.Get(), &found)) << Text();
  ASSERT_TRUE(found);
  ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSContext, reinterpret_cast<void**>(&holding)));
  BStr name;
  ASSERT_EQ(S_OK, holding->get_Name(&name));
  EXPECT_EQ(u"carol", Str(name));
  ComPtr<IKSContext> parent;
  ASSERT_EQ(S_OK, holding->get_ParentContext(&parent));
  EXPECT_EQ(designId_, IdOfContext(section.Get(), parent.Get()));
  EXPECT_EQ(E_INVALIDARG, part->GetRevisionContext(nullptr, &found));
}

// A change of context stamps the document with the section's context path and its workflow status with that
// status's name; outside a user's own context a document in a working status is a quick change there.
TEST_F(VersionableTest, AChangeOfContextStampsThePathAndTheStatusText) {
  const struct {
    const char* what;
    bool user;
    LONG status;  // 0: never written
    LONG expected;
    const char16_t* text;
  } cases[] = {
      {"never written, shared context", false, 0, 1, u"Released"},
      {"under change, shared context", false, 16, 512, u"Working Copy"},
      {"under change, own context", true, 16, 16, u"Under Change"},
      {"retired, shared context", false, 2048, 2048, u"Retired"},
  };
  constexpr OLECHAR kStatus[] = u"KSDocumentWorkFlowPropertySet._STATUS";
  constexpr OLECHAR kStatusText[] = u"KSDocumentWorkFlowPropertySet._STATUSTEXT";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(designId_, c.user);
    ASSERT_TRUE(section);
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ASSERT_TRUE(object);
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    if (c.status) {
      ASSERT_EQ(S_OK, values->SetAttribute(0, 2, BStr(kStatus).Get(), VariantValue(c.status).Get())) << Text();
    }
    ComPtr<VersionableTestDocument> document = Bind(section.Get(), object.Get());
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    ComPtr<IKSContextAwareObject> aware;
    ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSContextAwareObject, reinterpret_cast<void**>(&aware)));
    ASSERT_EQ(S_OK, aware->ContextChanged()) << Text();
    BStr path, expectedPath;
    ASSERT_EQ(S_OK, part->get_ContextPath(&path)) << Text();
    ASSERT_EQ(S_OK, section->get_ContextPath(&expectedPath));
    EXPECT_EQ(Str(expectedPath), Str(path));
    VariantValue status, text;
    ASSERT_EQ(S_OK, values->GetAttribute(BStr(kStatus).Get(), status.Ptr())) << Text();
    ASSERT_EQ(S_OK, values->GetAttribute(BStr(kStatusText).Get(), text.Ptr())) << Text();
    ASSERT_EQ(VT_I4, status.Type());
    EXPECT_EQ(c.expected, status.Get().lVal);
    ASSERT_EQ(VT_BSTR, text.Type());
    EXPECT_EQ(std::u16string_view(c.text), std::u16string_view(text.Get().bstrVal));
  }
}

// A working copy logged in the workflow of a document without its workflow part is refused before it is stamped.
TEST_F(VersionableTest, AWorkingCopyWithoutTheWorkflowPartIsRefusedUnstamped) {
  ComPtr<IKSSection> section = SectionIn(designId_, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsContextPath, u"\\before")) << Text();
  ComPtr<IKSContextAwareObject> aware;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSContextAwareObject, reinterpret_cast<void**>(&aware)));
  EXPECT_EQ(E_UNEXPECTED, aware->WorkingCopyCreated(1, 1, nullptr));
  BStr path;
  ASSERT_EQ(S_OK, part->get_ContextPath(&path));
  EXPECT_EQ(u"\\before", Str(path));
}

}  // namespace

namespace {

// A stamp the object layer refuses gives up the section's work: nothing of a half-made stamp is kept.
TEST_F(VersionableTest, AStampTheObjectLayerRefusesGivesUpTheSectionsWork) {
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ASSERT_TRUE(object);
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // Seen at a moment of its history, the document cannot be written.
  ComPtr<IKSSection> present;
  ASSERT_EQ(S_OK, OpenSection(present)) << Text();
  DATE now = 0;
  ASSERT_EQ(S_OK, present->get_MomentDate(&now)) << Text();
  VARIANT moment;
  moment.vt = VT_DATE;
  moment.date = now;
  ComPtr<IKSSection> history;
  ASSERT_EQ(S_OK, store_->OpenSectionAt(BStr(u"").Get(), &moment, nullptr, 0, nullptr, 2, nullptr, &history))
      << Text();
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, history->OpenObject(id, &object)) << Text();
  ComPtr<VersionableTestDocument> document = Bind(history.Get(), object.Get());
  EXPECT_TRUE(FAILED(document->Part()->WorkingCopyCreated(0, 0, nullptr)));
  ComPtr<IKSCooperatingSection> cooperating;
  ASSERT_EQ(S_OK, history->QueryInterface(IID_IKSCooperatingSection, reinterpret_cast<void**>(&cooperating)));
  LONG revoked = 0;
  ASSERT_EQ(S_OK, cooperating->get_TransactionRevoked(&revoked));
  EXPECT_NE(0, revoked);
}

}  // namespace
