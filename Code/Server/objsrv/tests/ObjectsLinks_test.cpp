// The links of persistent objects over the real storage engine on a temporary state root: relations added,
// found, enumerated and removed with their errors and events, the last-link refusal of a locked document, the
// field-path folder rules that need no field-path definition, lookups of children by value, navigation by role,
// the filtered link enumerator, and item locks that make an object read-only for everyone else.
#include "CKSObject.h"
#include "CKSFilteredEnumLink.h"
#include "CKSSimpleContext.h"
#include "CRoleBasedClassInfo.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

GUID IdOf(uint32_t n) { return GUID{n, 0x0B1E, 0x4C7A, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}}; }

const GUID kRootId = IdOf(1);
const GUID kClassId = IdOf(10);
const GUID kVersionClass = IdOf(11);
const GUID kRole = IdOf(12);
const GUID kOtherRole = IdOf(13);

// A persistent context object for loading a two-level path: ID, name, no flags, one parent.
class ContextObject final : public IInternalKSObject2NotImpl {
 public:
  GUID id{};
  ContextObject* parent = nullptr;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSObject || iid == IID_IKSExtendedObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IInternalKSObject || iid == IID_IInternalKSObject2) {
      *out = static_cast<IInternalKSObject2*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetID(GUID* out) override { *out = id; return S_OK; }
  HRESULT GetInternalName(BSTR* out) override { *out = SysAllocString(u"context"); return S_OK; }
  HRESULT GetAttribute(BSTR, VARIANT* value) override { value->vt = VT_NULL; return S_OK; }
  HRESULT GetUniqueParent(REFGUID, IKSObject** out) override {
    *out = parent;
    return parent ? S_OK : KSOM_E_CANNOTGETUNIQUEPARENT;
  }
};

// What the section's event host was told, one line per event.
class EventRecorder final : public IKSSectionEventSinkHostNotImpl {
 public:
  std::vector<std::string> seen;
  HRESULT refuseBefore = S_OK;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSSectionEventSinkHost) return E_NOINTERFACE;
    *out = static_cast<IKSSectionEventSinkHost*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT BeforeSetAttribute(IKSObject*, LONG, LPCOLESTR, VARIANT*) override { return S_OK; }
  HRESULT AfterSetAttribute(IKSObject*, LONG, LPCOLESTR, VARIANT*) override { return S_OK; }
  HRESULT BeforeAddRelationByID(IKSObject*, REFGUID, REFGUID child, REFGUID, LONG flag) override {
    seen.push_back("before add " + std::to_string(child.Data1) + " flag " + std::to_string(flag));
    return refuseBefore;
  }
  HRESULT AfterAddRelationByID(IKSObject*, REFGUID, REFGUID child, REFGUID, LONG) override {
    seen.push_back("after add " + std::to_string(child.Data1));
    return S_OK;
  }
  HRESULT BeforeDeleteRelationByID(IKSObject*, REFGUID child, REFGUID) override {
    seen.push_back("before delete " + std::to_string(child.Data1));
    return refuseBefore;
  }
  HRESULT AfterDeleteRelationByID(IKSObject*, REFGUID child, REFGUID) override {
    seen.push_back("after delete " + std::to_string(child.Data1));
    return S_OK;
  }
};

// A section over a real engine transaction: item service, moments, ID texts, objects opened in the root path,
// the session identification that marks its document locks, an optional event host and a count of aborts.
class LinkSection final : public IKSInternalSectionNotImpl, public IKSSection2NotImpl {
 public:
  ComPtr<IKSCompoundItemService> items;
  const CKSSimpleContext* openPath = nullptr;
  EventRecorder* events = nullptr;
  int aborts = 0;
  DATE moment = 46000.5;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSCooperatingSection ||
        iid == IID_IKSExtendedSection || iid == IID_IKSSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == IID_IKSSection2) {
      *out = static_cast<IKSSection2*>(this);
    } else if (iid == IID_IKSSectionEventSinkHost && events) {
      *out = static_cast<IKSSectionEventSinkHost*>(events);
    }
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_CompoundItemService(IKSCompoundItemService** out) override { return items.CopyTo(out); }
  HRESULT get_MomentDate(DATE* out) override { *out = moment; return S_OK; }
  HRESULT get_IsPresent(LONG* out) override { *out = 1; return S_OK; }
  HRESULT get_FullName(BSTR* name) override { *name = SysAllocString(u"\\\\here\\Vault"); return S_OK; }
  HRESULT AddChangedId(GUID*) override { return S_OK; }
  uint32_t nextId = 5000;
  HRESULT NewObjectId(GUID* id) override { *id = IdOf(nextId++); return S_OK; }
  HRESULT get_User(BSTR* name) override { *name = SysAllocString(u"alice"); return S_OK; }
  HRESULT IdToString(REFGUID id, BSTR* text) override { return GuidToString(id, text); }
  HRESULT GuidToString(REFGUID id, BSTR* text) override {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    *text = SysAllocString(buffer);
    return S_OK;
  }
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override {
    *id = GUID{};
    if (!*text) return S_OK;
    return FAILED(CLSIDFromString(text, id)) ? KSOM_E_INVALIDLONGID : S_OK;
  }
  HRESULT GuidFromString(LPCOLESTR text, GUID* id) override { return IdFromString(text, id); }
  HRESULT Abort() override { ++aborts; return S_OK; }
  HRESULT CheckObjectOfSection(REFGUID, LONG* foreign) override { *foreign = 0; return S_OK; }
  HRESULT FindCachedObject(REFGUID, IUnknown** object) override { *object = nullptr; return S_FALSE; }
  HRESULT OpenObject(REFGUID id, IKSObject** object) override {
    *object = nullptr;
    auto* opened = new CKSObject(nullptr, 0, nullptr);
    HRESULT hr = opened->Open(openPath, nullptr, this, id, kRootId);
    if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object));
    opened->Release();
    return hr;
  }
  HRESULT get_SessionIdentification(BSTR* text) override { *text = SysAllocString(u"alice@here"); return S_OK; }
  HRESULT get_UseObjectContext(LONG* use) override { *use = 0; return S_OK; }
};

class ObjectLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    RegisterDataStore();
    library_ = new CLibrary();
    {
      ComPtr<IKSDataServer> creator = DataServer(FALSE);
      ASSERT_TRUE(creator);
      ASSERT_EQ(S_OK, creator->CreateDatabase(BStr(StoreKey()).Get()));
    }
    server_ = DataServer(TRUE);
    ASSERT_TRUE(server_);
    BeginTransaction();
    ASSERT_EQ(rootPath_.Load(error_, nullptr, kRootId), S_OK);
    section_.openPath = &rootPath_;
    // The class of the test objects exists and asks for no removal privilege.
    ComPtr<IKSItem> classItem;
    ASSERT_EQ(section_.items->CreateItem(kClassId, GUID{}, classItem.ReleaseAndGetAddressOf()), S_OK);
  }
  void TearDown() override {
    // Class rights are cached per vault name, which every test's vault shares.
    KsClearRoleBasedClassCache();
    transaction_.Reset();
    section_.items.Reset();
    server_.Reset();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }

  void RegisterDataStore() {
    KsTestRegisterEngineDataStore(Utf8ToWide(state_.path()), u"Main");
    KsTestWriteString(HKEY_LOCAL_MACHINE, StoreKey(), u"DefaultSection", u"Main");
  }
  static std::u16string StoreKey() { return KsTestDataStoreKey(u"Main"); }

  ComPtr<IKSDataServer> DataServer(BOOL open) {
    BSTR given = SysAllocString(u"Main");
    ComPtr<IUnknown> made;
    HRESULT hr = library_->CreateDataServer(library_->Error(), &given, open, made.ReleaseAndGetAddressOf());
    SysFreeString(given);
    EXPECT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSDataServer> server;
    if (made) made->QueryInterface(IID_IKSDataServer, Out(server));
    return server;
  }

  void BeginTransaction() {
    section_.items.Reset();
    ComPtr<IUnknown> begun;
    ASSERT_EQ(S_OK,
              server_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSTransaction, Out(transaction_)));
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSServiceProvider, Out(services)));
    ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, Out(section_.items)));
  }
  void CommitAndBegin() {
    ASSERT_EQ(transaction_->Commit(), S_OK);
    BeginTransaction();
  }

  // A new object named "n<n>" (internal name) bound in the root path; null on failure.
  ComPtr<CKSObject> Created(uint32_t n) {
    ComPtr<CKSObject> object;
    object.Attach(new CKSObject(nullptr, 0, nullptr));
    HRESULT hr = object->Create(&rootPath_, nullptr, 0, &section_, kClassId, IdOf(n), kVersionClass, kRootId);
    EXPECT_EQ(hr, S_OK) << WideToUtf8(KsTestThreadErrorText());
    if (FAILED(hr)) return nullptr;
    EXPECT_EQ(object->PutInternalName(BStr(u"n" + std::u16string(1, u'0' + n % 10)).Get()), S_OK);
    // Objects made in this transaction carry its moment; the section reports the same one.
    GUID level = kRootId, version{};
    DATE created = 0, seen = 0;
    if (SUCCEEDED(object->EngineItem()->FindChildInContext(kKsVersionLink, 0, 1, 1, &level, &version, &created,
                                                           &seen))) {
      section_.moment = created;
    }
    return object;
  }
  ComPtr<CKSObject> Opened(uint32_t n) {
    ComPtr<CKSObject> object;
    object.Attach(new CKSObject(nullptr, 0, nullptr));
    HRESULT hr = object->Open(&rootPath_, nullptr, &section_, IdOf(n), kRootId);
    EXPECT_EQ(hr, S_OK) << WideToUtf8(KsTestThreadErrorText());
    return SUCCEEDED(hr) ? object : nullptr;
  }
  static IKSObject* Face(CKSObject* object) { return static_cast<IInternalKSObject2*>(object); }
  static GUID IdOfObject(IKSObject* object) {
    GUID id{};
    if (object) object->GetID(&id);
    return id;
  }
  // The records of an enumerator, all of them.
  static std::vector<KSLINK> All(IEnumKSLINK* links) {
    std::vector<KSLINK> records;
    KSLINK record{};
    ULONG got = 0;
    while (links && links->Next(1, &record, &got) == S_OK && got == 1) records.push_back(record);
    return records;
  }
  static LONG Children(CKSObject* parent, REFGUID role) {
    LONG count = -1;
    EXPECT_EQ(parent->GetChildCount(role, &count), S_OK) << WideToUtf8(KsTestThreadErrorText());
    return count;
  }
  void SetOnItem(uint32_t n, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(section_.items->OpenItem(IdOf(n), item.ReleaseAndGetAddressOf()), S_OK);
    GUID level = kRootId;
    ASSERT_EQ(item->SetAttribute(BStr(name), 1, 1, &level, value.Get()), S_OK);
  }

  CvTempStateRoot state_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  ComPtr<IKSDataServer> server_;
  ComPtr<IKSTransaction> transaction_;
  LinkSection section_;
  CKSSimpleContext rootPath_;
  CKSError error_;
  ContextObject rootContext_;
  ContextObject subContext_;
};

// ---- Adding, finding, enumerating, removing

