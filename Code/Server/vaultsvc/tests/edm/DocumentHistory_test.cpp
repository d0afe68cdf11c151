// Removing one document's history: which of its older versions go and which stay (another document's, those of
// other contexts, the newer ones), their content streams, the forms of the cut-off, an account without the right
// to destroy the document, and a removal whose transaction does not commit.
#include "WorkPackageTestModel.h"

#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>

#include <algorithm>
#include <vector>

namespace {

constexpr DATE kCutOff = 45000.0;
constexpr DATE kFarFuture = 2958000.0;

class DocumentHistory : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext> child;
    ComPtr<IKSClass> workArea = ClassNamed(section.Get(), u"TestWorkArea");
    ASSERT_EQ(S_OK, ContextIn(section.Get(), alphaId_)->CreateSubContext(BStr(u"alphaChild").Get(), 0,
                                                                         workArea.Get(), &child))
        << Text();
    childId_ = IdOfContext(section.Get(), child.Get());
    rootId_ = IdOfContext(section.Get(), ContextIn(section.Get(), GUID{}).Get());
    for (GUID* id : {&documentId_, &otherId_}) {
      ComPtr<IKSObject> document = NewDocument(section.Get());
      ASSERT_TRUE(document);
      ASSERT_EQ(S_OK, document->GetID(id));
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  static ComPtr<IKSExtendedSection> Extended(IKSSection* section) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    return extended;
  }
  static ComPtr<IKSCompoundItemService> Items(IKSSection* section) {
    ComPtr<IKSCompoundItemService> items;
    if (auto extended = Extended(section)) { EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items)) << Text(); }
    return items;
  }
  static ComPtr<IKSStreamService> Streams(IKSSection* section) {
    ComPtr<IKSStreamService> streams;
    if (auto extended = Extended(section)) { EXPECT_EQ(S_OK, extended->get_StreamService(&streams)) << Text(); }
    return streams;
  }

  // A history version of object dated date and kept for contexts, with a content stream of its own; committed.
  GUID Version(GUID object, DATE date, std::vector<GUID> contexts) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSCompoundItemService> items = Items(section.Get());
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, items->CreateItemSet(1, &object, &made)) << Text();
    ComPtr<IKSEngineQuery> members, versions;
    EXPECT_EQ(S_OK, made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&members)));
    EXPECT_EQ(S_OK, members->GetVersionSet(0, 0, nullptr, &versions)) << Text();
    GUID version{};
    if (!versions) return version;
    EXPECT_EQ(S_OK, versions->GetAt(0, &version));
    EXPECT_EQ(S_OK, items->RegisterSet(versions.Get(), date, static_cast<LONG>(contexts.size()), contexts.data()))
        << Text();
    ComPtr<IStream> stream;
    EXPECT_EQ(S_OK, Streams(section.Get())->Open(version, u"CONT", 2, IID_IStream, reinterpret_cast<void**>(&stream)))
        << Text();
    if (stream) { EXPECT_EQ(S_OK, stream->Write("old", 3, nullptr)); }
    stream.Reset();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return version;
  }
  bool KeptFor(REFGUID context, REFGUID version) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, Items(section.Get())->HistoryItems(context, kFarFuture, &made)) << Text();
    ComPtr<IKSEngineQuery> set;
    if (!made || FAILED(made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&set)))) return false;
    ULONG count = 0;
    EXPECT_EQ(S_OK, set->Count(&count));
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, set->GetAt(i, &id));
      if (id == version) return true;
    }
    return false;
  }
  bool HasStream(REFGUID version) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IStream> stream;
    return SUCCEEDED(Streams(section.Get())->Open(version, u"CONT", 0, IID_IStream, reinterpret_cast<void**>(&stream)));
  }
  // The document as section sees it.
  ComPtr<IKSDocument17> DocumentFor(IKSSection* section) {
    ComPtr<IDispatch> document = DocumentIn(section, documentId_);
    ComPtr<IKSDocument17> face;
    if (document) { EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face))); }
    return face;
  }
  static VariantValue Date(DATE date) {
    VariantValue value(date);
    value.Ptr()->vt = VT_DATE;
    return value;
  }

  GUID childId_{};
  GUID rootId_{};
  GUID documentId_{};
  GUID otherId_{};
};

// The removal in a work area takes the document's versions dated before the cut-off that the work area or a
// context below it keeps, with their streams. A version another context keeps as well stays whole; so do the
// newer ones and another document's.
TEST_F(DocumentHistory, OnlyTheDocumentsOlderVersionsOfTheWorkAreaGo) {
  struct Case {
    const char* what;
    bool ofTheDocument;
    DATE date;
    std::vector<GUID> contexts;
    bool removed;
  } cases[] = {
      {"older, in the work area", true, kCutOff - 1, {alphaId_}, true},
      {"older, in a work area below", true, kCutOff - 1, {childId_}, true},
      {"at the cut-off", true, kCutOff, {alphaId_}, false},
      {"newer", true, kCutOff + 1, {alphaId_}, false},
      {"older, in a sibling work area", true, kCutOff - 1, {betaId_}, false},
      {"older, in the main area", true, kCutOff - 1, {rootId_}, false},
      {"older, shared with a sibling work area", true, kCutOff - 1, {alphaId_, betaId_}, false},
      {"older, of another document", false, kCutOff - 1, {alphaId_}, false},
  };
  std::vector<GUID> versions;
  for (const Case& c : cases) versions.push_back(Version(c.ofTheDocument ? documentId_ : otherId_, c.date, c.contexts));
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
    ASSERT_TRUE(section);
    ComPtr<IKSDocument17> document = DocumentFor(section.Get());
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return document->RemoveDocumentHistory(Date(kCutOff).Get(), 0); }))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (const GUID& context : cases[i].contexts) EXPECT_EQ(!cases[i].removed, KeptFor(context, versions[i]));
    EXPECT_EQ(!cases[i].removed, HasStream(versions[i]));
  }
}

