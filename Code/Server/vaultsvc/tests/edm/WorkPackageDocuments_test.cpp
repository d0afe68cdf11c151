// The documents of a work package: which documents a context path selects from each kind of section, the cut of a
// context path to its parent, the work package's document view, and work isolation: another account outside the
// package sees a change made in a work list only once it is handed over.
#include "WorkPackageTestModel.h"

#include "edm/KsEdmCodes.h"
#include "versionable/KsVersionableNames.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <set>

namespace {

using edm::CKSWorkPackage;

class WorkPackageDocuments : public WorkPackageTest {
 protected:
  // The IDs of the objects of query, read through a table view of section.
  static std::set<GUID> IdsOf(IKSSection* section, IKSObjectQuery* query) {
    std::set<GUID> ids;
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, section->CreateTableViewCollection(1, &made)) << Text();
    ComPtr<IKSTableViewCollectionWrite> filling;
    ComPtr<IKSTableView2> rows;
    if (!made || FAILED(made->QueryInterface(IID_IKSTableViewCollectionWrite, reinterpret_cast<void**>(&filling))) ||
        FAILED(made->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&rows)))) {
      ADD_FAILURE() << "no table view";
      return ids;
    }
    EXPECT_EQ(S_OK, filling->Fill(query, nullptr, -1)) << Text();
    LONG count = 0;
    EXPECT_EQ(S_OK, rows->get_RowCount(&count));
    for (LONG row = 0; row < count; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, rows->GetRowId(row, &id));
      ids.insert(id);
    }
    return ids;
  }
  // A committed document of the main area whose context path is path (null: none).
  GUID DocumentWithPath(const char16_t* path) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
    EXPECT_TRUE(document);
    if (!document) return GUID{};
    edm::CKSVersionable* part = document->Part();
    EXPECT_EQ(S_OK, path ? part->PutPropertyString(edm::kIdsContextPath, path) : part->ClearProperty(edm::kIdsContextPath))
        << Text();
    GUID id{};
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, part->GetPersistentObject(&object));
    if (object) id = IdOfObject(object.Get());
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return id;
  }
};

TEST_F(WorkPackageDocuments, AContextPathSelectsTheDocumentsOfItsPackage) {
  const GUID someone{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
  const GUID below{0x21111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
  const std::u16string alpha = Element(alphaId_), beta = Element(betaId_);
  const GUID mainDoc = DocumentWithPath(u"\\");
  const GUID alphaDoc = DocumentWithPath(alpha.c_str());
  const GUID listDoc = DocumentWithPath((alpha + Element(someone)).c_str());
  const GUID subDoc = DocumentWithPath((alpha + Element(below)).c_str());
  const GUID betaDoc = DocumentWithPath(beta.c_str());
  const GUID noPath = DocumentWithPath(nullptr);
  (void)noPath;
  struct Case {
    const char* what;
    GUID context;
    bool user;
    LONG flags;
    std::set<GUID> expected;
  } cases[] = {
      {"main area with its own path: every document with a path", GUID{}, false, 3,
       {mainDoc, alphaDoc, listDoc, subDoc, betaDoc}},
      {"main area below its path: not the main area's own", GUID{}, false, 1, {alphaDoc, listDoc, subDoc, betaDoc}},
      {"no path condition", GUID{}, false, 0x11, {mainDoc, alphaDoc, listDoc, subDoc, betaDoc}},
      {"work package with its own path", alphaId_, false, 3, {alphaDoc, listDoc, subDoc}},
      {"work package below its path: work lists and sub packages", alphaId_, false, 1, {listDoc, subDoc}},
      {"a first-level package's parent path is the main area", alphaId_, false, 7,
       {mainDoc, alphaDoc, listDoc, subDoc, betaDoc}},
      {"a work list's parent path is its package's", alphaId_, true, 7, {alphaDoc, listDoc, subDoc}},
      {"another package", betaId_, false, 3, {betaDoc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    ASSERT_TRUE(section);
    CKSError error;
    ComPtr<IKSObjectQuery> documents;
    ASSERT_EQ(S_OK, CKSWorkPackage::QueryDocumentsByContextPath(error, c.flags, section.Get(), &documents)) << Text();
    // Objects without a context path (the schema's own) are never documents of a package.
    std::set<GUID> found = IdsOf(section.Get(), documents.Get());
    std::set<GUID> ours;
    for (const GUID& id : {mainDoc, alphaDoc, listDoc, subDoc, betaDoc, noPath}) {
      if (found.count(id)) ours.insert(id);
    }
    EXPECT_EQ(c.expected, ours);
  }
  CKSError error;
  EXPECT_EQ(E_POINTER, CKSWorkPackage::QueryDocumentsByContextPath(error, 0, SectionIn(GUID{}, false).Get(), nullptr));
}

TEST_F(WorkPackageDocuments, AContextPathIsCutToItsParent) {
  const std::u16string alpha = Element(alphaId_);
  struct Case {
    const char* what;
    GUID context;
    bool user;
    bool cut;
    HRESULT expected;
    std::u16string path;
  } cases[] = {
      {"main area uncut", GUID{}, false, false, S_OK, u"\\"},
      {"main area has no parent", GUID{}, false, true, E_UNEXPECTED, u""},
      {"first level cut to the main area", alphaId_, false, true, S_OK, u"\\"},
      {"first level uncut", alphaId_, false, false, S_OK, alpha},
      {"a work list cut to its package", alphaId_, true, true, S_OK, alpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    CKSError error;
    BStr path;
    EXPECT_EQ(c.expected, CKSWorkPackage::GetContextPath(error, section.Get(), c.cut, &path));
    EXPECT_EQ(c.path, path.Get() ? Str(path) : u"");
  }
}

// The work package's documents are those of its context path, its work lists' and its sub packages'.
TEST_F(WorkPackageDocuments, AWorkPackageListsTheDocumentsOfItsPath) {
  const GUID alphaDoc = DocumentWithPath(Element(alphaId_).c_str());
  const GUID betaDoc = DocumentWithPath(Element(betaId_).c_str());
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(alpha);
  ComPtr<IDispatch> documents;
  ASSERT_EQ(S_OK, alpha->get_Documents(nullptr, 0, &documents)) << Text();
  ComPtr<IKSTableView2> rows;
  ASSERT_EQ(S_OK, documents->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&rows)));
  LONG count = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  std::set<GUID> ids;
  for (LONG row = 0; row < count; ++row) {
    GUID id{};
    ASSERT_EQ(S_OK, rows->GetRowId(row, &id));
    ids.insert(id);
  }
  EXPECT_EQ(1u, ids.count(alphaDoc));
  EXPECT_EQ(0u, ids.count(betaDoc));
}

// Alice revises a document of Alpha in its sub package Alpha\Inner; bob, outside the sub package, sees the
// document as it was until alice hands the change over by submitting it from the sub package.
TEST_F(WorkPackageDocuments, AChangeInAPackageIsSeenOutsideOnlyOnceSubmitted) {
  GUID innerId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext> inner;
    ASSERT_EQ(S_OK, ContextIn(section.Get(), alphaId_)
                        ->CreateSubContext(BStr(u"inner").Get(), 0, ClassNamed(section.Get(), u"TestWorkArea").Get(),
                                           &inner))
        << Text();
    innerId = IdOfContext(section.Get(), inner.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    ASSERT_TRUE(object);
    ComPtr<VersionableTestDocument> stamped = Bind(section.Get(), object.Get());
    ASSERT_EQ(S_OK, stamped->Part()->InitializeNewDocument(16, 0)) << Text();
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan").Get())) << Text();
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> alices = SectionAs(kTestAlice, innerId, false);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, alices->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return object->CreateRevision(nullptr); })) << Text();
    ComPtr<VersionableTestDocument> stamped = Bind(alices.Get(), object.Get());
    ASSERT_EQ(S_OK, stamped->Part()->WorkingCopyCreated(0, 0, nullptr)) << Text();
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan B").Get())) << Text();
    ASSERT_EQ(S_OK, alices->Commit()) << Text();
    EXPECT_EQ(u"Plan B", std::u16string(DisplayNameIn(alices.Get(), id).View()));
  }
  ComPtr<IKSSection> bobs = SectionAs(kTestBob, alphaId_, false);
  EXPECT_EQ(u"Plan", std::u16string(DisplayNameIn(bobs.Get(), id).View()));
  bobs.Reset();
  // Alice hands the change over from the package.
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, innerId, false);
    ComPtr<IKSWorkPackage4> inner = WorkPackageIn(section.Get(), innerId);
    ASSERT_TRUE(inner);
    ComPtr<IDispatch> document = DocumentIn(section.Get(), id);
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return inner->SubmitDocument(document.Get(), 0); })) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  bobs = SectionAs(kTestBob, alphaId_, false);
  EXPECT_EQ(u"Plan B", std::u16string(DisplayNameIn(bobs.Get(), id).View()));
}

