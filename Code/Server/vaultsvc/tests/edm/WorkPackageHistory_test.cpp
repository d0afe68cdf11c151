// Removing the history of a work package and of the main area: which older versions and baselines go and which
// stay, their content streams, an account without every right on the work area, and a removal that fails after it
// began to write.
#include "WorkPackageTestModel.h"

#include "baseline/CKSBaseline.h"
#include "repository/CKSDocumentRepository.h"

#include <vaultsvc/KsBaseline.h>

#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The cut-off of the removals that need no baseline's moment, and the days around it.
constexpr DATE kCutOff = 45000.0;
constexpr DATE kBefore = kCutOff - 1;
constexpr DATE kAfter = kCutOff + 1;
constexpr DATE kFarFuture = 2958000.0;

class WorkPackageHistory : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    // The object layer wraps a work package's baselines in the vault server's baseline class.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSBaseline::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsBaselineClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext> child;
    ComPtr<IKSClass> workArea = ClassNamed(section.Get(), u"TestWorkArea");
    ASSERT_EQ(S_OK, ContextIn(section.Get(), alphaId_)->CreateSubContext(BStr(u"alphaChild").Get(), 0,
                                                                         workArea.Get(), &child))
        << Text();
    childId_ = IdOfContext(section.Get(), child.Get());
    rootId_ = IdOfContext(section.Get(), ContextIn(section.Get(), GUID{}).Get());
    ComPtr<IKSObject> document = NewDocument(section.Get());
    ASSERT_TRUE(document);
    ASSERT_EQ(S_OK, document->GetID(&objectId_));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  static ComPtr<IKSCompoundItemService> Items(IKSSection* section) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSCompoundItemService> items;
    if (extended) { EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items)) << Text(); }
    return items;
  }
  static ComPtr<IKSStreamService> Streams(IKSSection* section) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSStreamService> streams;
    if (extended) { EXPECT_EQ(S_OK, extended->get_StreamService(&streams)) << Text(); }
    return streams;
  }

  // A history version of the document dated date and kept for contexts, with a content stream of its own;
  // committed.
  GUID Version(DATE date, std::vector<GUID> contexts) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSCompoundItemService> items = Items(section.Get());
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, items->CreateItemSet(1, &objectId_, &made)) << Text();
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
  // The history versions kept for context, as a fresh section sees them.
  std::vector<GUID> KeptFor(REFGUID context) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, Items(section.Get())->HistoryItems(context, kFarFuture, &made)) << Text();
    ComPtr<IKSEngineQuery> set;
    std::vector<GUID> ids;
    if (!made || FAILED(made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&set)))) return ids;
    ULONG count = 0;
    EXPECT_EQ(S_OK, set->Count(&count));
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, set->GetAt(i, &id));
      ids.push_back(id);
    }
    return ids;
  }
  bool KeptFor(REFGUID context, REFGUID version) {
    const std::vector<GUID> kept = KeptFor(context);
    return std::find(kept.begin(), kept.end(), version) != kept.end();
  }
  bool HasStream(REFGUID version) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IStream> stream;
    return SUCCEEDED(Streams(section.Get())->Open(version, u"CONT", 0, IID_IStream, reinterpret_cast<void**>(&stream)));
  }

  // A new baseline of Alpha, committed: its ID text, and its moment into *moment.
  BStr Baseline(DATE* moment) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, WorkPackageIn(section.Get(), alphaId_)->NewBaseline(&made)) << Text();
    ComPtr<IKSBaseline> baseline;
    BStr id;
    if (!made || FAILED(made->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&baseline)))) return id;
    EXPECT_EQ(S_OK, baseline->get_ID(&id)) << Text();
    EXPECT_EQ(S_OK, baseline->get_MomentDate(moment)) << Text();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return id;
  }
  // The ID texts of Alpha's baselines, as a fresh section lists them.
  std::vector<std::u16string> Baselines() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, WorkPackageIn(section.Get(), alphaId_)->get_Baselines(&made)) << Text();
    ComPtr<IKSTableView> view;
    std::vector<std::u16string> ids;
    if (!made || FAILED(made->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&view)))) return ids;
    LONG rows = 0;
    EXPECT_EQ(S_OK, view->get_RowCount(&rows));
    for (LONG row = 0; row < rows; ++row) {
      BStr id;
      EXPECT_EQ(S_OK, view->GetRowIdText(row, &id)) << Text();
      ids.push_back(Str(id));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::vector<std::u16string> Sorted(std::initializer_list<const BStr*> ids) {
    std::vector<std::u16string> texts;
    for (const BStr* id : ids) texts.push_back(Str(*id));
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  GUID childId_{};
  GUID rootId_{};
  GUID objectId_{};
};

// What a work package's removal takes: the versions dated before the cut-off that its context or a context below
// it keeps, with their streams; a version dated at the cut-off or later, one that another context keeps, and
// (with the switch) the baselines stay. Baselines go only when dated strictly before the cut-off.
class WorkPackageHistoryKeeping : public WorkPackageHistory, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkPackageHistoryKeeping, OnlyOlderHistoryOfThePackageAndItsSubPackagesGoes) {
  const bool keepBaselines = GetParam();
  // Three baselines made one after the other; the middle one's moment is the cut-off.
  DATE olderMoment = 0, cutOff = 0, newerMoment = 0;
  const BStr older = Baseline(&olderMoment), atCutOff = Baseline(&cutOff), newer = Baseline(&newerMoment);
  ASSERT_LT(olderMoment, cutOff);
  ASSERT_LT(cutOff, newerMoment);
  ASSERT_EQ(Sorted({&older, &atCutOff, &newer}), Baselines());
  struct Case {
    const char* what;
    DATE date;
    std::vector<GUID> contexts;
    std::vector<GUID> keptFor;  // the contexts that keep it afterwards
  } cases[] = {
      {"older, in the package", cutOff - 1, {alphaId_}, {}},
      {"older, in a sub package", cutOff - 1, {childId_}, {}},
      {"at the cut-off", cutOff, {alphaId_}, {alphaId_}},
      {"newer", cutOff + 1, {alphaId_}, {alphaId_}},
      {"older, in a sibling package", cutOff - 1, {betaId_}, {betaId_}},
      {"older, in the main area", cutOff - 1, {rootId_}, {rootId_}},
      {"older, shared with a sibling package", cutOff - 1, {alphaId_, betaId_}, {betaId_}},
  };
  std::vector<GUID> versions;
  for (const Case& c : cases) versions.push_back(Version(c.date, c.contexts));

  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_EQ(S_OK, WorkPackageIn(section.Get(), alphaId_)
                        ->RemoveHistory(cutOff, keepBaselines ? VARIANT_TRUE : VARIANT_FALSE))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (const GUID& context : {rootId_, alphaId_, betaId_, childId_}) {
      const bool expected =
          std::find(cases[i].keptFor.begin(), cases[i].keptFor.end(), context) != cases[i].keptFor.end();
      EXPECT_EQ(expected, KeptFor(context, versions[i]));
    }
    EXPECT_EQ(!cases[i].keptFor.empty(), HasStream(versions[i]));
  }
  EXPECT_EQ(keepBaselines ? Sorted({&older, &atCutOff, &newer}) : Sorted({&atCutOff, &newer}), Baselines());
}

