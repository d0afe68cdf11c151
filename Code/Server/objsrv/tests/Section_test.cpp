// The section over the real engine: the interface IDs it answers, object IDs and their text forms, the answers
// of a section without a transaction, its transaction (commit, abort, revocation, the end when the last
// reference goes), the log-on of the test's own account, and cooperating sections.
#include "CKSSection.h"
#include "CKSSecurity.h"
#include "KsCallerAccount.h"
#include "KsObjectId.h"
#include "KsPreciseTime.h"
#include "KsRootCreationLock.h"
#include "KsSectionIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>

// The transaction of a section that has not logged on, as the log-on would begin it on the root context.
class CKSSectionTestAccess {
 public:
  static HRESULT Begin(CKSSection* section, const VARIANT* moment = nullptr) {
    GUID rootContext = KsRootContextId(section->number_, StoreId(section));
    if (!section->database_) section->dataStore_->get_DataServer(&section->database_);
    section->vaultName_ = BStr(u"Main");
    CoCreateGuid(&section->sessionId_);
    section->contextPath_.Load(section->Error(), nullptr, rootContext);
    HRESULT hr = section->BeginTransaction(nullptr, nullptr, moment, 1, &rootContext, 2);
    if (FAILED(hr)) return hr;
    // The caller's identity, as the log-on establishes it (where the security part can do so already).
    ComPtr<IKSCompoundItemService> items;
    if (SUCCEEDED(section->get_CompoundItemService(&items))) {
      section->security_->EstablishIdentity(section, items.Get(), nullptr, nullptr, nullptr);
    }
    return S_OK;
  }
  static KSDataStoreId StoreId(CKSSection* section) {
    KSDataStoreId id{};
    section->dataStore_->get_DataStoreId(&id);
    return id;
  }
};

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

GUID IdOf(const char16_t* text) {
  GUID id{};
  CLSIDFromString(text, &id);
  return id;
}

class Sections : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended_)));
    ASSERT_EQ(S_OK, extended_->get_DataServer(&data_));
    ASSERT_EQ(S_OK, extended_->get_DataStoreId(&storeId_));
  }
  void TearDown() override {
    data_.Reset();
    extended_.Reset();
    SectionTest::TearDown();
  }
  // A section object of number (not logged on), with the data store's engine database.
  ComPtr<CKSSection> NewSection(KSSectionNumber number = {{0, 0}}, IUnknown* errorSink = nullptr,
                                const GUID* sectionId = nullptr) {
    CKSSection::Setup setup;
    setup.server = server_.Get();
    setup.library = library_;
    setup.dataStore = extended_.Get();
    setup.database = data_.Get();
    setup.sectionId = sectionId ? *sectionId : KsSectionScopedId({0x5EC7100D, 0, 0, {}}, number, storeId_);
    setup.vaultName = u"Main";
    setup.number = number;
    setup.errorSink = errorSink;
    ComPtr<CKSSection> section;
    section.Attach(new CKSSection(setup, nullptr));
    return section;
  }
  ComPtr<CKSSection> BegunSection(KSSectionNumber number = {{0, 0}}) {
    ComPtr<CKSSection> section = NewSection(number);
    EXPECT_EQ(S_OK, CKSSectionTestAccess::Begin(section.Get())) << WideToUtf8(KsTestThreadErrorText());
    return section;
  }
  // A new item with a fresh ID of the section, made in its transaction.
  GUID MakeItem(CKSSection* section) {
    GUID id{};
    EXPECT_EQ(S_OK, section->NewObjectId(&id)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, section->get_CompoundItemService(&items)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, items->CreateItem(id, kItemClass, &item));
    return id;
  }
  // Whether a later transaction sees the item.
  bool ItemExists(const GUID& id) {
    ComPtr<CKSSection> reader = BegunSection();
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, reader->get_CompoundItemService(&items));
    ComPtr<IKSItem> item;
    return items && SUCCEEDED(items->OpenItem(id, &item));
  }

  ComPtr<IKSExtendedDataStore2> extended_;
  ComPtr<IKSDataServer> data_;
  KSDataStoreId storeId_{};
};

