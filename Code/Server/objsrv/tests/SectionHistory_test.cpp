// The history of a section through the real section: versions registered as history are listed (dated before
// the given date only) and removed, "_REMOVEDHISTORY" records the removal, the object itself stays, and the
// vault is consistent before and after; the streams-only forms leave items and the date alone.
#include "SectionTestSupport.h"
#include "SqlDataStoreTestSupport.h"

#include <objsrv/KsomHistoryRemoval.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>
#include <TestSupport/ComOut.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr DATE kFarFuture = 2958000.0;

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionHistory : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    // An object with a value and its content stream, committed.
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Why();  // the vault's root context exists from here on
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
    ASSERT_EQ(S_OK, object->GetID(&objectId_));
    ComPtr<IKSExtendedObject> writable;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(writable)));
    ASSERT_EQ(S_OK, writable->SetAttribute(1, 0, BStr(u"Colour").Get(), VariantValue(u"red").Get())) << Why();
    ASSERT_EQ(S_OK, section->Commit());
    writable.Reset();
    object.Reset();
    root.Reset();
    extended.Reset();
    section.Reset();
  }

  // A history version of the object (or of another one, of), made as the engine's version set, registered for
  // moreContexts and, with rootKeeps, the root context), committed; the version's ID. The version gets a content
  // stream of its own.
  GUID MakeHistoryVersion(std::vector<GUID> moreContexts = {}, bool rootKeeps = true, GUID of = GUID{}) {
    GUID version{};
    if (of == GUID{}) of = objectId_;
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, items->CreateItemSet(1, &of, &made));
    ComPtr<IKSEngineQuery> members, versions;
    EXPECT_EQ(S_OK, made->QueryInterface(IID_IKSEngineQuery, Out(members)));
    EXPECT_EQ(S_OK, members->GetVersionSet(0, 0, nullptr, &versions)) << Why();
    if (!versions) return version;
    EXPECT_EQ(S_OK, versions->GetAt(0, &version));
    std::vector<GUID> contexts = std::move(moreContexts);
    if (rootKeeps) contexts.push_back(RootContextId(section.Get()));
    EXPECT_EQ(S_OK, items->RegisterSet(versions.Get(), 0, static_cast<LONG>(contexts.size()), contexts.data()))
        << Why();
    ComPtr<IKSStreamService> streams;
    EXPECT_EQ(S_OK, extended->get_StreamService(&streams));
    ComPtr<IStream> stream;
    EXPECT_EQ(S_OK, streams->Open(version, u"CONT", 2, IID_IStream, Out(stream))) << Why();
    if (stream) {
      EXPECT_EQ(S_OK, stream->Write("old", 3, nullptr));
    }
    stream.Reset();
    EXPECT_EQ(S_OK, section->Commit());
    return version;
  }
  static GUID RootContextId(IKSSection* section) {
    ComPtr<IKSContext> context;
    EXPECT_EQ(S_OK, section->get_Context(&context));
    BStr text;
    if (context) {
      EXPECT_EQ(S_OK, context->get_ID(&text));
    }
    GUID id{};
    if (text.Get()) {
      EXPECT_EQ(S_OK, section->IdFromString(text.Get(), &id));
    }
    return id;
  }
  // The rows GetHistoryObjects lists for date in a fresh section.
  LONG HistoryRows(DATE date) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IUnknown> collection;
    EXPECT_EQ(S_OK, section->GetHistoryObjects(date, &collection)) << Why();
    ComPtr<IKSTableView> view;
    LONG rows = -1;
    if (collection && SUCCEEDED(collection->QueryInterface(IID_IKSTableView, Out(view)))) view->get_RowCount(&rows);
    return rows;
  }
  std::array<ULONG, 6> Check() {
    std::array<ULONG, 6> counts{};
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSWatchDog> watchDog;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSWatchDog, Out(watchDog)));
    ComPtr<IUnknown> sets[6];
    EXPECT_EQ(S_OK, watchDog->CheckGeneralConsistency(&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &sets[5]))
        << Why();
    for (int i = 0; i < 6; ++i) {
      ComPtr<IKSEngineQuery> set;
      if (sets[i] && SUCCEEDED(sets[i]->QueryInterface(IID_IKSEngineQuery, Out(set)))) set->Count(&counts[i]);
    }
    return counts;
  }
  // Removes history in a fresh section (committed); the moment of that section.
  DATE Remove(DATE date, SHORT streamsOnly) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    DATE moment = 0;
    EXPECT_EQ(S_OK, section->get_Moment(&moment)) << Why();
    EXPECT_EQ(S_OK, section->RemoveHistory(date, streamsOnly)) << Why();
    EXPECT_EQ(S_OK, section->Commit());
    return moment;
  }
  VariantValue RemovedHistory() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IKSItem> context;
    EXPECT_EQ(S_OK, items->OpenItem(RootContextId(section.Get()), &context));
    VariantValue value;
    if (context) {
      EXPECT_EQ(S_OK, context->GetAttribute(BStr(u"_REMOVEDHISTORY").Get(), 0, nullptr, &value));
    }
    return value;
  }
  bool StreamExists(const GUID& contentId) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSStreamService> streams;
    EXPECT_EQ(S_OK, extended->get_StreamService(&streams));
    ComPtr<IStream> stream;
    return streams && SUCCEEDED(streams->Open(contentId, u"CONT", 0, IID_IStream, Out(stream)));
  }
  std::u16string Colour() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSObject> object;
    if (FAILED(section->OpenObject(objectId_, &object))) return u"<gone>";
    ComPtr<IKSExtendedObject> readable;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(readable)));
    VariantValue value;
    EXPECT_EQ(S_OK, readable->GetAttribute(BStr(u"Colour").Get(), value.Ptr()));
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"<none>";
  }

  GUID objectId_{};
};

