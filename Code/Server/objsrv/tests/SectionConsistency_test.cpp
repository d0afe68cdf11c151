// The general consistency check of a vault through the real section: a sound vault gives six empty sets, a
// document that no folder contains shows in the fifth only, the check refuses missing outputs, and a finding that
// the debugging filter asks for becomes a line in the event log (a server never stops on it).
#include "CKSSection.h"
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>

#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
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
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvReadEventLog(wanted, &records));
  ASSERT_EQ(1u, records.size());
  ASSERT_EQ(1u, records[0].strings.size());
  const std::string line = WideToUtf8(records[0].strings[0]);
  EXPECT_NE(std::string::npos, line.find("output 5 holds 1 item")) << line;
}

}  // namespace
