// The general consistency check of a vault through the real section: a sound vault gives six empty sets, a
// document that no folder contains shows in the fifth only, an object's ended revisions are reached while a version
// item that no object reaches shows in the third, the check refuses missing outputs, and a finding that the
// debugging filter asks for becomes a line in the event log (a server never stops on it).
#include "CKSSection.h"
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>
#include <TestSupport/ComOut.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionConsistency : public SectionTest {
 protected:
  // The counts of the six outputs of a check run in a fresh section.
  std::array<ULONG, 6> Check() {
    std::array<ULONG, 6> counts{};
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    if (!section) return counts;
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
  // New objects made and committed; flagged as documents or folders when asked.
  std::vector<GUID> MakeObjects(const std::vector<int>& isFolder) {
    std::vector<GUID> ids;
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    for (int folder : isFolder) {
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
      if (!object) continue;
      GUID id{};
      object->GetID(&id);
      ids.push_back(id);
      if (folder < 0) continue;
      ComPtr<IKSExtendedObject> writable;
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(writable)));
      EXPECT_EQ(S_OK, writable->SetAttribute(1, 0, BStr(u"KSFSObjectPropertySet._ISFOLDER").Get(),
                                             VariantValue(folder != 0).Get()))
          << Why();
    }
    EXPECT_EQ(S_OK, section->Commit());
    extended.Reset();
    section.Reset();
    return ids;
  }
};

TEST_F(SectionConsistency, ASoundVaultGivesSixEmptySets) {
  const std::vector<GUID> ids = MakeObjects({-1, 1, 0});
  // The document is filed in the folder.
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSObject> folder;
  ASSERT_EQ(S_OK, section->OpenObject(ids[1], &folder)) << Why();
  ASSERT_EQ(S_OK, folder->AddRelationByID(GUID{}, ids[2], kKsDocumentContainmentLink, 0)) << Why();
  ASSERT_EQ(S_OK, section->Commit());
  folder.Reset();
  section.Reset();
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
}

TEST_F(SectionConsistency, ADocumentThatNoFolderContainsIsInTheFifthSetOnly) {
  MakeObjects({1, 0});
  EXPECT_EQ((std::array<ULONG, 6>{0, 0, 0, 0, 1, 0}), Check());
}

}  // namespace

namespace {

TEST_F(SectionConsistency, AnItemWithoutAVersionIsInTheFirstSetOnly) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items));
  GUID id{};
  ASSERT_EQ(S_OK, extended->NewObjectId(&id));
  ComPtr<IKSItem> bare;
  ASSERT_EQ(S_OK, items->CreateItem(id, kItemClass, &bare));
  ASSERT_EQ(S_OK, section->Commit());
  bare.Reset();
  items.Reset();
  extended.Reset();
  section.Reset();
  EXPECT_EQ((std::array<ULONG, 6>{1, 0, 0, 0, 0, 0}), Check());
}

// Revisions made as the object layer makes them: an object made in a work area, released to the root context,
// then revised and released twice. Its two older revisions are behind ended version links and are its history,
// not strays.
TEST_F(SectionConsistency, AnObjectsEndedRevisionsCountAsReached) {
  ComPtr<IKSSection> atRoot;
  ASSERT_EQ(S_OK, OpenSection(atRoot)) << Why();
  ComPtr<IKSContext> root, work;
  ASSERT_EQ(S_OK, atRoot->get_Context(&root)) << Why();
  ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work)) << Why();
  BStr workId;
  ASSERT_EQ(S_OK, work->get_ID(&workId));
  ASSERT_EQ(S_OK, atRoot->Commit());
  work.Reset();
  root.Reset();
  atRoot.Reset();
  // A section in the work area, one per transaction, its context found through a section of the root context.
  auto inWork = [&] {
    ComPtr<IKSSection> top, section;
    ComPtr<IKSContext> rootContext, context;
    EXPECT_EQ(S_OK, OpenSection(top)) << Why();
    if (top) {
      EXPECT_EQ(S_OK, top->get_Context(&rootContext)) << Why();
    }
    if (rootContext) {
      EXPECT_EQ(S_OK, rootContext->GetContextByID(workId.Get(), &context)) << Why();
    }
    if (context) {
      EXPECT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), context.Get(), 0, nullptr, 2, nullptr, &section)) << Why();
    }
    return section;
  };
  GUID id{};
  {
    ComPtr<IKSSection> section = inWork();
    ASSERT_TRUE(section);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"RevisedItem").Get(), &cls)) << Why();
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, cls.As(&wrapper));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->CreateObject(wrapper.Get(), 1, &object)) << Why();  // revisable, in the work area
    ASSERT_EQ(S_OK, object->GetID(&id));
    ASSERT_EQ(S_OK, section->Commit());
  }
  for (bool begin : {false, true, true}) {
    ComPtr<IKSSection> section = inWork();
    ASSERT_TRUE(section);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    ComPtr<IInternalKSObject2> revisable;
    ASSERT_EQ(S_OK, object.As(&revisable));
    if (begin) {
      ASSERT_EQ(S_OK, revisable->CreateRevision(nullptr)) << Why();
    }
    ASSERT_EQ(S_OK, revisable->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, section->Commit());
  }
  // Two of the object's version links have ended: the check below looks at real history.
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items));
  ComPtr<IKSItem> item;
  ASSERT_EQ(S_OK, items->OpenItem(id, &item));
  GUID role = kKsVersionLink;
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(S_OK, item->EnumChildren(&role, 0, 0, 0, nullptr, &links));
  int ended = 0;
  for (KSLINK link{}; ;) {
    ULONG fetched = 0;
    ASSERT_TRUE(SUCCEEDED(links->Next(1, &link, &fetched)));
    if (fetched == 0) break;
    if (link.deleted != 0 && link.childId != id) ++ended;
  }
  EXPECT_EQ(2, ended);
  links.Reset();
  item.Reset();
  items.Reset();
  extended.Reset();
  section.Reset();
  EXPECT_EQ((std::array<ULONG, 6>{}), Check());
}