TEST_F(SectionHistory, RemovingHistoryTakesTheOldVersionAndItsStreamAndLeavesTheVaultConsistent) {
  const GUID version = MakeHistoryVersion();
  ASSERT_NE(GUID{}, version);
  EXPECT_EQ(1, HistoryRows(kFarFuture));
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
  ASSERT_TRUE(StreamExists(version));

  const DATE moment = Remove(0, 0);
  EXPECT_EQ(0, HistoryRows(kFarFuture));
  EXPECT_FALSE(StreamExists(version));
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
  EXPECT_EQ(u"red", Colour());
  // The date 0 stands for the removing section's moment, and that is what is recorded.
  const VariantValue removed = RemovedHistory();
  ASSERT_EQ(VT_DATE, removed.Type());
  EXPECT_EQ(moment, removed.Get().date);
}

// One object's history: its version and that version's stream go, another object's version and the object itself
// stay, no removal date is recorded for the context, and the vault stays consistent.
TEST_F(SectionHistory, RemovingOneObjectsHistoryLeavesOtherObjectsVersions) {
  GUID otherId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSObject> other;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &other)) << Why();
    ASSERT_EQ(S_OK, other->GetID(&otherId));
    ASSERT_EQ(S_OK, section->Commit());
  }
  const GUID own = MakeHistoryVersion(), others = MakeHistoryVersion({}, true, otherId);
  ASSERT_EQ(2, HistoryRows(kFarFuture));
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSObjectHistory> history;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSObjectHistory, Out(history)));
    ASSERT_EQ(S_OK, history->RemoveObjectHistory(objectId_, 0, 0)) << Why();
    ASSERT_EQ(S_OK, section->Commit());
  }
  EXPECT_EQ(1, HistoryRows(kFarFuture));
  EXPECT_FALSE(StreamExists(own));
  EXPECT_TRUE(StreamExists(others));
  EXPECT_EQ(u"red", Colour());
  EXPECT_NE(VT_DATE, RemovedHistory().Type());
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
}