TEST_F(ObjectLinksTest, RelationsAreAddedFoundEnumeratedAndRemoved) {
  ComPtr<CKSObject> parent = Created(20);
  ComPtr<CKSObject> a = Created(21);
  ComPtr<CKSObject> b = Created(22);
  ASSERT_TRUE(parent && a && b);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(a.Get()), kRole, 1), S_OK) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(parent->AddRelationByID(GUID{}, IdOf(22), kRole, 0), S_OK) << WideToUtf8(KsTestThreadErrorText());

  // Enumerated with the owning mark only on the link announced with flag 1.
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(parent->EnumChildren(kRole, &links), S_OK);
  std::vector<KSLINK> records = All(links.Get());
  ASSERT_EQ(records.size(), 2u);
  for (const KSLINK& r : records) {
    EXPECT_EQ(r.parentId, IdOf(20));
    EXPECT_EQ(r.word, r.childId == IdOf(21) ? 0xFFFFu : 0u);
  }
  EXPECT_EQ(Children(parent.Get(), kRole), 2);
  EXPECT_EQ(Children(parent.Get(), kOtherRole), 0);
  LONG parents = 0;
  ASSERT_EQ(a->GetParentCount(kRole, &parents), S_OK);
  EXPECT_EQ(parents, 1);
  ComPtr<IEnumKSLINK> up;
  ASSERT_EQ(a->EnumParents(GUID{}, &up), S_OK);
  EXPECT_EQ(All(up.Get()).size(), 1u);

  ComPtr<IKSObject> found;
  ASSERT_EQ(a->GetUniqueParent(kRole, &found), S_OK);
  EXPECT_EQ(IdOfObject(found.Get()), IdOf(20));
  EXPECT_EQ(parent->GetUniqueChild(kRole, &found), E_KSCI_NOTUNIQUE);
  LONG isChild = 0;
  ASSERT_EQ(parent->HasChild(Face(b.Get()), kRole, &isChild), S_OK);
  EXPECT_EQ(isChild, 1);

  ASSERT_EQ(parent->RemoveChild(Face(b.Get()), kRole), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(Children(parent.Get(), kRole), 1);
  ASSERT_EQ(parent->HasChild(Face(b.Get()), kRole, &isChild), S_OK);
  EXPECT_EQ(isChild, 0);
  ASSERT_EQ(parent->GetUniqueChild(kRole, &found), S_OK);
  EXPECT_EQ(IdOfObject(found.Get()), IdOf(21));

  // The links outlive the transaction.
  CommitAndBegin();
  ComPtr<CKSObject> again = Opened(20);
  ASSERT_TRUE(again);
  EXPECT_EQ(Children(again.Get(), kRole), 1);
}