INSTANTIATE_TEST_SUITE_P(Baselines, WorkPackageHistoryKeeping, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Kept" : "Removed");
                         });

// The main area's removal, through the repository, takes the older history of every context.
TEST_F(WorkPackageHistory, TheRepositoryRemovesOlderHistoryOfTheWholeVault) {
  const GUID inRoot = Version(kBefore, {rootId_}), inAlpha = Version(kBefore, {alphaId_}),
             newer = Version(kAfter, {rootId_});
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IPersistKSSection> made;
    ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                          reinterpret_cast<void**>(&made)));
    ASSERT_EQ(S_OK, made->InitializeSection(section.Get())) << Text();
    ComPtr<IKSDocumentRepository31> repository;
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
    ASSERT_EQ(S_OK, repository->RemoveHistory(kCutOff, 0)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  EXPECT_EQ(std::vector<GUID>{newer}, KeptFor(rootId_));
  EXPECT_TRUE(KeptFor(alphaId_).empty());
  EXPECT_FALSE(HasStream(inRoot));
  EXPECT_FALSE(HasStream(inAlpha));
  EXPECT_TRUE(HasStream(newer));
}

// An account without every right on the work area is refused before anything is written; its transaction stays
// usable.
TEST_F(WorkPackageHistory, AnAccountWithoutEveryRightOnTheWorkAreaIsRefused) {
  DATE moment = 0;
  const BStr baseline = Baseline(&moment);
  const GUID version = Version(moment - 1, {alphaId_});
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> alpha;
    ASSERT_EQ(S_OK, section->OpenObject(alphaId_, &alpha)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(alpha.Get(), u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GRGW;;;S-1-22-1-{1})"))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionAs(kTestBob, GUID{}, false);
  ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return alpha->RemoveHistory(moment + 1, VARIANT_FALSE); }));
  EXPECT_EQ(S_OK, section->Commit()) << Text();
  section.Reset();
  alpha.Reset();
  EXPECT_TRUE(KeptFor(alphaId_, version));
  EXPECT_TRUE(HasStream(version));
  EXPECT_EQ(Sorted({&baseline}), Baselines());
}

