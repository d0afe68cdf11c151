// Live rows of a table view follow what another section of the same data store commits: two sections of one
// vault, a kept view with a live row in the first, a commit of new values in the second.
#include "CKSTableViewCollection.h"
#include "DefinitionPathQuery.h"
#include "KsModelIds.h"
#include "KsRegistration.h"
#include "SectionTestSupport.h"

#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <Sync/Message.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr LONG kText = 1, kDouble = 6;
constexpr LONG kUpToObjectLevel = 2;
constexpr int kObjects = 3;
// A filled view of a section shows the vault's common properties (internal and display name) before the
// columns it was given.
constexpr LONG kCommon = 2;

class KsCommitBroadcastTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    // The live rows' property sink is called through the library's own dispatch.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    ASSERT_NO_FATAL_FAILURE(MakeVault());
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, nullptr, nullptr, 0, 0, &columns_));
    // In the shape of a definitions view: name, display name, type, length, effectivity, set name.
    ASSERT_EQ(S_OK, columns_->AppendRows(2, 0, 6));
    VariantValue cells[] = {VariantValue(u"Title"),  VariantValue(u"Title"),  VariantValue(kText),
                            VariantValue(LONG{0}),   VariantValue(LONG{0}),   VariantValue(u"ReportData"),
                            VariantValue(u"Amount"), VariantValue(u"Amount"), VariantValue(kDouble),
                            VariantValue(LONG{0}),   VariantValue(LONG{0}),   VariantValue(u"ReportData")};
    std::vector<VARIANT> values;
    for (const VariantValue& cell : cells) values.push_back(cell.Get());
    ASSERT_EQ(S_OK, columns_->SetRows(0, 2, 0, nullptr, 12, values.data()));
  }
  void TearDown() override {
    if (columns_) columns_->Release();
    SectionTest::TearDown();
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, Out(persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, Out(persistent)));
    }
    return persistent;
  }

  // A class whose objects carry "ReportData" (Title, Amount), kObjects of them titled T0, T1 ..., committed.
  void MakeVault() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSMetaStore2> store2;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(store2)));
    ASSERT_EQ(S_OK, store2->put_UseRoleBasedSecurity(VARIANT_FALSE));
    ComPtr<IKSClass> reports;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Report"), &reports)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, reports->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}").Get()));
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"ReportData"), &set));
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
    for (const auto& d : std::vector<std::pair<const char16_t*, LONG>>{{u"Title", kText}, {u"Amount", kDouble}}) {
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(d.first), kUpToObjectLevel, d.second, &def));
    }
    ASSERT_EQ(S_OK, PersistentOf(reports.Get())->AddRelation(nullptr, PersistentOf(set.Get()).Get(),
                                                             kKsClassPropertySetLink, 0));
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, reports->QueryInterface(IID_IDispatch, Out(wrapper)));
    for (int n = 0; n < kObjects; ++n) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, section->CreateObject(wrapper.Get(), 0, &object)) << WideToUtf8(KsTestThreadErrorText());
      GUID id{};
      ASSERT_EQ(S_OK, object->GetID(&id));
      ids_.push_back(id);
      ASSERT_NO_FATAL_FAILURE(Write(object.Get(), u"T" + Utf8ToWide(std::to_string(n)), n));
    }
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }

  static void Write(IKSObject* object, const std::u16string& title, double amount) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Title").Get(),
                                           VariantValue(title.c_str()).Get()));
    ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Amount").Get(),
                                           VariantValue(amount).Get()));
  }

  // A kept view of section over the first `count` objects; its rows are read at once and are not live.
  CKSTableViewCollection* KeptView(IKSSection* section, LONG count) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IUnknown> set;
    EXPECT_EQ(S_OK, items->CreateItemSet(count, ids_.data(), &set));
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, set->QueryInterface(IID_IKSEngineQuery, Out(engine)));
    ComPtr<DKSObjectQuery> query;
    DefinitionPathQuery::Make(engine.Get(), query);
    CKSTableViewCollection* view = nullptr;
    EXPECT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section, nullptr, 0, 0, &view));
    EXPECT_EQ(S_OK, view->FillInSection(query.Get(), section, static_cast<IKSTableView2*>(columns_)))
        << WideToUtf8(KsTestThreadErrorText());
    return view;
  }

  static std::u16string Cell(IKSTableView* view, LONG row, LONG column) {
    VariantValue value;
    if (FAILED(view->GetValue(row, column, value.Ptr()))) return u"<failed>";
    VariantValue text;
    if (FAILED(VariantChangeType(text.Ptr(), &value.Get(), 0, VT_BSTR))) return u"<no text>";
    return text.Get().bstrVal;
  }

  CKSTableViewCollection* columns_ = nullptr;
  std::vector<GUID> ids_;
};