TEST_F(ObjectLinksTest, ChildrenAreFoundByValue) {
  ComPtr<CKSObject> parent = Created(30);
  ComPtr<CKSObject> a = Created(31);
  ComPtr<CKSObject> b = Created(32);
  ASSERT_TRUE(parent && a && b);
  ASSERT_EQ(a->PutDisplayName(BStr(u"Alpha").Get()), S_OK);
  ASSERT_EQ(b->PutDisplayName(BStr(u"Beta").Get()), S_OK);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(a.Get()), kRole, 1), S_OK);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(b.Get()), kRole, 1), S_OK);

  ComPtr<IKSObject> found;
  ASSERT_EQ(parent->FindChildByInternalName(kRole, BStr(u"n2").Get(), &found), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(IdOfObject(found.Get()), IdOf(32));
  ASSERT_EQ(parent->FindChildByDisplayName(kRole, BStr(u"Alpha").Get(), &found), S_OK);
  EXPECT_EQ(IdOfObject(found.Get()), IdOf(31));
  EXPECT_EQ(parent->FindChildByDisplayName(kRole, BStr(u"Gamma").Get(), &found), KSOM_E_OBJECTNOTFOUND);
  EXPECT_FALSE(found);
  EXPECT_EQ(parent->FindChildByDisplayName(kOtherRole, BStr(u"Alpha").Get(), &found), KSOM_E_OBJECTNOTFOUND);

  struct Case {
    const char* what;
    const char16_t* name;
    const GUID* excluded;
    LONG expected;
  };
  const GUID a31 = IdOf(31), b32 = IdOf(32);
  const Case cases[] = {
      {"a name held by a child", u"n1", nullptr, 1},
      {"a name held only by the excluded child", u"n1", &a31, 0},
      {"a name held by another child than the excluded one", u"n1", &b32, 1},
      {"a name nobody holds", u"n9", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LONG has = -1;
    ASSERT_EQ(parent->HasChildWithInternalName(kRole, BStr(c.name).Get(), 0, const_cast<GUID*>(c.excluded), &has),
              S_OK)
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(has, c.expected);
  }
  // With the context flag set only values kept without context count.
  {
    ComPtr<IKSItem> item;
    ASSERT_EQ(section_.items->OpenItem(IdOf(32), item.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(item->SetAttribute(BStr(u"Doc.Code"), 0, 0, nullptr, VariantValue(u"free").Get()), S_OK);
    SetOnItem(31, u"Doc.Code", VariantValue(u"levelled"));
  }
  const struct {
    const char* what;
    const char16_t* value;
    LONG contextFlag;
    LONG expected;
  } scoped[] = {
      {"a value without context, looked up without context", u"free", 1, 1},
      {"a value of the root level, looked up without context", u"levelled", 1, 0},
      {"a value of the root level, looked up in the context", u"levelled", 0, 1},
  };
  for (const auto& c : scoped) {
    SCOPED_TRACE(c.what);
    LONG found = -1;
    ASSERT_EQ(parent->HasChildWithValue(kRole, BStr(u"Doc.Code").Get(), VariantValue(c.value).Get(), c.contextFlag,
                                        nullptr, &found),
              S_OK);
    EXPECT_EQ(found, c.expected);
  }
  LONG has = 0;
  VariantValue alpha(u"Alpha");
  ASSERT_EQ(parent->HasChildWithValue(kRole, BStr(u"CommonPropertySet._DISPLAYNAME").Get(), alpha.Get(), 0, nullptr,
                                      &has),
            S_OK);
  EXPECT_EQ(has, 1);
}

TEST_F(ObjectLinksTest, AutomationLookupsTakeTheRoleAsText) {
  ComPtr<CKSObject> parent = Created(35);
  ComPtr<CKSObject> child = Created(36);
  ASSERT_TRUE(parent && child);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 1), S_OK);
  BStr roleText;
  ASSERT_EQ(section_.GuidToString(kRole, &roleText), S_OK);
  DKSObject2* automation = static_cast<DKSObject2*>(parent.Get());
  ComPtr<IDispatch> found;
  ASSERT_EQ(automation->FindChildByInternalName(roleText.Get(), BStr(u"n6").Get(), &found), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> face;
  ASSERT_EQ(found->QueryInterface(IID_IKSObject, Out(face)), S_OK);
  EXPECT_EQ(IdOfObject(face.Get()), IdOf(36));
  VARIANT_BOOL yes = VARIANT_FALSE;
  ASSERT_EQ(automation->HasChild(Face(child.Get()), roleText.Get(), &yes), S_OK);
  EXPECT_EQ(yes, VARIANT_TRUE);
  ASSERT_EQ(automation->HasChildWithInternalName(roleText.Get(), BStr(u"n6").Get(), VARIANT_FALSE, &yes), S_OK);
  EXPECT_EQ(yes, VARIANT_TRUE);
  // The empty text is the null role, under which this parent has no such child.
  ASSERT_EQ(automation->HasChildWithInternalName(BStr(u"").Get(), BStr(u"n9").Get(), VARIANT_FALSE, &yes), S_OK);
  EXPECT_EQ(yes, VARIANT_FALSE);
  EXPECT_EQ(automation->FindChildByDisplayName(BStr(u"not a role").Get(), BStr(u"x").Get(), &found),
            KSOM_E_INVALIDLONGID);
  EXPECT_FALSE(found);
}

TEST_F(ObjectLinksTest, LinkErrors) {
  ComPtr<CKSObject> parent = Created(40);
  ComPtr<CKSObject> child = Created(41);
  ComPtr<CKSObject> stranger = Created(42);
  ASSERT_TRUE(parent && child && stranger);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 1), S_OK);
  ComPtr<CKSObject> unbound;
  unbound.Attach(new CKSObject(nullptr, 0, nullptr));
  ComPtr<IKSObject> out;
  ComPtr<IEnumKSLINK> links;
  LONG count = 0;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  const Case cases[] = {
      {"add without child", [&] { return parent->AddRelation(nullptr, nullptr, kRole, 1); }, E_INVALIDARG},
      {"add on an unbound object",
       [&] { return unbound->AddRelation(nullptr, Face(child.Get()), kRole, 1); }, KSOM_E_OBJECTNOTLOADED},
      {"add a link that exists", [&] { return parent->AddRelation(nullptr, Face(child.Get()), kRole, 0); },
       KSOM_E_CANNOTADDRELATION},
      {"remove without child", [&] { return parent->RemoveChild(nullptr, kRole); }, E_INVALIDARG},
      {"remove a link that does not exist", [&] { return parent->RemoveChild(Face(stranger.Get()), kRole); },
       KSOM_E_CANNOTDELETERELATION},
      {"remove by ID a link that does not exist", [&] { return parent->RemoveChildByID(IdOf(42), kRole); },
       KSOM_E_CANNOTDELETERELATION},
      {"unique child of the null role", [&] { return parent->GetUniqueChild(GUID{}, &out); }, E_INVALIDARG},
      {"unique child where there is none", [&] { return child->GetUniqueChild(kRole, &out); },
       KSOM_E_CANNOTGETUNIQUECHILD},
      {"unique parent where there is none", [&] { return parent->GetUniqueParent(kRole, &out); },
       KSOM_E_CANNOTGETUNIQUEPARENT},
      {"unique child link where there is none", [&] { return parent->GetUniqueChildLink(kOtherRole, &out); },
       KSOM_E_CANNOTGETUNIQUECHILDLINK},
      {"parent end of an unknown link object", [&] { return parent->GetLinkParent(IdOf(99), &out); },
       KSOM_E_CANNOTGETLINKPARENT},
      {"child end of an unknown link object", [&] { return parent->GetLinkChild(IdOf(99), &out); },
       KSOM_E_CANNOTGETLINKCHILD},
      {"enumerate on an unbound object", [&] { return unbound->EnumChildren(kRole, &links); },
       KSOM_E_OBJECTNOTLOADED},
      {"count without out pointer", [&] { return parent->GetChildCount(kRole, nullptr); }, E_INVALIDARG},
      {"count on an unbound object", [&] { return unbound->GetParentCount(kRole, &count); },
       KSOM_E_OBJECTNOTLOADED},
      {"remove the unique child where there is none", [&] { return child->RemoveUniqueChild(kRole); }, S_OK},
      {"remove the unique child of the null role", [&] { return parent->RemoveUniqueChild(GUID{}); },
       E_INVALIDARG},
      {"mark the unique child link where there is none", [&] { return child->PutUniqueChildLinkValue(kRole, 7); },
       S_OK},
      {"former child of a record of another parent",
       [&] {
         KSLINK record{};
         record.parentId = IdOf(42);
         record.childId = IdOf(41);
         return parent->GetFormerChild(&record, &out);
       },
       KSOM_E_WASNOTMYCHILD},
      {"former child without record", [&] { return parent->GetFormerChild(nullptr, &out); }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected) << WideToUtf8(KsTestThreadErrorText());
  }
  // A refused duplicate leaves the transaction alone; nothing else here changed the store either.
  EXPECT_EQ(section_.aborts, 0);
  EXPECT_EQ(Children(parent.Get(), kRole), 1);
}