// The streams-only form of one object's history takes the content streams of the versions the whole removal would
// take, in the caller's transaction: committed, the versions stay listed, the object keeps its values and its own
// content, no removal date is recorded, and the vault stays consistent; abandoned, every stream stays. Another
// object's version keeps its stream either way.
TEST_F(SectionHistory, RemovingOneObjectsHistoryStreamsOnlyKeepsTheVersions) {
  GUID otherId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSObject> other;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &other)) << Why();
    ASSERT_EQ(S_OK, other->GetID(&otherId));
    // The object's own (current) content.
    ComPtr<IKSStreamService> streams;
    ASSERT_EQ(S_OK, extended->get_StreamService(&streams));
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, streams->Open(objectId_, u"CONT", 2, IID_IStream, Out(stream))) << Why();
    ASSERT_EQ(S_OK, stream->Write("now", 3, nullptr));
    stream.Reset();
    ASSERT_EQ(S_OK, section->Commit());
  }
  const struct {
    const char* what;
    bool commit;
  } cases[] = {
      {"abandoned", false},
      {"committed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID own = MakeHistoryVersion(), others = MakeHistoryVersion({}, true, otherId);
    ASSERT_NE(GUID{}, own);
    const LONG rows = HistoryRows(kFarFuture);
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Why();
      ComPtr<IKSObjectHistory> history;
      ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSObjectHistory, Out(history)));
      ASSERT_EQ(S_OK, history->RemoveObjectHistory(objectId_, 0, 1)) << Why();
      if (c.commit) {
        ASSERT_EQ(S_OK, section->Commit());
      } else {
        section->Abort();
      }
    }
    EXPECT_EQ(rows, HistoryRows(kFarFuture));
    EXPECT_EQ(!c.commit, StreamExists(own));
    EXPECT_TRUE(StreamExists(others));
    EXPECT_TRUE(StreamExists(objectId_));
    EXPECT_EQ(u"red", Colour());
    EXPECT_NE(VT_DATE, RemovedHistory().Type());
    EXPECT_EQ((std::array<ULONG, 6>{}), Check());
  }
}

TEST_F(SectionHistory, RemovingTheHistoryOfAnUnknownObjectIsRefused) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSObjectHistory> history;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSObjectHistory, Out(history)));
  EXPECT_EQ(KSCI_E_NOOBJECT, history->RemoveObjectHistory(kItemClass, 0, 0));
}

TEST_F(SectionHistory, OnlyVersionsDatedBeforeTheDateAreListed) {
  MakeHistoryVersion();
  EXPECT_EQ(0, HistoryRows(1.0));  // 31 December 1899: before any version
  EXPECT_EQ(1, HistoryRows(kFarFuture));
}

TEST_F(SectionHistory, TheStreamsOnlyFormKeepsTheVersionAndTheDate) {
  const GUID version = MakeHistoryVersion();
  Remove(kFarFuture, 1);
  EXPECT_FALSE(StreamExists(version));
  EXPECT_EQ(1, HistoryRows(kFarFuture));
  EXPECT_NE(VT_DATE, RemovedHistory().Type());
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
}

// Below the root context the streams-only form takes the streams of the versions only that context's sub-tree
// keeps: a version the root context keeps as well keeps its stream.
TEST_F(SectionHistory, TheStreamsOnlyFormBelowTheRootLeavesStreamsAnotherContextKeeps) {
  GUID work{};
  BStr workText;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSContext> root, workContext;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Why();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"work").Get(), 0, nullptr, &workContext)) << Why();
    ASSERT_EQ(S_OK, workContext->get_ID(&workText)) << Why();
    ASSERT_EQ(S_OK, section->IdFromString(workText.Get(), &work));
    ASSERT_EQ(S_OK, section->Commit());
  }
  const GUID shared = MakeHistoryVersion({work});
  const GUID own = MakeHistoryVersion({work}, false);
  ASSERT_NE(GUID{}, shared);
  ASSERT_NE(GUID{}, own);
  {
    ComPtr<IKSSection> rootSection, section;
    ASSERT_EQ(S_OK, OpenSection(rootSection)) << Why();
    ComPtr<IKSContext> root, workContext;
    ASSERT_EQ(S_OK, rootSection->get_Context(&root)) << Why();
    ASSERT_EQ(S_OK, root->GetContextByID(workText.Get(), &workContext)) << Why();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), workContext.Get(), 0, nullptr, 2, nullptr, &section))
        << Why();
    ASSERT_EQ(S_OK, section->RemoveHistory(kFarFuture, 1)) << Why();
    ASSERT_EQ(S_OK, section->Commit());
  }
  EXPECT_TRUE(StreamExists(shared));
  EXPECT_FALSE(StreamExists(own));
}