// What to keep: a date, the section's present moment (nothing given), every revision (nothing to do); a count
// below one or above the number of revisions, and any other type, are refused before anything is touched.
TEST_F(DocumentHistory, TheFormsOfWhatToKeep) {
  struct Case {
    const char* what;
    VariantValue keep;
    HRESULT expected;
    bool removed;
  } cases[] = {
      {"a date after it", Date(kCutOff), S_OK, true},
      {"a date before it", Date(kCutOff - 2), S_OK, false},
      {"nothing: the present", VariantValue(), S_OK, true},
      {"a text", VariantValue(u"2"), E_INVALIDARG, false},
      {"no revision", VariantValue(LONG{0}), E_INVALIDARG, false},
      {"a negative count", VariantValue(LONG{-1}), E_INVALIDARG, false},
      {"more revisions than there are", VariantValue(LONG{1000}), E_INVALIDARG, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID version = Version(documentId_, kCutOff - 1, {rootId_});
    ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
    ASSERT_TRUE(section);
    ComPtr<IKSDocument17> document = DocumentFor(section.Get());
    ASSERT_TRUE(document);
    EXPECT_EQ(c.expected, KsTestCallAs(kTestAlice, [&] { return document->RemoveDocumentHistory(c.keep.Get(), 0); }))
        << Text();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    document.Reset();
    section.Reset();
    EXPECT_EQ(!c.removed, KeptFor(rootId_, version));
    EXPECT_EQ(!c.removed, HasStream(version));
  }
}

// An account without the right to destroy the document is refused before anything is written; its transaction
// stays usable.
TEST_F(DocumentHistory, AnAccountThatMayNotDeleteTheDocumentIsRefused) {
  const GUID version = Version(documentId_, kCutOff - 1, {rootId_});
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, section->OpenObject(documentId_, &document)) << Text();
    ASSERT_EQ(S_OK,
              PutDescriptor(document.Get(), u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GRGW;;;S-1-22-1-{1})"))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  for (const uid_t uid : {kTestBob, kTestAlice}) {
    SCOPED_TRACE(uid == kTestBob ? "bob" : "alice");
    ComPtr<IKSSection> section = SectionAs(uid, GUID{}, false);
    ASSERT_TRUE(section);
    ComPtr<IKSDocument17> document = DocumentFor(section.Get());
    ASSERT_TRUE(document);
    const HRESULT hr = KsTestCallAs(uid, [&] { return document->RemoveDocumentHistory(Date(kCutOff).Get(), 0); });
    EXPECT_EQ(uid == kTestBob ? E_ACCESSDENIED : S_OK, hr) << Text();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    document.Reset();
    section.Reset();
    EXPECT_EQ(uid == kTestBob, KeptFor(rootId_, version));
    EXPECT_EQ(uid == kTestBob, HasStream(version));
  }
}

// The removal belongs to the caller's transaction: abandoned, it takes away neither a version nor a stream.
TEST_F(DocumentHistory, ARemovalThatIsNotCommittedLeavesEveryVersion) {
  const GUID version = Version(documentId_, kCutOff - 1, {rootId_});
  {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
    ASSERT_TRUE(section);
    ComPtr<IKSDocument17> document = DocumentFor(section.Get());
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return document->RemoveDocumentHistory(Date(kCutOff).Get(), 0); }))
        << Text();
    section->Abort();
  }
  EXPECT_TRUE(KeptFor(rootId_, version));
  EXPECT_TRUE(HasStream(version));
}

// Keeping as many revisions as the document has removes nothing, whatever the versions' dates.
TEST_F(DocumentHistory, KeepingEveryRevisionRemovesNothing) {
  const GUID version = Version(documentId_, kCutOff - 1, {rootId_});
  ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
  ASSERT_TRUE(section);
  ComPtr<IKSDocument17> document = DocumentFor(section.Get());
  ASSERT_TRUE(document);
  ComPtr<IKSVersionable> versionable;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
  LONG count = 0;
  ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&]() -> HRESULT {
    ComPtr<IDispatch> made;
    HRESULT hr = versionable->Revisions(&made);
    ComPtr<IKSTableViewCollectionBase> revisions;
    if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&revisions));
    return SUCCEEDED(hr) ? revisions->get_Count(&count) : hr;
  })) << Text();
  ASSERT_GE(count, 1);
  EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
    return document->RemoveDocumentHistory(VariantValue(count).Get(), 0);
  })) << Text();
  EXPECT_EQ(S_OK, section->Commit()) << Text();
  versionable.Reset();
  document.Reset();
  section.Reset();
  EXPECT_TRUE(KeptFor(rootId_, version));
  EXPECT_TRUE(HasStream(version));
}

TEST_F(DocumentHistory, AnUnboundDocumentRemovesNothing) {
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSDocument17> document;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&document)));
  EXPECT_EQ(E_UNEXPECTED, document->RemoveDocumentHistory(Date(kCutOff).Get(), 0));
}

}  // namespace