// Every ID of a chain gives the same part of the object; any other ID gives nothing.
TEST_F(Sections, TheInterfaceIdsOfTheTableAreAnswered) {
  ComPtr<CKSSection> section = NewSection();
  const struct Chain {
    const char* name;
    std::vector<const char16_t*> ids;
  } chains[] = {
      {"section", {u"{67CB6C10-B4AD-31D0-A75C-002018345407}", u"{67CB6CC0-B4AD-41D2-A75C-002018345407}",
                   u"{68CB6CB3-B4AD-11D0-A75C-002018345407}", u"{8BA44A73-F45F-456F-A027-CE17D3DE3B8D}",
                   u"{00000000-0000-0000-C000-000000000046}"}},
      {"section 2-7", {u"{67CB6CC1-B4AD-41D0-A75C-102018345407}", u"{67CB6C10-B4AD-31D0-A75C-102018345407}",
                       u"{67CB6C10-B4AD-41D0-A75C-102018345407}", u"{FC7583BE-435F-474C-BAC3-01133C77FBBD}",
                       u"{C317C605-584B-4AF3-9EFF-07B274220F6A}", u"{2BCC8F09-D2C9-4CDD-8869-A3552E279AC8}"}},
      {"security context", {u"{77CB6B13-B4AD-31D0-A75C-002018345407}", u"{77CB6B13-B4AD-31D1-A75C-002018345407}",
                            u"{77CB6B13-B4AD-31D2-A75C-002018345407}", u"{77CB6B13-B4AD-31D3-A75C-002018345407}",
                            u"{DFBA75AA-8251-4E09-A2D0-70D86AF4ABE4}", u"{746B4471-B099-4E7E-A460-C60AC23C3671}"}},
      {"automation", {u"{67CB6C11-B4AD-21D0-A75C-002018345407}"}},
      {"error sink", {u"{77CB6B0D-B4AD-11D0-A75C-002018345407}"}},
      {"event host", {u"{5DFCEECF-BEE0-4C31-829A-B2739738E0F7}"}},
      {"object counter", {u"{77CB6B0C-B4AD-11D0-A75C-002018345407}"}},
  };
  std::vector<void*> parts;
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.name);
    void* first = nullptr;
    for (const char16_t* text : chain.ids) {
      SCOPED_TRACE(WideToUtf8(text));
      void* part = nullptr;
      ASSERT_EQ(S_OK, section->QueryInterface(IdOf(text), &part));
      static_cast<IUnknown*>(part)->Release();
      if (!first) first = part;
      EXPECT_EQ(first, part);
    }
    parts.push_back(first);
  }
  for (size_t i = 1; i < parts.size(); ++i) EXPECT_NE(parts[0], parts[i]);
  void* none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, section->QueryInterface(IdOf(u"{12345678-1234-1234-1234-123456789ABC}"), &none));
  // Without the registered type library the automation face does no work.
  ComPtr<IDispatch> automation;
  ASSERT_EQ(S_OK, section->QueryInterface(IdOf(u"{67CB6C11-B4AD-21D0-A75C-002018345407}"),
                                          reinterpret_cast<void**>(&automation)));
  DISPPARAMS noArguments{};
  EXPECT_EQ(E_NOTIMPL, automation->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &noArguments, nullptr, nullptr, nullptr));
}

