// Removing the history of a document whose revisions were made as clients make them: released at once, then
// working copies given content and released one after the other. The revisions that stopped being the document's
// current one before the cut-off go, with their content (or, with the content-only option, stay and lose only their
// content); the newer ones keep their content and numbers; the current revision and a working copy always stay.
// The work area's own section lists and removes them as its users' sections do.
#include "VersionableRevisionContentTestModel.h"

#include "baseline/CKSBaseline.h"
#include "repository/CKSDocumentRepository.h"
#include "EdmTestModel.h"
#include "baseline/KsBaselineCreation.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr DATE kOneMillisecond = 1.0 / 86400000.0;
constexpr DATE kFarFuture = 2958000.0;

// One row of a document's revision table as a caller sees it, and the version item behind it.
struct Revision {
  GUID item{};
  DATE date = 0;
  std::u16string number;
};

class DocumentRevisionHistory : public RevisionContentTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RevisionContentTest::SetUp());
    StructuredNumbering(3, 0);
    // The revision table hands out its rows as documents.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &documentCookie_));
  }
  void TearDown() override {
    if (documentCookie_) CoRevokeClassObject(documentCookie_);
    RevisionContentTest::TearDown();
  }

  // A document released in "Design" (its first revision, without content) and then revised once for each text,
  // through the document, from the user's own context.
  GUID RevisedDocument(const std::vector<std::string>& texts) {
    const GUID id = ReleasedIn(designId_);
    for (const std::string& text : texts) {
      Revise(designId_, id, text, true);
      if (HasFatalFailure()) return GUID{};
    }
    return id;
  }
  static ComPtr<IKSDocument17> DocumentOf(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    if (object) {
      EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    }
    ComPtr<IKSDocument17> face;
    if (document) { EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face))); }
    return face;
  }
  // The version items of the document's revisions, oldest first, as the object layer lists them in section.
  static std::vector<GUID> RevisionItems(IKSSection* section, REFGUID id) {
    std::vector<GUID> items;
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IInternalKSObject2> internal;
    if (!object || FAILED(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)))) {
      ADD_FAILURE() << "no object";
      return items;
    }
    ComPtr<IEnumKSLINK> links;
    EXPECT_EQ(S_OK, internal->EnumRevisions(&links)) << Text();
    for (KSLINK link{}; links;) {
      ULONG fetched = 0;
      EXPECT_TRUE(SUCCEEDED(links->Next(1, &link, &fetched)));
      if (fetched == 0) break;
      items.push_back(link.childId);
    }
    return items;
  }
  // The document's revisions, oldest first, as its revision table lists them in section.
  static std::vector<Revision> Revisions(IKSSection* section, REFGUID id) {
    std::vector<Revision> revisions;
    for (const GUID& item : RevisionItems(section, id)) revisions.push_back({item, 0, u""});
    ComPtr<IKSDocument17> document = DocumentOf(section, id);
    ComPtr<IKSVersionable> versionable;
    ComPtr<IDispatch> view;
    ComPtr<IKSTableViewCollectionBase> rows;
    if (!document || FAILED(document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable))) ||
        FAILED(versionable->Revisions(&view)) ||
        FAILED(view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows)))) {
      ADD_FAILURE() << "no revision table " << Text();
      return revisions;
    }
    LONG count = 0;
    EXPECT_EQ(S_OK, rows->get_Count(&count));
    EXPECT_EQ(revisions.size(), static_cast<size_t>(count));
    for (LONG i = 0; i < count && i < static_cast<LONG>(revisions.size()); ++i) {
      VariantValue row;
      EXPECT_EQ(S_OK, rows->Item(VariantValue(i).Get(), row.Ptr())) << Text();
      ComPtr<IKSVersionable> revision;
      if (row.Type() != VT_DISPATCH ||
          FAILED(row.Get().pdispVal->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&revision)))) {
        ADD_FAILURE() << "row " << i << " is no revision";
        continue;
      }
      EXPECT_EQ(S_OK, revision->get_VersionDate(&revisions[i].date)) << Text();
      BStr number;
      EXPECT_EQ(S_OK, revision->get_VersionNr(&number)) << Text();
      revisions[i].number = Str(number);
    }
    return revisions;
  }
  // The content a version item holds ("<none>" without a content stream), read in a section of its own.
  std::string ContentOf(REFGUID item) {
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSExtendedSection> extended;
    ComPtr<IKSStreamService> streams;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    if (extended) { EXPECT_EQ(S_OK, extended->get_StreamService(&streams)) << Text(); }
    ComPtr<IStream> stream;
    if (!streams || FAILED(streams->Open(item, u"CONT", 0, IID_IStream, reinterpret_cast<void**>(&stream)))) {
      return "<none>";
    }
    std::string text;
    char chunk[256];
    for (;;) {
      ULONG read = 0;
      if (FAILED(stream->Read(chunk, sizeof chunk, &read)) || read == 0) break;
      text.append(chunk, read);
    }
    return text;
  }
  // Whether the vault still holds the item.
  bool Exists(REFGUID item) {
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSExtendedSection> extended;
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    if (extended) { EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items)) << Text(); }
    ComPtr<IKSItem> opened;
    const HRESULT hr = items ? items->OpenItem(item, &opened) : E_UNEXPECTED;
    EXPECT_TRUE(hr == S_OK || hr == KSCI_E_NOOBJECT) << std::hex << hr;
    return hr == S_OK;
  }
  // The counts of the vault's general consistency check.
  std::array<ULONG, 6> Check() {
    std::array<ULONG, 6> counts{};
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSWatchDog> watchDog;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSWatchDog, reinterpret_cast<void**>(&watchDog)));
    if (!watchDog) return counts;
    ComPtr<IUnknown> sets[6];
    EXPECT_EQ(S_OK, watchDog->CheckGeneralConsistency(&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &sets[5]))
        << Text();
    for (int i = 0; i < 6; ++i) {
      ComPtr<IKSEngineQuery> set;
      if (sets[i] && SUCCEEDED(sets[i]->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&set)))) {
        set->Count(&counts[i]);
      }
    }
    return counts;
  }
  // What opening the content of the document's revision at index (oldest first) for reading answers, through the
  // revision as a caller gets it from the revision table.
  static HRESULT ReadContent(IKSSection* section, REFGUID id, LONG index) {
    ComPtr<IKSDocument17> document = DocumentOf(section, id);
    ComPtr<IKSVersionable> versionable;
    ComPtr<IDispatch> view;
    ComPtr<IKSTableViewCollectionBase> rows;
    VariantValue row;
    ComPtr<IKSDocument> revision;
    ComPtr<IUnknown> storage, stream;
    HRESULT hr = document ? document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable))
                          : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = versionable->Revisions(&view);
    if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows));
    if (SUCCEEDED(hr)) hr = rows->Item(VariantValue(index).Get(), row.Ptr());
    if (SUCCEEDED(hr)) hr = row.Type() == VT_DISPATCH ? S_OK : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = row.Get().pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&revision));
    if (SUCCEEDED(hr)) hr = revision->get_ContentStorage(&storage);
    if (SUCCEEDED(hr)) hr = revision->GetStream(storage.Get(), 0, &stream);
    if (SUCCEEDED(hr) && !stream) hr = E_POINTER;
    return hr;
  }
  static VariantValue Date(DATE date) {
    VariantValue value(date);
    value.Ptr()->vt = VT_DATE;
    return value;
  }
  // The repository of the vault seen through section.
  static ComPtr<IKSDocumentRepository31> RepositoryIn(IKSSection* section) {
    ComPtr<IPersistKSSection> made;
    EXPECT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                          reinterpret_cast<void**>(&made)));
    ComPtr<IKSDocumentRepository31> repository;
    if (!made) return repository;
    EXPECT_EQ(S_OK, made->InitializeSection(section)) << Text();
    EXPECT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
    return repository;
  }

  DWORD documentCookie_ = 0;
};