// Once history is removed, the vault can no longer be seen as it was before the removal date (though the date was
// written after that moment); it can at the date and later.
TEST_F(SectionHistory, APastMomentBeforeTheRemovedHistoryIsRefused) {
  DATE earlier = 0;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ASSERT_EQ(S_OK, section->get_Moment(&earlier)) << Why();
    ASSERT_EQ(S_OK, section->Commit());
  }
  // A commit that changes something moves the vault past the earlier moment; an empty one does not.
  ASSERT_NE(GUID{}, MakeHistoryVersion());
  const DATE removal = Remove(0, 0);
  ASSERT_LT(earlier, removal);
  struct Case {
    const char* what;
    DATE moment;
    HRESULT expected;
  } cases[] = {
      {"before the removal date", earlier, KSOM_E_HISTORYREMOVED},
      {"at the removal date", removal, S_OK},
  };
  ComPtr<IKSSection> present;
  ASSERT_EQ(S_OK, OpenSection(present)) << Why();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> past;
    EXPECT_EQ(c.expected, present->OpenSectionAtMoment(c.moment, &past)) << Why();
  }
}

TEST_F(SectionHistory, AMissingOutPointerIsRefused) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  EXPECT_EQ(E_INVALIDARG, section->GetHistoryObjects(0, nullptr));
}

// Revisions of an object made in a work area and released to the root context, on the embedded store or on a
// store of the tests' database server.
class SectionRevisionHistory : public SectionTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    vault_ = store_;
    if (GetParam()) {
      static int made = 0;
      const std::u16string name = u"History_" + Utf8ToWide(std::to_string(getpid()) + "_" + std::to_string(++made));
      ComPtr<IKSServer12> creator;
      ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer12, Out(creator)));
      ASSERT_EQ(S_OK, KsTestPgCreateDataStore(creator.Get(), name, folder_ + u"/" + name)) << Why();
      vault_.Reset();
      ASSERT_EQ(S_OK, creator->GetDataStore(BStr(name).Get(), &vault_)) << Why();
    }
    ComPtr<IKSSection> atRoot;
    ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
    ComPtr<IKSContext> root, work;
    ASSERT_EQ(S_OK, atRoot->get_Context(&root)) << Why();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work)) << Why();
    ASSERT_EQ(S_OK, work->get_ID(&work_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, atRoot->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"RevisedItem").Get(), &cls)) << Why();
    ASSERT_EQ(S_OK, atRoot->Commit());
  }
  void TearDown() override {
    vault_.Reset();
    SectionTest::TearDown();
  }

  HRESULT OpenIn(IKSContext* context, ComPtr<IKSSection>& section) {
    return vault_->OpenSection(BStr(u"").Get(), context, 0, nullptr, 2, nullptr, &section);
  }
  HRESULT OpenInWork(ComPtr<IKSSection>& section) {
    ComPtr<IKSSection> atRoot;
    HRESULT hr = OpenIn(nullptr, atRoot);
    ComPtr<IKSContext> root, context;
    if (SUCCEEDED(hr)) hr = atRoot->get_Context(&root);
    if (SUCCEEDED(hr)) hr = root->GetContextByID(work_.Get(), &context);
    if (SUCCEEDED(hr)) hr = OpenIn(context.Get(), section);
    return hr;
  }
  static ComPtr<IInternalKSObject2> Open(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    ComPtr<IInternalKSObject2> internal;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
  // A new object made in the work area and released, then revised twice there.
  GUID RevisedObject() {
    GUID id{};
    {
      ComPtr<IKSSection> inWork;
      EXPECT_EQ(S_OK, OpenInWork(inWork)) << Why();
      ComPtr<IKSMetaStore> metaStore;
      EXPECT_EQ(S_OK, inWork->get_MetaStore(&metaStore)) << Why();
      ComPtr<IKSClass> cls;
      EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"RevisedItem").Get(), &cls)) << Why();
      ComPtr<IDispatch> wrapper;
      if (cls) {
        EXPECT_EQ(S_OK, cls.As(&wrapper));
      }
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, inWork->CreateObject(wrapper.Get(), 1, &object)) << Why();
      if (!object) return id;
      EXPECT_EQ(S_OK, object->GetID(&id));
      EXPECT_EQ(S_OK, inWork->Commit());
    }
    for (int revision = 0; revision < 3; ++revision) {
      ComPtr<IKSSection> inWork;
      EXPECT_EQ(S_OK, OpenInWork(inWork)) << Why();
      ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id);
      if (!object) return id;
      if (revision > 0) {
        EXPECT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
      }
      EXPECT_EQ(S_OK, object->SubmitRevision(0)) << Why();
      EXPECT_EQ(S_OK, inWork->Commit());
    }
    return id;
  }
  // The object's revisions as the work area lists them, oldest first.
  std::vector<KSLINK> Revisions(const GUID& id) {
    ComPtr<IKSSection> inWork;
    EXPECT_EQ(S_OK, OpenInWork(inWork)) << Why();
    std::vector<KSLINK> records;
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id);
    ComPtr<IEnumKSLINK> links;
    if (object) {
      EXPECT_EQ(S_OK, object->EnumRevisions(&links)) << Why();
    }
    KSLINK record{};
    ULONG fetched = 0;
    while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) records.push_back(record);
    return records;
  }
  bool Exists(const GUID& item) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IKSItem> opened;
    return items && SUCCEEDED(items->OpenItem(item, &opened));
  }

  ComPtr<IKSDataStore> vault_;
  BStr work_;
};