// Version items that no object's version link reaches, live or ended, stay findings of the third set: an ended
// link counts only when an object item holds it.
TEST_F(SectionConsistency, AVersionItemNoObjectReachesIsInTheThirdSet) {
  const GUID object = MakeObjects({-1})[0];
  const struct Case {
    const char* what;
    bool linked;  // a second version item, reached by an ended version link from the first
    ULONG added;  // new findings of the third set
  } cases[] = {
      {"a version item nothing links to", false, 1},
      {"a version item behind an ended link from another version item", true, 2},
  };
  ULONG strays = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items));
    // The class of version items: that of the object's current version.
    ComPtr<IKSItem> holder, current;
    ASSERT_EQ(S_OK, items->OpenItem(object, &holder));
    GUID role = kKsVersionLink;
    ComPtr<IEnumKSLINK> links;
    ASSERT_EQ(S_OK, holder->EnumChildren(&role, 0, 1, 0, nullptr, &links));
    KSLINK link{};
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, links->Next(1, &link, &fetched));
    ASSERT_EQ(1u, fetched);
    ASSERT_EQ(S_OK, items->OpenItem(link.childId, &current));
    GUID versionClass{};
    ASSERT_EQ(S_OK, current->GetClassID(&versionClass, 0, 0));
    GUID first{}, second{};
    ComPtr<IKSItem> made, older;
    ASSERT_EQ(S_OK, extended->NewObjectId(&first));
    ASSERT_EQ(S_OK, items->CreateItem(first, versionClass, &made));
    if (c.linked) {
      ASSERT_EQ(S_OK, extended->NewObjectId(&second));
      ASSERT_EQ(S_OK, items->CreateItem(second, versionClass, &older));
      ASSERT_EQ(S_OK, made->AddLink(nullptr, second, kKsVersionLink, 0, 0, nullptr, 2));
      ASSERT_EQ(S_OK, section->Commit());
      ASSERT_EQ(S_OK, items->OpenItem(first, made.ReleaseAndGetAddressOf()));
      ASSERT_EQ(S_OK, made->DeleteLink(second, nullptr, kKsVersionLink, 0, 0, nullptr, 7));
    }
    ASSERT_EQ(S_OK, section->Commit());
    links.Reset();
    current.Reset();
    holder.Reset();
    made.Reset();
    older.Reset();
    items.Reset();
    extended.Reset();
    section.Reset();
    strays += c.added;
    EXPECT_EQ((std::array<ULONG, 6>{0, 0, strays, 0, 0, 0}), Check());
  }
}

TEST_F(SectionConsistency, MissingOutputsAreRefusedBeforeTheCheckRuns) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSWatchDog> watchDog;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSWatchDog, Out(watchDog)));
  IUnknown* sets[6];
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(missing);
    IUnknown** outs[6];
    for (int i = 0; i < 6; ++i) {
      sets[i] = reinterpret_cast<IUnknown*>(&sets);  // not null before the call
      outs[i] = i == missing ? nullptr : &sets[i];
    }
    EXPECT_EQ(E_POINTER, watchDog->CheckGeneralConsistency(outs[0], outs[1], outs[2], outs[3], outs[4], outs[5]));
    for (int i = 0; i < 6; ++i) {
      if (i != missing) {
        EXPECT_EQ(nullptr, sets[i]);
      }
    }
  }
}

// The debugging filter asks to stop on findings of the fifth set: a server writes a line to the event log
// instead and goes on; the first set's bit finds nothing to report.
TEST_F(SectionConsistency, AFilteredFindingBecomesALineInTheEventLog) {
  MakeObjects({0});
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsCreateProductKey(u"\\OML", KEY_ALL_ACCESS, &key));
  const DWORD filter = 0x1 | 0x10;
  RegSetValueExW(key, u"CheckGeneralConsistencyFilter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&filter),
                 sizeof filter);
  RegCloseKey(key);
  CKSSection::ForgetConsistencyFilter();
  EXPECT_EQ((std::array<ULONG, 6>{0, 0, 0, 0, 1, 0}), Check());
  CKSSection::ForgetConsistencyFilter();

  std::vector<CvEventRecord> records;
  CvEventFilter wanted;
  wanted.source = u"Kestrane OML";
  // The finding's event; the vault's first section wrote its own warnings of the behaviours not installed here.
  wanted.eventId = 0x40000110;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvReadEventLog(wanted, &records));
  ASSERT_EQ(1u, records.size());
  ASSERT_EQ(1u, records[0].strings.size());
  const std::string line = WideToUtf8(records[0].strings[0]);
  EXPECT_NE(std::string::npos, line.find("output 5 holds 1 item")) << line;
}

}  // namespace