// A document the package's context cannot see: held in a work list, the failure names the document and its holder;
// otherwise it is not in this context.
TEST_F(WorkPackageDocuments, ADocumentThePackageCannotSeeIsExplained) {
  struct Case {
    const char* what;
    bool underRevision;
    HRESULT expected;
  } cases[] = {
      {"under revision in a work list", true, KSEDM_E_UNDERREVISION},
      {"not under revision", false, KSOM_E_NOTINTHISCONTEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, true);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    ASSERT_TRUE(object);
    ComPtr<VersionableTestDocument> stamped = Bind(section.Get(), object.Get());
    ASSERT_EQ(S_OK, stamped->Part()->InitializeNewDocument(16, 0)) << Text();
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Draft").Get())) << Text();
    if (!c.underRevision) {
      ASSERT_EQ(S_OK, stamped->Part()->PutPropertyBool(edm::kIdsIsUnderRevision, VARIANT_FALSE)) << Text();
    }
    // The work package of the work list's parent context, asked from the work list's section.
    ComPtr<IKSContext> own, parent;
    ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
    ASSERT_EQ(S_OK, own->get_ParentContext(&parent)) << Text();
    ComPtr<IKSWorkPackage4> alpha;
    ASSERT_EQ(S_OK, edm::CKSWorkPackage::CreateAndInitialize(nullptr, parent.Get(), &alpha)) << Text();
    ComPtr<IDispatch> document = DocumentIn(section.Get(), IdOfObject(object.Get()));
    ASSERT_TRUE(document);
    EXPECT_EQ(c.expected, KsTestCallAs(kTestAlice, [&] { return alpha->BeginDocumentRevision(document.Get()); }));
    if (c.underRevision) {
      EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Draft")) << Text();
    }
  }
}

TEST_F(WorkPackageDocuments, TheDocumentArgumentIsCheckedBeforeTheBinding) {
  ComPtr<IKSWorkPackage4> unbound;
  ASSERT_EQ(S_OK, CKSWorkPackage::CreateClassInstance(nullptr, IID_IKSWorkPackage4, reinterpret_cast<void**>(&unbound)));
  EXPECT_EQ(E_INVALIDARG, unbound->BeginDocumentRevision(nullptr));
  EXPECT_EQ(E_INVALIDARG, unbound->SubmitDocument(nullptr, 0));
  EXPECT_EQ(E_INVALIDARG, unbound->RevokeDocument(nullptr, 0));
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, unbound->SubmitDocument(unbound.Get(), 0));
}

}  // namespace