// The root's whole removal up to now takes the two revisions that stopped being current, and keeps the current
// one; a moment to keep keeps the revision current then as well; below the work area nothing of it goes. A moment
// list that is missing is refused before anything is written.
TEST_P(SectionRevisionHistory, TheWholeRemovalTakesTheRevisionsNoContextShowsAnyMore) {
  struct Case {
    const char* what;
    bool inWork;
    bool keepBetween;
    size_t removed;  // the oldest revisions that go
  } cases[] = {
      {"up to now", false, false, 2},
      {"keeping a moment between", false, true, 1},
      {"in the work area", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID id = RevisedObject();
    const std::vector<KSLINK> before = Revisions(id);
    ASSERT_EQ(3u, before.size());
    // Between the second revision's start and the third's: the second was current then.
    DATE between = (before[1].created + before[2].created) / 2;
    ASSERT_LT(before[1].created, between);
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, c.inWork ? OpenInWork(section) : OpenIn(nullptr, section)) << Why();
      ComPtr<IKSHistoryRemoval> removal;
      ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSHistoryRemoval, Out(removal)));
      EXPECT_EQ(E_INVALIDARG, removal->RemoveHistoryShowing(0, 1, nullptr));
      ASSERT_EQ(S_OK, removal->RemoveHistoryShowing(0, c.keepBetween ? 1 : 0, &between)) << Why();
      ASSERT_EQ(S_OK, section->Commit()) << Why();
    }
    const std::vector<KSLINK> after = Revisions(id);
    EXPECT_EQ(before.size() - c.removed, after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(i);
      const bool kept = i >= c.removed;
      EXPECT_EQ(kept, Exists(before[i].childId));
      EXPECT_EQ(kept, std::any_of(after.begin(), after.end(),
                                  [&](const KSLINK& link) { return link.childId == before[i].childId; }));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SectionRevisionHistory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Server" : "Embedded");
                         });

}  // namespace