TEST_F(KsCommitBroadcastTest, ALiveRowTakesWhatAnotherSectionCommits) {
  ComPtr<IKSSection> viewing;
  ASSERT_EQ(S_OK, OpenSection(viewing)) << WideToUtf8(KsTestThreadErrorText());
  // Rows 0 and 1 are read and kept; row 2 is added by ID under a key, which makes its object live in the
  // viewing section and the row follow it.
  CKSTableViewCollection* view = KeptView(viewing.Get(), 2);
  ASSERT_EQ(S_OK, view->AddEntry(0, GUID_NULL, 0, ids_[2], VariantValue(u"T2").Get(), VariantValue().Get()))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(u"T2", Cell(view, 2, kCommon));

  ComPtr<IKSSection> writing;
  ASSERT_EQ(S_OK, OpenSection(writing)) << WideToUtf8(KsTestThreadErrorText());
  for (int n : {0, 2}) {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, writing->OpenObject(ids_[n], &object)) << WideToUtf8(KsTestThreadErrorText());
    const std::u16string name = u"Renamed" + Utf8ToWide(std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(Write(object.Get(), name, 40.5 + n));
    // The first column is the object's internal name: renamed too, so that the row's key follows it.
    ASSERT_EQ(S_OK, object->PutInternalName(BStr(name.c_str()).Get())) << WideToUtf8(KsTestThreadErrorText());
  }
  ASSERT_EQ(S_OK, writing->Commit()) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"T2", Cell(view, 2, kCommon));  // not committed yet: the section ends with its transaction
  writing.Reset();

  // The live row shows the committed values and its key is renamed with its first column.
  EXPECT_EQ(u"Renamed2", Cell(view, 2, 0));
  EXPECT_EQ(u"Renamed2", Cell(view, 2, kCommon));
  EXPECT_EQ(u"42.5", Cell(view, 2, kCommon + 1));
  LONG position = -1;
  EXPECT_EQ(S_OK, view->IndexOf(VariantValue(u"Renamed2").Get(), &position)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(2, position);
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, view->IndexOf(VariantValue(u"T2").Get(), &position));
  // A kept row whose object is not live keeps what it read.
  EXPECT_EQ(u"T0", Cell(view, 0, kCommon));
  EXPECT_EQ(u"0", Cell(view, 0, kCommon + 1));
  view->Release();
}

TEST_F(KsCommitBroadcastTest, ASectionsOwnCommitAndAnEndedViewAreNotTold) {
  ComPtr<IKSSection> viewing;
  ASSERT_EQ(S_OK, OpenSection(viewing)) << WideToUtf8(KsTestThreadErrorText());
  CKSTableViewCollection* ended = KeptView(viewing.Get(), 1);
  ASSERT_EQ(S_OK, ended->AddEntry(0, GUID_NULL, 0, ids_[1], VariantValue(u"T1").Get(), VariantValue().Get()));
  ended->Release();  // its subscription goes with it

  // A view of the committing section: its live rows follow their objects themselves.
  ComPtr<IKSSection> writing;
  ASSERT_EQ(S_OK, OpenSection(writing)) << WideToUtf8(KsTestThreadErrorText());
  CKSTableViewCollection* own = KeptView(writing.Get(), 1);
  ASSERT_EQ(S_OK, own->AddEntry(0, GUID_NULL, 0, ids_[1], VariantValue(u"T1").Get(), VariantValue().Get()));
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, writing->QueryInterface(IID_IKSExtendedSection, Out(extended)));
  // Written around the objects (no property events): only a broadcast could show it in the row.
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, writing->OpenObject(ids_[1], &object));
  ASSERT_NO_FATAL_FAILURE(Write(object.Get(), u"Own", 1));
  KsCommitBroadcast::Announce(extended.Get());
  EXPECT_EQ(u"T1", Cell(own, 1, kCommon));
  own->Release();
}

// A section that only names its data store.
class NamedSection : public CvObjectRoot, public IKSExtendedSectionNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<NamedSection, IKSExtendedSection>(), CvEndEntry()};
    return table;
  }
  static ComPtr<IKSExtendedSection> Make(const char16_t* store, NamedSection** made = nullptr) {
    auto* section = new NamedSection();
    section->store_ = store;
    if (made) *made = section;
    ComPtr<IKSExtendedSection> held;
    CvFinishCreation(section, IID_IKSExtendedSection, Out(held));
    return held;
  }
  HRESULT get_DataStoreName(BSTR* name) override {
    ++named;
    *name = SysAllocString(store_.c_str());
    return S_OK;
  }
  int named = 0;  // how often the store was named

 private:
  std::u16string store_;
};