// A removal that fails after the versions went (the baselines cannot be read: their model class is gone) takes
// nothing away.
TEST_F(WorkPackageHistory, ARemovalThatFailsHalfwayLeavesEveryVersion) {
  DATE moment = 0;
  const BStr baseline = Baseline(&moment);
  const GUID version = Version(moment - 1, {alphaId_});
  ASSERT_EQ(S_OK, CoRevokeClassObject(cookies_.back()));
  cookies_.pop_back();
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    EXPECT_TRUE(FAILED(WorkPackageIn(section.Get(), alphaId_)->RemoveHistory(moment + 1, VARIANT_FALSE)));
    EXPECT_EQ(KSOM_E_REVOKED, section->Commit());
  }
  EXPECT_TRUE(KeptFor(alphaId_, version));
  EXPECT_TRUE(HasStream(version));
  EXPECT_EQ(Sorted({&baseline}), Baselines());
}

TEST_F(WorkPackageHistory, AnUnboundWorkPackageRemovesNothing) {
  ComPtr<IKSWorkPackage4> unbound;
  ASSERT_EQ(S_OK, edm::CKSWorkPackage::CreateInstanceDirect(nullptr, &unbound));
  EXPECT_EQ(KSEDM_E_WORKPACKAGENOTINITIALIZED, unbound->RemoveHistory(kCutOff, VARIANT_FALSE));
}

// The repository's baselines are the main area's: made and listed there, found by name and by their exact moment
// (the lower row of two of one moment), never by a moment a second off.
TEST_F(WorkPackageHistory, TheRepositoryFindsAMainAreaBaselineByItsExactMoment) {
  constexpr DATE kSecond = 1.0 / 86400;
  const auto repositoryOf = [](IKSSection* section) {
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section)) << Text();
    return repository;
  };
  const auto idOf = [](IDispatch* made, DATE* moment = nullptr) {
    ComPtr<IKSBaseline> baseline;
    BStr id;
    if (made && SUCCEEDED(made->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&baseline)))) {
      EXPECT_EQ(S_OK, baseline->get_ID(&id)) << Text();
      if (moment) { EXPECT_EQ(S_OK, baseline->get_MomentDate(moment)) << Text(); }
    }
    return Str(id);
  };
  // One baseline made in a section of its own, then two in one section, which share its moment.
  std::vector<std::u16string> ids;
  std::vector<DATE> moments;
  for (int count : {1, 2}) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<CKSDocumentRepository> repository = repositoryOf(section.Get());
    for (int i = 0; i < count; ++i) {
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, repository->NewBaseline(&made)) << Text();
      DATE moment = 0;
      ids.push_back(idOf(made.Get(), &moment));
      moments.push_back(moment);
    }
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ASSERT_EQ(moments[1], moments[2]);
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<CKSDocumentRepository> repository = repositoryOf(section.Get());
  // The list's rows in order: for a moment, the lowest row of the baselines that have it.
  ComPtr<IDispatch> list;
  ASSERT_EQ(S_OK, repository->get_Baselines(&list)) << Text();
  ComPtr<IKSTableView> rows;
  ASSERT_EQ(S_OK, list->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
  LONG count = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  ASSERT_EQ(3, count);
  const auto lowestOf = [&](DATE moment) {
    for (LONG row = 0; row < count; ++row) {
      BStr id;
      EXPECT_EQ(S_OK, rows->GetRowIdText(row, &id)) << Text();
      for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == Str(id) && moments[i] == moment) return ids[i];
      }
    }
    return std::u16string();
  };
  const struct Case {
    const char* what;
    DATE moment;
    HRESULT expected;
  } cases[] = {
      {"the first section's moment", moments[0], S_OK},
      {"a moment of two baselines", moments[1], S_OK},
      {"a second later", moments[1] + kSecond, KSEDM_E_NOBASELINEFOUND},
      {"a second earlier", moments[0] - kSecond, KSEDM_E_NOBASELINEFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> found;
    EXPECT_EQ(c.expected, repository->GetBaselineByMoment(c.moment, &found)) << Text();
    EXPECT_EQ(c.expected == S_OK ? lowestOf(c.moment) : u"", idOf(found.Get()));
  }
  ComPtr<IDispatch> named;
  ASSERT_EQ(S_OK, repository->GetBaseline(BStr(ids[0].c_str()).Get(), &named)) << Text();
  EXPECT_EQ(ids[0], idOf(named.Get()));
  EXPECT_EQ(E_INVALIDARG, repository->GetBaselineByMoment(moments[0], nullptr));
}

}  // namespace