// A failed lookup or link change reads the same each time on the same object: an earlier failure of the
// object (a refused argument, or the same call's) is neither appended to its message nor returned in place of
// its code.
TEST_F(ObjectLinksTest, AFailureDoesNotCarryTheObjectsEarlierFailures) {
  ComPtr<CKSObject> parent = Created(60);
  ComPtr<CKSObject> child = Created(61);
  ASSERT_TRUE(parent && child);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 1), S_OK);
  ComPtr<IKSObject> out;
  struct Case {
    const char* what;
    CKSObject* on;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unique parent", parent.Get(), [&] { return parent->GetUniqueParent(kRole, &out); },
       KSOM_E_CANNOTGETUNIQUEPARENT},
      {"unique child", child.Get(), [&] { return child->GetUniqueChild(kRole, &out); },
       KSOM_E_CANNOTGETUNIQUECHILD},
      {"unique parent link", parent.Get(), [&] { return parent->GetUniqueParentLink(kRole, &out); },
       KSOM_E_CANNOTGETUNIQUEPARENTLINK},
      {"unique child link", parent.Get(), [&] { return parent->GetUniqueChildLink(kOtherRole, &out); },
       KSOM_E_CANNOTGETUNIQUECHILDLINK},
      {"link parent", child.Get(), [&] { return child->GetLinkParent(IdOf(99), &out); },
       KSOM_E_CANNOTGETLINKPARENT},
      {"link child", parent.Get(), [&] { return parent->GetLinkChild(IdOf(99), &out); },
       KSOM_E_CANNOTGETLINKCHILD},
      {"a link that exists added", parent.Get(),
       [&] { return parent->AddRelation(nullptr, Face(child.Get()), kRole, 0); }, KSOM_E_CANNOTADDRELATION},
      {"a link that does not exist removed", child.Get(),
       [&] { return child->RemoveChild(Face(parent.Get()), kRole); }, KSOM_E_CANNOTDELETERELATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.on->AddRelation(nullptr, nullptr, kRole, 1), E_INVALIDARG);
    const std::string earlier = WideToUtf8(KsTestThreadErrorText());
    ASSERT_FALSE(earlier.empty());
    EXPECT_EQ(c.call(), c.expected);
    const std::string first = WideToUtf8(KsTestThreadErrorText());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.find(earlier), std::string::npos) << first;
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(c.call(), c.expected);
      EXPECT_EQ(WideToUtf8(KsTestThreadErrorText()), first);
    }
  }
}

TEST_F(ObjectLinksTest, TheSingleLinkOfARoleIsMarkedAndRemoved) {
  ComPtr<CKSObject> parent = Created(50);
  ComPtr<CKSObject> child = Created(51);
  ASSERT_TRUE(parent && child);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 0), S_OK);
  ASSERT_EQ(parent->PutUniqueChildLinkValue(kRole, 0x1234), S_OK) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(parent->EnumChildren(kRole, &links), S_OK);
  std::vector<KSLINK> records = All(links.Get());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].word, 0x1234u);
  ASSERT_EQ(child->RemoveUniqueParent(kRole), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(Children(parent.Get(), kRole), 0);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 0), S_OK);
  ASSERT_EQ(parent->RemoveUniqueChild(kRole), S_OK);
  EXPECT_EQ(Children(parent.Get(), kRole), 0);
}

TEST_F(ObjectLinksTest, AHybridPartHandsItsLinksToTheMainDocument) {
  rootContext_.id = kRootId;
  subContext_.id = IdOf(2);
  subContext_.parent = &rootContext_;
  CKSSimpleContext subPath;
  ASSERT_EQ(subPath.Load(error_, static_cast<IInternalKSObject2*>(&subContext_), kRootId), S_OK);
  ComPtr<CKSObject> folder = Created(55);
  ComPtr<CKSObject> main = Created(56);
  ASSERT_TRUE(folder && main && Created(57));
  ASSERT_EQ(folder->AddRelation(nullptr, Face(main.Get()), kRole, 1), S_OK);
  ComPtr<CKSObject> part;
  part.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(part->BindHybridPart(&subPath, &section_, Face(main.Get()), main->EngineItem(), kClassId), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> parent;
  ASSERT_EQ(part->GetUniqueParent(kRole, &parent), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(IdOfObject(parent.Get()), IdOf(55));
  ASSERT_EQ(part->AddRelationByID(GUID{}, IdOf(57), kOtherRole, 0), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(Children(main.Get(), kOtherRole), 1);
  LONG count = 0;
  ASSERT_EQ(part->GetChildCount(kOtherRole, &count), S_OK);
  EXPECT_EQ(count, 1);
}

// ---- Events

TEST_F(ObjectLinksTest, AnnouncedLinksReachTheEventHostAndARefusalStoresNothing) {
  EventRecorder events;
  section_.events = &events;
  ComPtr<CKSObject> parent = Created(60);
  ComPtr<CKSObject> a = Created(61);
  ComPtr<CKSObject> b = Created(62);
  ASSERT_TRUE(parent && a && b);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(a.Get()), kRole, 1), S_OK);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(b.Get()), kRole, 0), S_OK);  // flag 0: no events
  ASSERT_EQ(parent->RemoveChild(Face(a.Get()), kRole), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(events.seen, (std::vector<std::string>{"before add 61 flag 1", "after add 61", "before delete 61",
                                                   "after delete 61"}));
  events.seen.clear();
  events.refuseBefore = E_ACCESSDENIED;
  EXPECT_EQ(parent->AddRelation(nullptr, Face(a.Get()), kRole, 1), E_ACCESSDENIED);
  EXPECT_EQ(parent->RemoveChild(Face(b.Get()), kRole), E_ACCESSDENIED);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"before add 61 flag 1", "before delete 62"}));
  EXPECT_EQ(Children(parent.Get(), kRole), 1);
  section_.events = nullptr;
}