// What to keep, as a count of the newest revisions or as a cut-off date, and which revisions go: exactly the ones
// that stopped being current before the cut-off. Keeping n takes the cut-off from the oldest revision kept, so the
// n newest stay with their content and numbers; a date equal to a revision's date keeps the revision it replaced.
TEST_F(DocumentRevisionHistory, TheRevisionsOlderThanTheCutOffGoWithTheirContent) {
  struct Case {
    const char* what;
    LONG keep;         // newest revisions to keep; 0: a date instead
    int dateOf;        // the date of that revision, or beyond every revision (-1)
    DATE shift;        // added to the date
    size_t removed;    // the oldest ones removed
  } cases[] = {
      {"keep every revision", 3, 0, 0, 0},
      {"keep all but the oldest", 2, 0, 0, 1},
      {"keep the current one alone", 1, 0, 0, 2},
      {"the date of the newest but one", 0, 1, 0, 0},
      {"just after the date of the newest but one", 0, 1, kOneMillisecond, 1},
      {"the date of the current one", 0, 2, 0, 1},
      {"far ahead", 0, -1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID id = RevisedDocument({"first", "second"});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<Revision> before;
    {
      ComPtr<IKSSection> section = SectionIn(designId_, true);
      before = Revisions(section.Get(), id);
      ASSERT_EQ(3u, before.size());
      const VariantValue keep = c.keep ? VariantValue(c.keep)
                                       : Date((c.dateOf < 0 ? kFarFuture : before[c.dateOf].date) + c.shift);
      ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
      ASSERT_TRUE(document);
      ASSERT_EQ(S_OK, document->RemoveDocumentHistory(keep.Get(), 0)) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    const std::vector<Revision> after = Revisions(section.Get(), id);
    ASSERT_EQ(before.size() - c.removed, after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(i);
      const bool kept = i >= c.removed;
      EXPECT_EQ(kept, Exists(before[i].item));
      if (!kept) {
        EXPECT_EQ("<none>", ContentOf(before[i].item));
        continue;
      }
      const Revision& now = after[i - c.removed];
      EXPECT_EQ(before[i].item, now.item);
      EXPECT_EQ(before[i].number, now.number);
      EXPECT_EQ(before[i].date, now.date);
      EXPECT_EQ(i == 0 ? "<none>" : i == 1 ? "first" : "second", ContentOf(now.item));
    }
  }
}

// Option 1 takes only the content of the same revisions: they stay in the revision table with their items,
// numbers and dates, and reading their content fails (KSOM_E_NOSTORAGE, as for a revision never given content);
// the newer ones and the current one keep their content; an abandoned removal keeps every content; the vault's
// consistency check finds what it found before.
TEST_F(DocumentRevisionHistory, TheContentOnlyFormKeepsTheRevisionsAndTakesTheirContent) {
  struct Case {
    const char* what;
    LONG keep;  // newest revisions to keep; 0: a date beyond every revision
    bool commit;
    std::array<const char*, 4> contents;  // afterwards, oldest first
  } cases[] = {
      {"keep the two newest", 2, true, {"<none>", "<none>", "second", "third"}},
      {"far ahead", 0, true, {"<none>", "<none>", "<none>", "third"}},
      {"abandoned", 1, false, {"<none>", "first", "second", "third"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID id = RevisedDocument({"first", "second", "third"});
    ASSERT_FALSE(HasFatalFailure());
    const std::array<ULONG, 6> found = Check();
    std::vector<Revision> before;
    {
      ComPtr<IKSSection> section = SectionIn(designId_, true);
      before = Revisions(section.Get(), id);
      ASSERT_EQ(4u, before.size());
      ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
      ASSERT_TRUE(document);
      const VariantValue keep = c.keep ? VariantValue(c.keep) : Date(kFarFuture);
      ASSERT_EQ(S_OK, document->RemoveDocumentHistory(keep.Get(), 1)) << Text();
      if (c.commit) {
        ASSERT_EQ(S_OK, section->Commit()) << Text();
      } else {
        section->Abort();
      }
    }
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    const std::vector<Revision> after = Revisions(section.Get(), id);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(before[i].item, after[i].item);
      EXPECT_EQ(before[i].number, after[i].number);
      EXPECT_EQ(before[i].date, after[i].date);
      EXPECT_EQ(c.contents[i], ContentOf(after[i].item));
      const bool hasContent = std::string(c.contents[i]) != "<none>";
      EXPECT_EQ(hasContent ? S_OK : KSOM_E_NOSTORAGE, ReadContent(section.Get(), id, static_cast<LONG>(i)))
          << Text();
    }
    EXPECT_EQ(found, Check());
  }
}

// A working copy in progress, and the revision it was made from, are both shown somewhere: neither goes, however
// late the cut-off; the older revisions do, and the vault is consistent afterwards.
TEST_F(DocumentRevisionHistory, AWorkingCopyAndTheRevisionItWasMadeFromStay) {
  const GUID id = RevisedDocument({"first", "second"});
  ASSERT_FALSE(HasFatalFailure());
  std::vector<Revision> before;
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
    ComPtr<IKSVersionable> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, versionable->CreateWorkingCopy(nullptr)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    before = Revisions(section.Get(), id);
    ASSERT_EQ(4u, before.size());
    ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->RemoveDocumentHistory(Date(kFarFuture).Get(), 0)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  const std::vector<Revision> after = Revisions(section.Get(), id);
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(before[2].item, after[0].item);
  EXPECT_EQ(before[3].item, after[1].item);
  EXPECT_FALSE(Exists(before[0].item));
  EXPECT_FALSE(Exists(before[1].item));
  EXPECT_EQ("second", ContentOf(after[0].item));
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
  // The working copy still reads as the document and can be released.
  ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
  ComPtr<IKSDocumentWorkFlow4> workflow;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
  EXPECT_EQ(S_OK, workflow->ReleaseDocument(BStr(u"released").Get())) << Text();
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

// An ended revision that something else still holds, here a newer version that names it as the version it was
// made from, is not the document's history alone: it stays with its content, while an older one goes.
TEST_F(DocumentRevisionHistory, AnEndedRevisionThatAnotherItemStillNamesStays) {
  const GUID id = RevisedDocument({"first", "second"});
  ASSERT_FALSE(HasFatalFailure());
  const GUID otherId = ReleasedIn(designId_);
  std::vector<Revision> before;
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    before = Revisions(section.Get(), id);
    ASSERT_EQ(3u, before.size());
    ComPtr<IKSExtendedSection> extended;
    ComPtr<IKSCompoundItemService> items;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items)) << Text();
    ComPtr<IKSItem> newer;
    ASSERT_EQ(S_OK, items->OpenItem(otherId, &newer)) << Text();
    ASSERT_EQ(S_OK, newer->AddVersionRelation(before[1].item)) << Text();
    ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->RemoveDocumentHistory(Date(kFarFuture).Get(), 0)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  EXPECT_FALSE(Exists(before[0].item));
  EXPECT_TRUE(Exists(before[1].item));
  EXPECT_EQ("first", ContentOf(before[1].item));
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  EXPECT_EQ(2u, Revisions(section.Get(), id).size());
}

// A section of the work area itself (not a user's context below it) lists the revisions its users submitted, as
// their own sections do; a working copy still in progress in a user's context is not the work area's yet. A count
// of revisions to keep is taken from that table, so the work area's section removes history by count too.
TEST_F(DocumentRevisionHistory, AWorkAreaSectionListsTheRevisionsItsUsersSubmitted) {
  const GUID id = RevisedDocument({"first", "second"});
  ASSERT_FALSE(HasFatalFailure());
  const auto same = [](const std::vector<Revision>& a, const std::vector<Revision>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a[i].item, b[i].item);
      EXPECT_EQ(a[i].date, b[i].date);
      EXPECT_EQ(a[i].number, b[i].number);
    }
  };
  std::vector<Revision> before;
  {
    ComPtr<IKSSection> mine = SectionIn(designId_, true);
    before = Revisions(mine.Get(), id);
    ASSERT_EQ(3u, before.size());
    ComPtr<IKSSection> area = SectionIn(designId_, false);
    same(before, Revisions(area.Get(), id));
    // A working copy begun: the user's own section lists it, the work area's does not.
    ComPtr<IKSDocument17> document = DocumentOf(mine.Get(), id);
    ComPtr<IKSVersionable> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, versionable->CreateWorkingCopy(nullptr)) << Text();
    ASSERT_EQ(S_OK, mine->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> mine = SectionIn(designId_, true);
    EXPECT_EQ(4u, Revisions(mine.Get(), id).size());
    ComPtr<IKSSection> area = SectionIn(designId_, false);
    same(before, Revisions(area.Get(), id));
    ComPtr<IKSDocument17> document = DocumentOf(area.Get(), id);
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->RemoveDocumentHistory(VariantValue(LONG{2}).Get(), 0)) << Text();
    ASSERT_EQ(S_OK, area->Commit()) << Text();
  }
  EXPECT_FALSE(Exists(before[0].item));
  ComPtr<IKSSection> area = SectionIn(designId_, false);
  same({before[1], before[2]}, Revisions(area.Get(), id));
  EXPECT_EQ("first", ContentOf(before[1].item));
}