TEST_F(Sections, IdTextsAreReadAndWritten) {
  ComPtr<CKSSection> section = NewSection();
  const std::u16string longText(80, u'x');
  const struct Case {
    const char16_t* text;
    HRESULT expected;
    GUID id;
    std::u16string insert;
  } cases[] = {
      {u"", S_OK, GUID_NULL, u""},
      {u"{5EC7104E-0001-0002-0102-030405060708}", S_OK, kItemClass, u""},
      {u"{5ec7104e-0001-0002-0102-030405060708}", S_OK, kItemClass, u""},
      {u"5EC7104E-0001-0002-0102-030405060708", KSOM_E_INVALIDLONGID, GUID_NULL,
       u"'5EC7104E-0001-0002-0102-030405060708'"},
      {u"{5EC7104E-0001-0002-0102-03040506070Z}", KSOM_E_INVALIDLONGID, GUID_NULL, u"0Z}'"},
      {longText.c_str(), KSOM_E_INVALIDLONGID, GUID_NULL, u"'" + std::u16string(73, u'x') + u"...'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    GUID id = kItemClass;
    EXPECT_EQ(c.expected, section->IdFromString(c.text, &id));
    EXPECT_EQ(c.id, id);
    if (!c.insert.empty()) {
      const std::u16string text = KsTestThreadErrorText();
      EXPECT_NE(std::u16string::npos, text.find(c.insert)) << WideToUtf8(text);
    }
  }
  GUID id{};
  EXPECT_EQ(E_INVALIDARG, section->IdFromString(nullptr, &id));
  EXPECT_EQ(E_POINTER, section->IdFromString(u"", nullptr));

  BStr text;
  ASSERT_EQ(S_OK, section->IdToString(kItemClass, &text));
  EXPECT_EQ(u"{5EC7104E-0001-0002-0102-030405060708}", text.View());
  EXPECT_EQ(E_INVALIDARG, section->GuidToString(kItemClass, nullptr));
  EXPECT_EQ(S_OK, section->GuidFromString(u"", &id));
  EXPECT_EQ(GUID_NULL, id);
  EXPECT_EQ(S_OK, section->GuidFromString(text.Get(), &id));
  EXPECT_EQ(kItemClass, id);
  EXPECT_TRUE(FAILED(section->GuidFromString(u"no GUID", &id)));
  EXPECT_EQ(E_INVALIDARG, section->GuidFromString(nullptr, &id));
}

// The root context of section number 0x0102 in data store 01-02-03-04-05-06, and the ID prefix a section gives.
TEST_F(Sections, RootContextAndIdPrefixCarryTheNumberAndTheDataStore) {
  const KSDataStoreId store{{1, 2, 3, 4, 5, 6}};
  const GUID root = KsRootContextId(KSSectionNumber{{0x02, 0x01}}, store);
  const BYTE expected[16] = {0xE0, 0x99, 0xDD, 0x14, 0, 0, 0, 0, 0x02, 0x01, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(0, std::memcmp(&root, expected, 16));

  ComPtr<CKSSection> section = NewSection(KSSectionNumber{{0x02, 0x01}});
  SHORT number = 0;
  BYTE storeBytes[6] = {};
  ASSERT_EQ(S_OK, section->GetIdPrefix(&number, storeBytes));
  EXPECT_EQ(0x0102, number);
  EXPECT_EQ(0, std::memcmp(storeBytes, storeId_.bytes, 6));
  GUID viaSection{};
  CKSError error;
  ASSERT_EQ(S_OK, KsGetRootContextId(error, static_cast<IKSSection*>(section.Get()), &viaSection));
  EXPECT_EQ(KsRootContextId(KSSectionNumber{{0x02, 0x01}}, storeId_), viaSection);
}

TEST_F(Sections, WithoutATransactionTheSectionIsNotConnected) {
  ComPtr<CKSSection> section = NewSection();
  GUID id{};
  BStr text;
  ComPtr<IKSObject> object;
  ComPtr<IUnknown> list;
  ComPtr<IKSCompoundItemService> items;
  const struct Case {
    const char* what;
    std::function<HRESULT()> call;
  } cases[] = {
      {"Abort", [&] { return section->Abort(); }},
      {"Commit", [&] { return section->Commit(); }},
      {"get_Name", [&] { return section->get_Name(&text); }},
      {"get_FullName", [&] { return section->get_FullName(&text); }},
      {"OpenObject", [&] { return section->OpenObject(kItemClass, &object); }},
      {"NewObjectId", [&] { return section->NewObjectId(&id); }},
      {"get_RootObject", [&] { return section->get_RootObject(&object); }},
      {"get_CompoundItemService", [&] { return section->get_CompoundItemService(&items); }},
      {"get_CooperatingSectionsList", [&] { return section->get_CooperatingSectionsList(&list); }},
      {"CreateObjectEx", [&] { return section->CreateObjectEx(kItemClass, 0, &object); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KSOM_E_NOTCONNECTED, c.call());
  }
}

TEST_F(Sections, NewObjectIdsCarryTheSectionAndBelongToIt) {
  ComPtr<CKSSection> section = BegunSection(KSSectionNumber{{0x07, 0x00}});
  GUID first{};
  GUID second{};
  ASSERT_EQ(S_OK, section->NewObjectId(&first)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, section->NewObjectId(&second));
  EXPECT_NE(first, second);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&first);
  EXPECT_EQ(0x07, bytes[8]);
  EXPECT_EQ(0x00, bytes[9]);
  EXPECT_EQ(0, std::memcmp(bytes + 10, storeId_.bytes, 6));

  GUID otherSection = first;
  reinterpret_cast<BYTE*>(&otherSection)[8] = 0x08;
  GUID otherStore = first;
  reinterpret_cast<BYTE*>(&otherStore)[15] ^= 0xFF;
  const struct Case {
    const char* what;
    GUID id;
    HRESULT expected;
    LONG foreign;
  } cases[] = {
      {"its own", first, S_OK, 0},
      {"another section's", otherSection, KSOM_E_OBJECTFROMDIFFERENTSECTION, 0},
      {"another data store's", otherStore, KSOM_E_OBJECTFROMDIFFERENTSECTION, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LONG foreign = -1;
    EXPECT_EQ(c.expected, section->CheckObjectOfSection(c.id, &foreign));
    EXPECT_EQ(c.foreign, foreign);
  }
  ComPtr<IKSItemCopyService> copies;
  EXPECT_EQ(S_OK, section->get_ItemService(&copies)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSStreamService> streams;
  EXPECT_EQ(S_OK, section->get_StreamService(&streams)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> object;
  EXPECT_EQ(KSOM_E_CANNOTGETOBJECT, section->OpenObject(otherSection, &object));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"another section"));
  EXPECT_EQ(E_INVALIDARG, section->OpenObject(GUID_NULL, &object));
  EXPECT_EQ(E_POINTER, section->OpenObject(first, nullptr));
}

// The transaction ends with the section: committed only when Commit was called and nothing revoked it. Abort
// after Commit revokes the commit (the transaction is rolled back), and Commit after Abort is refused.
TEST_F(Sections, TheTransactionEndsCommittedOnlyWhenCommittedAndNotRevoked) {
  const struct Case {
    const char* what;
    std::vector<std::pair<bool, HRESULT>> steps;  // true: Commit, false: Abort; the expected result
    bool kept;
  } cases[] = {
      {"nothing called", {}, false},
      {"Commit", {{true, S_OK}}, true},
      {"Commit twice", {{true, S_OK}, {true, S_OK}}, true},
      {"Abort", {{false, S_OK}}, false},
      {"Abort, then Commit", {{false, S_OK}, {true, KSOM_E_REVOKED}}, false},
      {"Commit, then Abort", {{true, S_OK}, {false, S_OK}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSSection> section = BegunSection();
    const GUID id = MakeItem(section.Get());
    for (const auto& [commit, expected] : c.steps) {
      EXPECT_EQ(expected, commit ? section->Commit() : section->Abort());
    }
    LONG revoked = -1;
    EXPECT_EQ(S_OK, section->get_TransactionRevoked(&revoked));
    section.Reset();
    EXPECT_EQ(c.kept, ItemExists(id));
  }
}

// A revocation of one cooperating section rolls back every member, also one that had called Commit.
TEST_F(Sections, CooperatingSectionsEndTogether) {
  ComPtr<CKSSection> first = BegunSection(KSSectionNumber{{0, 0}});
  ComPtr<CKSSection> second = BegunSection(KSSectionNumber{{0, 0}});
  ASSERT_EQ(S_OK, first->Cooperate(static_cast<IKSSection*>(second.Get()))) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IUnknown> firstList;
  ComPtr<IUnknown> secondList;
  ASSERT_EQ(S_OK, first->get_CooperatingSectionsList(&firstList));
  ASSERT_EQ(S_OK, second->get_CooperatingSectionsList(&secondList));
  EXPECT_EQ(firstList.Get(), secondList.Get());
  ComPtr<IKSCooperatingSectionsList> list;
  ASSERT_EQ(S_OK, firstList->QueryInterface(IID_IKSCooperatingSectionsList, reinterpret_cast<void**>(&list)));
  LONG count = 0;
  EXPECT_EQ(S_OK, list->get_Count(&count));
  EXPECT_EQ(2, count);
  // Joining its own list again changes nothing.
  EXPECT_EQ(S_OK, second->put_CooperatingSectionsList(firstList.Get()));
  EXPECT_EQ(S_OK, list->get_Count(&count));
  EXPECT_EQ(2, count);
  firstList.Reset();
  secondList.Reset();

  const GUID kept = MakeItem(first.Get());
  const GUID dropped = MakeItem(second.Get());
  EXPECT_EQ(S_OK, first->Commit());
  EXPECT_EQ(S_OK, second->Abort());
  second.Reset();
  LONG revoked = 0;
  EXPECT_EQ(S_OK, list->get_ListRevoked(&revoked));
  EXPECT_EQ(1, revoked);
  list.Reset();
  first.Reset();
  EXPECT_FALSE(ItemExists(kept));
  EXPECT_FALSE(ItemExists(dropped));
}

TEST_F(Sections, CooperatingSectionsThatAllCommitAreKept) {
  ComPtr<CKSSection> first = BegunSection();
  ComPtr<CKSSection> second = BegunSection();
  ASSERT_EQ(S_OK, first->Cooperate(static_cast<IKSSection*>(second.Get())));
  const GUID one = MakeItem(first.Get());
  const GUID two = MakeItem(second.Get());
  EXPECT_EQ(S_OK, first->Commit());
  EXPECT_EQ(S_OK, second->Commit());
  first.Reset();
  second.Reset();
  EXPECT_TRUE(ItemExists(one));
  EXPECT_TRUE(ItemExists(two));
}

// ---- The log-on through the data store

TEST_F(Sections, TheTestsOwnAccountLogsOn) {
  ComPtr<IKSSection> section;
  const HRESULT hr = OpenSection(section);
  ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
  BStr account;
  ASSERT_EQ(S_OK, KsGetCallerAccountName(nullptr, account));
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  BStr text;
  EXPECT_EQ(S_OK, extended->get_LoginName(&text));
  EXPECT_EQ(account.View(), text.View());
  EXPECT_EQ(S_OK, section->get_User(&text));
  EXPECT_EQ(u"User " + std::u16string(account.View()), text.View());
  EXPECT_EQ(S_OK, section->get_Name(&text));
  EXPECT_EQ(u"Main", text.View());
  BStr full;
  BStr again;
  EXPECT_EQ(S_OK, section->get_FullName(&full));
  EXPECT_EQ(S_OK, section->get_FullName(&again));
  EXPECT_EQ(full.View(), again.View());
  EXPECT_EQ(u"\\Main", std::u16string(full.View()).substr(full.Length() - 5));
  ComPtr<IKSObject> root;
  EXPECT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(Sections, ALockedAccountOrAMissingUserDatabaseRefusesTheLogOn) {
  BStr account;
  ASSERT_EQ(S_OK, KsGetCallerAccountName(nullptr, account));
  FakeUserDatabase::locked.insert(std::u16string(account.View()));
  ComPtr<IKSSection> section;
  HRESULT hr = OpenSection(section);
  EXPECT_EQ(KSOM_E_USER_LOCKED_CANNOTCONNECTTODATASTORE, hr);
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(account.View()));
  FakeUserDatabase::locked.clear();
  RevokeUserDatabase();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, OpenSection(section));
  EXPECT_FALSE(section);
}

TEST_F(Sections, AUserWithoutDomainIsRefused) {
  CKSSection::Setup setup;
  setup.server = server_.Get();
  setup.library = library_;
  setup.dataStore = extended_.Get();
  setup.database = data_.Get();
  setup.user = u"someone";
  CKSError error;
  ComPtr<IKSSection> section;
  const HRESULT hr = CKSSection::CreateInstance(error, setup, nullptr, &section);
  EXPECT_EQ(E_INVALIDARG, hr);
  EXPECT_FALSE(section);
}

}  // namespace

namespace {

// Objects through the section: one object per ID while it is held, a failed open leaves nothing cached, and
// creation in the current context only is refused in the root context.
TEST_F(Sections, ObjectsAreOpenedOncePerSection) {
  // Objects are handed out only to a caller whose identity the section has established: a logged-on section.
  ComPtr<IKSSection> opened;
  ASSERT_EQ(S_OK, OpenSection(opened)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSExtendedSection> section;
  ASSERT_EQ(S_OK, opened.As(&section));
  ComPtr<IKSObject> object;
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, section->CreateObjectWithId(kItemClass, kItemClass, 0x10, &object));
  GUID id{};
  ASSERT_EQ(S_OK, section->NewObjectId(&id));
  ComPtr<IUnknown> cached;
  EXPECT_TRUE(FAILED(opened->OpenObject(id, &object)));
  EXPECT_EQ(S_FALSE, section->FindCachedObject(id, &cached));

  const HRESULT hr = section->CreateObjectWithId(id, kItemClass, 0, &object);
  ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> again;
  ASSERT_EQ(S_OK, opened->OpenObject(id, &again));
  EXPECT_EQ(object.Get(), again.Get());
  EXPECT_EQ(S_OK, section->FindCachedObject(id, &cached));
}

}  // namespace

namespace {

// The ID of the data store's default section, made by a first open (which may itself be refused further on).
GUID DefaultSectionId(IKSDataStore* store, IKSExtendedDataStore2* extended) {
  ComPtr<IKSSection> section;
  store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
  ComPtr<IKSItem> root;
  GUID id{};
  ComPtr<IKSDataServer> data;
  extended->get_DataServer(&data);
  ComPtr<IUnknown> begun;
  data->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun);
  ComPtr<IKSServiceProvider> services;
  begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services));
  ComPtr<IUnknown> service;
  services->GetService(IID_IKSCompoundItemService, &service);
  ComPtr<IKSCompoundItemService> items;
  service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items));
  KSDataStoreId store_id{};
  extended->get_DataStoreId(&store_id);
  items->OpenItem(KsSectionScopedId(kKsDataStoreRootClass, KSSectionNumber{}, store_id), &root);
  VariantValue text;
  if (root) root->GetAttribute(BStr(u"X0000").Get(), 0, nullptr, &text);
  if (text.Type() == VT_BSTR) KsParseObjectId(text.Get().bstrVal, &id);
  ComPtr<IKSTransaction> transaction;
  begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction));
  transaction->Abort();
  return id;
}