TEST_F(ObjectLinksTest, ASectionWithoutEventHostStillRemovesLinks) {
  ComPtr<CKSObject> parent = Created(65);
  ComPtr<CKSObject> child = Created(66);
  ASSERT_TRUE(parent && child);
  ASSERT_EQ(parent->AddRelation(nullptr, Face(child.Get()), kRole, 1), S_OK);
  EXPECT_EQ(parent->RemoveChild(Face(child.Get()), kRole), S_OK) << WideToUtf8(KsTestThreadErrorText());
}

// ---- Last links and locks

TEST_F(ObjectLinksTest, TheLastLinkOfADocumentLockedByAnotherUserIsKept) {
  ComPtr<CKSObject> first = Created(70);
  ComPtr<CKSObject> second = Created(71);
  ComPtr<CKSObject> document = Created(72);
  ASSERT_TRUE(first && second && document);
  ASSERT_EQ(first->AddRelation(nullptr, Face(document.Get()), kKsDocumentContainmentLink, 1), S_OK);
  ASSERT_EQ(second->AddRelation(nullptr, Face(document.Get()), kKsDocumentContainmentLink, 1), S_OK);
  SetOnItem(72, u"KSDocumentPropertySet._DOCLOCKID", VariantValue(u"bob@there"));
  // Not the last link: the lock does not matter.
  ASSERT_EQ(first->RemoveChild(Face(document.Get()), kKsDocumentContainmentLink), S_OK) << WideToUtf8(KsTestThreadErrorText());
  // The last link of a document locked by someone else stays.
  EXPECT_EQ(second->RemoveChild(Face(document.Get()), kKsDocumentContainmentLink), KSOM_E_BFA_OBJECT_LOCKED);
  EXPECT_EQ(Children(second.Get(), kKsDocumentContainmentLink), 1);
  // Locked by this session: it may go.
  SetOnItem(72, u"KSDocumentPropertySet._DOCLOCKID", VariantValue(u"ALICE@here"));
  EXPECT_EQ(second->RemoveChild(Face(document.Get()), kKsDocumentContainmentLink), S_OK) << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(ObjectLinksTest, ALockedObjectRefusesWritesAndLinksUntilUnlocked) {
  {
    ComPtr<CKSObject> object = Created(80);
    ASSERT_TRUE(object && Created(81));
    ASSERT_EQ(object->Lock(0, 0, 0), S_OK);
  }
  CommitAndBegin();
  // Another session opens the locked object.
  ComPtr<CKSObject> seen = Opened(80);
  ASSERT_TRUE(seen);
  LONG locked = 0;
  ASSERT_EQ(seen->IsLocked(&locked, 0, 0), S_OK);
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(seen->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"x").Get()), KSOM_E_OBJECTISLOCKED);
  EXPECT_EQ(seen->AddRelationByID(GUID{}, IdOf(81), kRole, 0), KSOM_E_OBJECTISLOCKED);
  EXPECT_EQ(seen->Lock(0, 0, 0), E_KSCI_LOCKED);
  ASSERT_EQ(seen->Unlock(0, 0, 0), S_OK);
  ASSERT_EQ(seen->IsLocked(&locked, 0, 0), S_OK);
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(seen->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"x").Get()), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(seen->AddRelationByID(GUID{}, IdOf(81), kRole, 0), S_OK) << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(ObjectLinksTest, ALargeSelectionIsMarkedBeforeItsHoldingLinkGoes) {
  const GUID holder = kKsSelectionHolderLink;
  const GUID member = kKsSelectionMemberLink;
  const GUID marker = kKsDeletedSelectionLink;
  const std::u16string key = std::u16string(KsGetProductRoot()) + u"\\OML";
  ComPtr<CKSObject> owner = Created(120);
  ComPtr<CKSObject> selection = Created(121);
  ASSERT_TRUE(owner && selection);
  GUID level = kRootId;
  for (uint32_t i = 0; i < 100; ++i) {
    ASSERT_EQ(selection->EngineItem()->AddLink(nullptr, IdOf(1000 + i), member, 0, 1, &level, 7), S_OK);
  }
  struct Case {
    const char* what;
    bool set;
    DWORD threshold;
    bool marked;
  };
  const Case cases[] = {
      {"no threshold", false, 0, false},
      {"threshold 0 is off", true, 0, false},
      {"threshold above the member count", true, 101, false},
      {"threshold at the member count", true, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) KsTestWriteDword(HKEY_LOCAL_MACHINE, key, u"LargeSelectionThreshold", c.threshold);
    ASSERT_EQ(owner->AddRelation(nullptr, Face(selection.Get()), holder, 0), S_OK);
    ASSERT_EQ(owner->RemoveChild(Face(selection.Get()), holder), S_OK) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(Children(owner.Get(), marker), c.marked ? 1 : 0);
    if (c.marked) {
      ASSERT_EQ(owner->RemoveChildByID(IdOf(121), marker), S_OK);
    }
  }
}

// ---- Field-path folder rules that need no definition