// The removal belongs to the caller's transaction: abandoned, it takes away neither a revision nor its content.
TEST_F(DocumentRevisionHistory, AnAbandonedRemovalKeepsEveryRevision) {
  const GUID id = RevisedDocument({"first", "second"});
  ASSERT_FALSE(HasFatalFailure());
  std::vector<Revision> before;
  {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    before = Revisions(section.Get(), id);
    ComPtr<IKSDocument17> document = DocumentOf(section.Get(), id);
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->RemoveDocumentHistory(VariantValue(LONG{1}).Get(), 0)) << Text();
    section->Abort();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  const std::vector<Revision> after = Revisions(section.Get(), id);
  ASSERT_EQ(3u, after.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(before[i].item, after[i].item);
  EXPECT_EQ("first", ContentOf(after[1].item));
  EXPECT_EQ("second", ContentOf(after[2].item));
}

// A work area's whole removal takes the ended revisions of every document (the engine's history purge knows
// nothing of them) by the same rules: removed at a date between revisions, a document keeps the revisions that
// were still current after it; removed up to now, only the current revision and a working copy with its origin
// stay. Below the root, only revisions made in the work area's sub-tree go. Streams only: the items stay, their
// content goes. A baseline the removal keeps still shows what was current at its moment; an abandoned removal
// takes nothing. The vault is consistent afterwards.
TEST_F(DocumentRevisionHistory, AWorkAreasRemovalTakesTheEndedRevisionsOfEveryDocument) {
  enum class How { kSection, kStreamsOnly, kRepository, kRepositoryKeepingBaselines, kAbandoned };
  struct Case {
    const char* what;
    How how;
    GUID area;         // the removing section's context (the root's: zero)
    bool now;          // the date 0, the removing section's moment (else when the first document's current one was)
    size_t removed;    // the oldest revisions of each document that go
  } cases[] = {
      {"between revisions", How::kSection, GUID{}, false, 1},
      {"now", How::kSection, GUID{}, true, 2},
      {"now, in the work area of the revisions", How::kSection, designId_, true, 2},
      {"now, in a work area below it", How::kSection, reviewId_, true, 0},
      {"streams only", How::kStreamsOnly, GUID{}, true, 2},
      {"the repository's, baselines removed", How::kRepository, GUID{}, true, 2},
      {"the repository's, baselines kept", How::kRepositoryKeepingBaselines, GUID{}, true, 1},
      {"abandoned", How::kAbandoned, GUID{}, true, 0},
  };
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSBaseline::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)));
  DWORD baselineCookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsBaselineClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &baselineCookie));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two documents revised in turn, the second one then taken into a working copy.
    const GUID ids[2] = {ReleasedIn(designId_), ReleasedIn(designId_)};
    for (const char* text : {"first", "second"}) {
      for (const GUID& id : ids) ASSERT_NO_FATAL_FAILURE(Revise(designId_, id, text, true));
    }
    {
      ComPtr<IKSSection> section = SectionIn(designId_, true);
      ComPtr<IKSVersionable> versionable;
      ASSERT_EQ(S_OK, DocumentOf(section.Get(), ids[1])->QueryInterface(IID_IKSVersionable,
                                                                         reinterpret_cast<void**>(&versionable)));
      ASSERT_EQ(S_OK, versionable->CreateWorkingCopy(nullptr)) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    std::vector<Revision> before[2];
    {
      ComPtr<IKSSection> section = SectionIn(designId_, true);
      for (int d = 0; d < 2; ++d) before[d] = Revisions(section.Get(), ids[d]);
    }
    ASSERT_EQ(3u, before[0].size());
    ASSERT_EQ(4u, before[1].size());
    // A baseline of the main area dated while both "first" revisions were current.
    {
      ComPtr<IKSSection> section = SectionIn(GUID{}, false);
      ComPtr<IKSContext> root;
      ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
      ComPtr<IUnknown> made;
      ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, root.Get(), &made)) << Text();
      ComPtr<IKSObject> keeper;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&keeper)));
      const DATE moment = (before[1][1].date + before[0][2].date) / 2;
      ASSERT_LT(before[1][1].date, moment);
      ComPtr<EdmTestModel> caller;
      caller.Attach(new EdmTestModel());
      ASSERT_EQ(S_OK, edm::KsCreateBaseline(*caller, section.Get(), keeper.Get(), moment, nullptr, nullptr))
          << WideToUtf8(EdmDescription(caller->Error()));
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    // Not far ahead but now: the vault is not shown before the removal's date any more, and the next case's
    // revisions come after it. Streams only, the date 0 means no date at all.
    const DATE date = c.how == How::kStreamsOnly ? kFarFuture : c.now ? 0 : before[0][2].date;
    {
      ComPtr<IKSSection> section = SectionIn(c.area, false);
      if (c.how == How::kRepository || c.how == How::kRepositoryKeepingBaselines) {
        ASSERT_EQ(S_OK, RepositoryIn(section.Get())->RemoveHistory(date, c.how == How::kRepository ? 0 : 1))
            << Text();
      } else {
        ASSERT_EQ(S_OK, section->RemoveHistory(date, c.how == How::kStreamsOnly ? 1 : 0)) << Text();
      }
      if (c.how == How::kAbandoned) {
        section->Abort();
      } else {
        ASSERT_EQ(S_OK, section->Commit()) << Text();
      }
    }
    const bool itemsStay = c.how == How::kStreamsOnly;
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    for (int d = 0; d < 2; ++d) {
      SCOPED_TRACE(d);
      const std::vector<GUID> after = RevisionItems(section.Get(), ids[d]);
      EXPECT_EQ(before[d].size() - (itemsStay ? 0 : c.removed), after.size());
      for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool removed = i < c.removed;
        EXPECT_EQ(!removed || itemsStay, Exists(before[d][i].item));
        EXPECT_EQ(removed || i == 0 ? "<none>" : i == 1 ? "first" : "second", ContentOf(before[d][i].item));
      }
      if (!after.empty()) { EXPECT_EQ(before[d].back().item, after.back()); }
    }
    EXPECT_EQ((std::array<ULONG, 6>{}), Check());
  }
  CoRevokeClassObject(baselineCookie);
}

}  // namespace