struct Recorder final : KsCommitBroadcast::Listener {
  void OtherSectionCommitted() override {
    thread = std::this_thread::get_id();
    ++told;
  }
  std::atomic<int> told{0};
  std::thread::id thread;
};

// Who is told of a commit, and where: the other sections of the committer's data store (its name in any case),
// in the committer's apartment at once, in another apartment by a call queued there; not the committer itself,
// not another data store, not an ended subscription.
TEST(KsCommitBroadcast, OtherSectionsOfTheStoreAreToldInTheirOwnApartment) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ComPtr<IKSExtendedSection> committer = NamedSection::Make(u"Main");
  ComPtr<IKSExtendedSection> sameStore = NamedSection::Make(u"main");
  ComPtr<IKSExtendedSection> otherStore = NamedSection::Make(u"Other");
  Recorder here, itself, elsewhereStore, ended, away;
  std::unique_ptr<KsCommitBroadcast::Subscription> subscriptions[4];
  ASSERT_EQ(S_OK, KsCommitBroadcast::Subscribe(sameStore.Get(), &here, &subscriptions[0]));
  ASSERT_EQ(S_OK, KsCommitBroadcast::Subscribe(committer.Get(), &itself, &subscriptions[1]));
  ASSERT_EQ(S_OK, KsCommitBroadcast::Subscribe(otherStore.Get(), &elsewhereStore, &subscriptions[2]));
  ASSERT_EQ(S_OK, KsCommitBroadcast::Subscribe(sameStore.Get(), &ended, &subscriptions[3]));
  subscriptions[3].reset();
  EXPECT_EQ(E_INVALIDARG, KsCommitBroadcast::Subscribe(sameStore.Get(), nullptr, &subscriptions[3]));

  // A subscriber in an apartment of its own, serving its queue until it was told.
  std::atomic<bool> subscribed{false}, ready{false};
  std::thread::id awayThread;
  std::thread apartment([&] {
    awayThread = std::this_thread::get_id();
    const bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::unique_ptr<KsCommitBroadcast::Subscription> own;
    ComPtr<IKSExtendedSection> section = NamedSection::Make(u"MAIN");
    if (entered && SUCCEEDED(KsCommitBroadcast::Subscribe(section.Get(), &away, &own))) subscribed = true;
    ready = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (subscribed && away.told == 0 && std::chrono::steady_clock::now() < deadline) {
      MSG message;
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    own.reset();
    section.Reset();
    if (entered) CoUninitialize();
  });
  while (!ready) std::this_thread::yield();
  EXPECT_TRUE(subscribed);

  KsCommitBroadcast::Announce(committer.Get());
  EXPECT_EQ(1, here.told.load());  // before Announce returned
  EXPECT_EQ(std::this_thread::get_id(), here.thread);
  apartment.join();
  EXPECT_EQ(1, away.told.load());
  EXPECT_EQ(awayThread, away.thread);
  for (const Recorder* silent : {&itself, &elsewhereStore, &ended}) EXPECT_EQ(0, silent->told.load());

  subscriptions[0].reset();
  KsCommitBroadcast::Announce(committer.Get());
  EXPECT_EQ(1, here.told.load());
  for (auto& subscription : subscriptions) subscription.reset();
  committer.Reset();
  sameStore.Reset();
  otherStore.Reset();
  CoUninitialize();
}

// Commits are announced on every transaction: while nothing in the process follows them, the committer is not
// even asked for its data store's name; once something does, it is, and the subscriber is told.
TEST(KsCommitBroadcast, ACommitWithNoSubscriberAnywhereCostsNoLookUp) {
  NamedSection* committerObject = nullptr;
  ComPtr<IKSExtendedSection> committer = NamedSection::Make(u"Main", &committerObject);
  KsCommitBroadcast::Announce(committer.Get());
  EXPECT_EQ(0, committerObject->named);

  ComPtr<IKSExtendedSection> other = NamedSection::Make(u"Main");
  Recorder recorder;
  std::unique_ptr<KsCommitBroadcast::Subscription> subscription;
  ASSERT_EQ(S_OK, KsCommitBroadcast::Subscribe(other.Get(), &recorder, &subscription));
  KsCommitBroadcast::Announce(committer.Get());
  EXPECT_EQ(1, committerObject->named);
  EXPECT_EQ(1, recorder.told.load());

  subscription.reset();
  KsCommitBroadcast::Announce(committer.Get());
  EXPECT_EQ(1, committerObject->named);
  EXPECT_EQ(1, recorder.told.load());
}

}  // namespace