TEST_F(ObjectLinksTest, FieldPathFoldersStayInsideTheirStructure) {
  ComPtr<CKSObject> plain = Created(90);
  ComPtr<CKSObject> levelFolder = Created(91);
  ComPtr<CKSObject> rootFolder = Created(92);
  ComPtr<CKSObject> ordinary = Created(93);
  ASSERT_TRUE(plain && levelFolder && rootFolder && ordinary);
  SetOnItem(91, u"__COMPLEXLOOKUPVALUELINKROLE", VariantValue(u"{0475073C-ED4F-11D0-B37E-000000000000}"));
  SetOnItem(92, u"__COMPLEXLOOKUPVALUELINKROLE", VariantValue(u"*definition"));
  struct Case {
    const char* what;
    uint32_t child;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a folder of a structure under a parent outside every structure", 91, KSOM_E_CANNOTMOVEOUTSIDELOOKUPLIST},
      {"the root folder of a structure", 92, S_OK},
      {"an ordinary folder", 93, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plain->AddRelationByID(GUID{}, IdOf(c.child), kKsFolderContainmentLink, 1), c.expected)
        << WideToUtf8(KsTestThreadErrorText());
  }
  // A refused move of a folder rolls the transaction back.
  EXPECT_EQ(section_.aborts, 1);
  // Below the root folder of a structure whose definition is missing no level is expected: folders file freely.
  EXPECT_EQ(rootFolder->AddRelationByID(GUID{}, IdOf(93), kKsFolderContainmentLink, 1), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(ObjectLinksTest, AStructureWithoutLevelsTakesFoldersAndDocumentsAsTheyAre) {
  const GUID definitionLink = kKsRootFolderDefinitionLink;
  ComPtr<CKSObject> definition = Created(85);
  ComPtr<CKSObject> root = Created(86);
  ComPtr<CKSObject> below = Created(87);
  ASSERT_TRUE(definition && root && below && Created(88));
  BStr folderRole, documentRole;
  ASSERT_EQ(section_.GuidToString(kKsFolderContainmentLink, &folderRole), S_OK);
  ASSERT_EQ(section_.GuidToString(kKsDocumentContainmentLink, &documentRole), S_OK);
  SetOnItem(85, u"KSComplexLookupListPropertySet._VALUESLINKROLE", VariantValue(folderRole.Get()));
  SetOnItem(85, u"KSComplexLookupListPropertySet._OBJECTLINKROLE", VariantValue(documentRole.Get()));
  SetOnItem(86, u"__COMPLEXLOOKUPVALUELINKROLE", VariantValue(u"*definition"));
  ASSERT_EQ(definition->AddRelationByID(GUID{}, IdOf(86), definitionLink, 0), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  // A folder already below the root folder (linked by the engine) belongs to the structure by inheritance.
  GUID level = kRootId;
  ASSERT_EQ(root->EngineItem()->AddLink(nullptr, IdOf(87), kKsFolderContainmentLink, 0, 1, &level, 7), S_OK);
  struct Case {
    const char* what;
    CKSObject* parent;
    GUID role;
    HRESULT expected;
  };
  const Case cases[] = {
      // No level to file a new folder or document for: each is linked as it is.
      {"a folder filed below the root folder", root.Get(), kKsFolderContainmentLink, S_OK},
      {"a document filed below the root folder", root.Get(), kKsDocumentContainmentLink, S_OK},
      {"a folder filed below a folder of the structure", below.Get(), kKsFolderContainmentLink, S_OK},
      {"another role below the root folder", root.Get(), kOtherRole, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.parent->AddRelationByID(GUID{}, IdOf(88), c.role, 1), c.expected)
        << WideToUtf8(KsTestThreadErrorText());
  }
  EXPECT_EQ(section_.aborts, 0);
  EXPECT_EQ(Children(root.Get(), kKsFolderContainmentLink), 2);
  EXPECT_EQ(Children(below.Get(), kKsFolderContainmentLink), 1);
}

TEST_F(ObjectLinksTest, RemovingFieldPathFoldersKeepsRootsAndResetsLevelIcons) {
  ComPtr<CKSObject> parent = Created(95);
  ComPtr<CKSObject> levelFolder = Created(96);
  ComPtr<CKSObject> rootFolder = Created(97);
  ComPtr<CKSObject> second = Created(98);
  ASSERT_TRUE(parent && levelFolder && rootFolder && second);
  // Each folder has a second parent: the removals below are not the folders' last links.
  for (uint32_t folder : {96u, 97u}) {
    ASSERT_EQ(parent->AddRelationByID(GUID{}, IdOf(folder), kKsFolderContainmentLink, 1), S_OK);
    ASSERT_EQ(second->AddRelationByID(GUID{}, IdOf(folder), kKsFolderContainmentLink, 1), S_OK);
  }
  SetOnItem(96, u"__COMPLEXLOOKUPVALUELINKROLE", VariantValue(u"{0475073C-ED4F-11D0-B37E-000000000000}"));
  {
    // Level icons are kept without context.
    ComPtr<IKSItem> item;
    ASSERT_EQ(section_.items->OpenItem(IdOf(96), item.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(item->SetAttribute(BStr(u"KSFSOBJECTPROPERTYSET._ICONINDEX"), 0, 0, nullptr,
                                 VariantValue(LONG{4}).Get()),
              S_OK);
  }
  SetOnItem(97, u"__COMPLEXLOOKUPVALUELINKROLE", VariantValue(u"*definition"));
  EXPECT_EQ(parent->RemoveChild(Face(rootFolder.Get()), kKsFolderContainmentLink), KSOM_E_CANNOTDELETERELATION);
  EXPECT_EQ(parent->DeleteRelationByID(GUID{}, IdOf(97), kKsFolderContainmentLink, 1), KSOM_E_CANNOTDELETEROOTOBJECT);
  ASSERT_EQ(parent->RemoveChild(Face(levelFolder.Get()), kKsFolderContainmentLink), S_OK) << WideToUtf8(KsTestThreadErrorText());
  VariantValue icon;
  ASSERT_EQ(levelFolder->GetAttribute(BStr(u"KSFSOBJECTPROPERTYSET._ICONINDEX"), &icon), S_OK);
  EXPECT_EQ(icon.Type(), VT_NULL);
  EXPECT_EQ(Children(parent.Get(), kKsFolderContainmentLink), 1);
}

// ---- The filtered link enumerator

TEST_F(ObjectLinksTest, FilteredEnumeratorHidesSystemKindsAndShowsHistory) {
  ComPtr<CKSObject> parent = Created(100);
  ASSERT_TRUE(parent && Created(101) && Created(102) && Created(103));
  IKSItem* item = parent->EngineItem();
  GUID level = kRootId;
  ASSERT_EQ(item->AddLink(nullptr, IdOf(101), kKsStreamItemLink, 0, 1, &level, 7), S_OK);
  ASSERT_EQ(item->AddLink(nullptr, IdOf(102), kRole, 0, 1, &level, 7), S_OK);
  ASSERT_EQ(item->AddLink(nullptr, IdOf(103), kRole, 0, 1, &level, 7), S_OK);
  ASSERT_EQ(item->DeleteLink(IdOf(103), nullptr, kRole, 1, 1, &level, 7), S_OK);

  struct Case {
    const char* what;
    LONG filter;
    bool liveOnly;
    std::vector<uint32_t> shown;  // the child IDs shown, in engine order, version links left out of the check
  };
  const Case cases[] = {
      {"filter 0 passes every record", 0, true, {101, 102}},
      {"filter 1 hides the system kinds", 1, true, {102}},
      {"history view: only ended links", 2, false, {103}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IEnumKSLINK> engineLinks;
    ASSERT_EQ(item->EnumChildren(nullptr, 1, c.liveOnly ? 1 : 0, 1, &level, &engineLinks), S_OK);
    ComPtr<IEnumKSLINK> links;
    ASSERT_EQ(CKSFilteredEnumLink::Create(error_, nullptr, &section_, item, true, GUID{}, rootPath_,
                                          engineLinks.Get(), c.filter, &links),
              S_OK);
    std::vector<uint32_t> shown;
    for (const KSLINK& r : All(links.Get())) {
      if (r.linkKind != kKsVersionLink) shown.push_back(r.childId.Data1);
    }
    EXPECT_EQ(shown, c.shown);
  }

  // Next past the end stores what there is; Skip past the end stops with S_FALSE; a clone starts where asked.
  ComPtr<IEnumKSLINK> engineLinks;
  GUID role = kRole;
  ASSERT_EQ(item->EnumChildren(&role, 1, 1, 1, &level, &engineLinks), S_OK);
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(CKSFilteredEnumLink::Create(error_, nullptr, &section_, item, true, kRole, rootPath_, engineLinks.Get(),
                                        1, &links),
            S_OK);
  KSLINK records[4] = {};
  ULONG fetched = 9;
  EXPECT_EQ(links->Next(4, records, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(links->Next(1, nullptr, &fetched), E_INVALIDARG);
  ASSERT_EQ(links->Reset(), S_OK);
  EXPECT_EQ(links->Skip(0), S_OK);
  EXPECT_EQ(links->Skip(3), S_FALSE);
  ASSERT_EQ(links->Reset(), S_OK);
  ComPtr<IEnumKSLINK> clone;
  ASSERT_EQ(links->Clone(&clone), S_OK);
  EXPECT_EQ(All(clone.Get()).size(), 1u);
}

TEST_F(ObjectLinksTest, HistoryViewShowsOnlyTheLatestEndedLinkOfAnIdentity) {
  ComPtr<CKSObject> parent = Created(110);
  ASSERT_TRUE(parent && Created(111) && Created(112));
  IKSItem* item = parent->EngineItem();
  GUID level = kRootId;
  ASSERT_EQ(item->AddLink(nullptr, IdOf(111), kRole, 0, 1, &level, 7), S_OK);
  ASSERT_EQ(item->DeleteLink(IdOf(111), nullptr, kRole, 1, 1, &level, 7), S_OK);
  ASSERT_EQ(item->AddLink(nullptr, IdOf(112), kRole, 0, 1, &level, 7), S_OK);
  GUID role = kRole;
  ComPtr<IEnumKSLINK> engineLinks;
  ASSERT_EQ(item->EnumChildren(&role, 1, 0, 1, &level, &engineLinks), S_OK);
  std::vector<KSLINK> stored = All(engineLinks.Get());
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(engineLinks->Reset(), S_OK);
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(CKSFilteredEnumLink::Create(error_, nullptr, &section_, item, true, kRole, rootPath_, engineLinks.Get(),
                                        CKSFilteredEnumLink::kHistoryView, &links),
            S_OK);
  auto* filtered = static_cast<CKSFilteredEnumLink*>(links.Get());
  const KSLINK ended = stored[0].childId == IdOf(111) ? stored[0] : stored[1];
  ASSERT_NE(ended.deleted, 0.0);
  KSLINK older = ended, newer = ended, live = ended, otherChild = ended;
  older.created -= 1.0;
  newer.created += 1.0;
  live.deleted = 0.0;
  otherChild.childId = IdOf(113);
  otherChild.created -= 1.0;
  struct Case {
    const char* what;
    KSLINK record;
    bool hidden;
  };
  const Case cases[] = {
      {"the stored ended link", ended, false},
      {"an earlier ended record of the same link", older, true},
      {"a later ended record of the same link", newer, false},
      {"a link that exists now", live, true},
      {"an earlier record of another identity", otherChild, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool hidden = !c.hidden;
    ASSERT_EQ(filtered->IsHidden(c.record, &hidden), S_OK);
    EXPECT_EQ(hidden, c.hidden);
  }
  // Only the ended link comes through the history view.
  std::vector<KSLINK> shown = All(links.Get());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].childId, IdOf(111));
}

}  // namespace