// A section at a moment: not in the future, not before the vault existed.
TEST_F(Sections, AMomentMustLieBetweenTheVaultsCreationAndNow) {
  const GUID vault = DefaultSectionId(store_.Get(), extended_.Get());
  ASSERT_NE(GUID_NULL, vault);
  DATE created = 0;
  {
    ComPtr<CKSSection> present = NewSection(KSSectionNumber{}, nullptr, &vault);
    ASSERT_EQ(S_OK, CKSSectionTestAccess::Begin(present.Get()));
    ASSERT_EQ(S_OK, present->get_CreationDate(&created)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_NEAR(KsGetPreciseSystemDate(), created, 1.0 / 24);
  }
  const struct Case {
    const char* what;
    DATE moment;
    HRESULT expected;
  } cases[] = {
      {"tomorrow", KsGetPreciseSystemDate() + 1, KSOM_E_CANNOTSEEFUTURE},
      {"before the vault", created - 1, KSOM_E_SECTIONDIDNOTEXIST},
      {"its creation", created, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSSection> section = NewSection(KSSectionNumber{}, nullptr, &vault);
    VARIANT moment;
    moment.vt = VT_DATE;
    moment.date = c.moment;
    EXPECT_EQ(c.expected, CKSSectionTestAccess::Begin(section.Get(), &moment));
    GUID id{};
    EXPECT_EQ(c.expected == S_OK ? S_OK : KSOM_E_NOTCONNECTED, section->NewObjectId(&id));
  }
}

}  // namespace

namespace {

// Object caching follows the first strong connection of a client in open mode 2, unless "CacheObjects" is 0,
// and ends with the last one.
TEST_F(Sections, ObjectCachingFollowsStrongConnections) {
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  const struct Case {
    const char* what;
    LONG openMode;
    int cacheObjects;  // -1: no value
    bool caching;
  } cases[] = {
      {"mode 2", 2, -1, true},
      {"mode 2, CacheObjects 1", 2, 1, true},
      {"mode 2, CacheObjects 0", 2, 0, false},
      {"mode 1", 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, oml.c_str());
    if (c.cacheObjects >= 0) KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, u"CacheObjects", c.cacheObjects);
    EXPECT_EQ(c.cacheObjects != 0, CKSSection::ReadCacheObjectsOption());
    CKSSection::Setup setup;
    setup.dataStore = extended_.Get();
    setup.openMode = c.openMode;
    ComPtr<CKSSection> section;
    section.Attach(new CKSSection(setup, nullptr));
    EXPECT_FALSE(section->CachesObjects());
    section->AddConnection(EXTCONN_STRONG, 0);
    EXPECT_EQ(c.caching, section->CachesObjects());
    section->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    EXPECT_FALSE(section->CachesObjects());
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, oml.c_str());
}

}  // namespace

namespace {

// A root object that cannot be opened is made under the process-wide creation lock, never waited for.
TEST_F(Sections, ARootObjectIsNotMadeWhileAnotherThreadMakesOne) {
  ComPtr<CKSSection> section = BegunSection();
  std::promise<void> held;
  std::promise<void> done;
  std::thread other([&] {
    ASSERT_TRUE(KsTryEnterLock());
    held.set_value();
    done.get_future().wait();
    KsLeaveRootCreationLock();
  });
  held.get_future().wait();
  ComPtr<IKSObject> root;
  EXPECT_EQ(KSOM_E_SERVERBUSY, section->get_RootObject(&root));
  EXPECT_FALSE(root);
  LONG created = 0;
  EXPECT_EQ(S_OK, section->get_RootWasCreated(&created));
  EXPECT_EQ(1, created);
  done.set_value();
  other.join();
}

// A first open refused while another thread makes a root says why: the failure of the root is the section's own,
// not emptied by the meta store the open did not get to call.
TEST_F(Sections, AFirstOpenRefusedWhileAnotherThreadMakesARootSaysWhy) {
  std::promise<void> held;
  std::promise<void> done;
  std::thread other([&] {
    ASSERT_TRUE(KsTryEnterLock());
    held.set_value();
    done.get_future().wait();
    KsLeaveRootCreationLock();
  });
  held.get_future().wait();
  ComPtr<IKSSection> section;
  const HRESULT hr = OpenSection(section);
  const std::u16string text = KsTestThreadErrorText();
  done.set_value();
  other.join();
  EXPECT_EQ(KSOM_E_SERVERBUSY, hr);
  EXPECT_NE(std::u16string::npos, text.find(u"The server is busy.")) << WideToUtf8(text);
}

}  // namespace
