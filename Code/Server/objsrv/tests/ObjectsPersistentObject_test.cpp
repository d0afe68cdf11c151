// The persistent object over the real storage engine on a temporary state root: binding (open, create, hybrid
// parts, newer hybrid versions), the interfaces it answers, attribute reads, writes and deletes with their errors,
// the writability rules, and the levels at which a context path sees values.
#include "CKSObject.h"
#include "CRoleBasedClassInfo.h"
#include "KsClassFactsForgetting.h"
#include "CKSSimpleContext.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsCacheCollections.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsObjectRoutines.h"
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
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <TestSupport/ComOut.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

GUID IdOf(uint32_t n) { return GUID{n, 0x0B1E, 0x4C7A, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}}; }

const GUID kRootId = IdOf(1);     // the section's root context (and root object)
const GUID kSubId = IdOf(2);      // a context below it
const GUID kClassId = IdOf(10);   // the class of the test objects
const GUID kVersionClass = IdOf(11);

// A persistent context object for loading two-level paths: ID, name, no "_USER_CONTEXT", no flags, one parent.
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

// A section over a real engine transaction: item service, moments, fresh IDs, ID texts and the opening of
// objects in a path the test chooses. Lives on the fixture.
class ObjectSection final : public IKSInternalSectionNotImpl, public IKSSection2NotImpl {
 public:
  std::u16string session = u"mine";  // the text with which this section marks what it locks
  HRESULT get_SessionIdentification(BSTR* text) override { *text = SysAllocString(session.c_str()); return S_OK; }
  ComPtr<IKSCompoundItemService> items;
  const CKSSimpleContext* openPath = nullptr;  // the path OpenObject binds in
  LONG present = 1;
  uint32_t nextId = 5000;
  std::vector<GUID> changed;
  LONG refs = 1;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSCooperatingSection ||
        iid == IID_IKSExtendedSection || iid == IID_IKSSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == IID_IKSSection2) {
      *out = static_cast<IKSSection2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT get_CompoundItemService(IKSCompoundItemService** out) override { return items.CopyTo(out); }
  DATE moment = 46000.5;
  HRESULT get_MomentDate(DATE* out) override { *out = moment; return S_OK; }
  HRESULT NewObjectId(GUID* id) override { *id = IdOf(nextId++); return S_OK; }
  HRESULT get_IsPresent(LONG* out) override { *out = present; return S_OK; }
  HRESULT get_FullName(BSTR* name) override { *name = SysAllocString(u"\\\\here\\Vault"); return S_OK; }
  HRESULT get_User(BSTR* name) override { *name = SysAllocString(u"alice"); return S_OK; }
  HRESULT IdToString(REFGUID id, BSTR* text) override {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    *text = SysAllocString(buffer);
    return S_OK;
  }
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override { return CLSIDFromString(text, id); }
  HRESULT AddChangedId(GUID* id) override { changed.push_back(*id); return S_OK; }
  std::map<std::pair<std::u16string, std::u16string>, ULONG> counters;  // by (owner text, name)
  static std::u16string Text(REFGUID id) {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    return buffer;
  }
  HRESULT get_SequenceNumber(REFGUID id, BSTR name, ULONG* value) override {
    *value = counters[{Text(id), name}];
    return S_OK;
  }
  HRESULT get_NextSequenceNumber(REFGUID id, BSTR name, ULONG* value) override {
    *value = ++counters[{Text(id), name}];
    return S_OK;
  }
  HRESULT ResetSequence(REFGUID id, BSTR name, ULONG value) override {
    counters[{Text(id), name}] = value;
    return S_OK;
  }
  HRESULT OpenObject(REFGUID id, IKSObject** object) override {
    *object = nullptr;
    auto* opened = new CKSObject(nullptr, 0, nullptr);
    HRESULT hr = opened->Open(openPath, nullptr, this, id, kRootId);
    if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object));
    opened->Release();
    return hr;
  }
};

class PersistentObjectTest : public ::testing::Test {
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
    ASSERT_TRUE(section_.items);

    root_.id = kRootId;
    sub_.id = kSubId;
    sub_.parent = &root_;
    ASSERT_EQ(rootPath_.Load(error_, nullptr, kRootId), S_OK);
    ASSERT_EQ(subPath_.Load(error_, static_cast<IInternalKSObject2*>(&sub_), kRootId), S_OK);
    ASSERT_EQ(subPath_.GetLevelCount(), 2);
    section_.openPath = &rootPath_;
  }
  void TearDown() override {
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
    ASSERT_EQ(S_OK, server_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSTransaction, Out(transaction_)));
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSServiceProvider, Out(services)));
    ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, Out(section_.items)));
  }

  // A new object bound by Create (flags as given) in path; null on failure.
  ComPtr<CKSObject> Created(uint32_t n, const CKSSimpleContext& path, LONG flags = 0) {
    ComPtr<CKSObject> object;
    object.Attach(new CKSObject(nullptr, 0, nullptr));
    HRESULT hr = object->Create(&path, nullptr, flags, &section_, kClassId, IdOf(n), kVersionClass, kRootId);
    EXPECT_EQ(hr, S_OK) << WideToUtf8(KsTestThreadErrorText());
    return SUCCEEDED(hr) ? object : nullptr;
  }
  HRESULT Open(uint32_t n, const CKSSimpleContext& path, ComPtr<CKSObject>& object) {
    object.Attach(new CKSObject(nullptr, 0, nullptr));
    return object->Open(&path, nullptr, &section_, IdOf(n), kRootId);
  }
  ComPtr<IKSItem> Item(const GUID& id) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(section_.items->OpenItem(id, item.ReleaseAndGetAddressOf()), S_OK);
    return item;
  }
  static VariantValue Read(CKSObject* object, const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(object->GetAttribute(BStr(name), &value), S_OK) << WideToUtf8(KsTestThreadErrorText());
    return value;
  }

  CvTempStateRoot state_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  ComPtr<IKSDataServer> server_;
  ComPtr<IKSTransaction> transaction_;
  ObjectSection section_;
  ContextObject root_;
  ContextObject sub_;
  CKSSimpleContext rootPath_;
  CKSSimpleContext subPath_;
  CKSError error_;
};

// ---- Binding

TEST_F(PersistentObjectTest, CreatedObjectIsFoundAgainByOpen) {
  ComPtr<CKSObject> created = Created(20, rootPath_);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->WasCreatedHere());
  EXPECT_TRUE(created->VersionItem());
  EXPECT_EQ(created->ContextMoment(), 46000.5);
  GUID id{};
  ASSERT_EQ(created->GetID(&id), S_OK);
  EXPECT_EQ(id, IdOf(20));
  LONG preexisting = 1;
  EXPECT_EQ(created->IsPreexisting(&preexisting), S_OK);
  EXPECT_EQ(preexisting, 0);
  // The creating level is written as the last context.
  GUID last{};
  ASSERT_EQ(KsLastContextId(error_, true, created->EngineItem(), nullptr, 0, &last), S_OK);
  EXPECT_EQ(last, kRootId);

  ComPtr<CKSObject> opened;
  ASSERT_EQ(Open(20, rootPath_, opened), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_FALSE(opened->WasCreatedHere());
  EXPECT_FALSE(opened->IsContextRoot());
  EXPECT_EQ(opened->AccessMask(), 0x5E000);
  GUID versionId{}, createdVersionId{};
  opened->VersionItem()->GetID(&versionId);
  created->VersionItem()->GetID(&createdVersionId);
  EXPECT_EQ(versionId, createdVersionId);
  BStr text;
  ASSERT_EQ(opened->GetIDText(&text), S_OK);
  EXPECT_EQ(text.View(), u"{00000014-0B1E-4C7A-9011-223344556677}");
  EXPECT_EQ(opened->GetSection(), static_cast<IKSInternalSection*>(&section_));
  // Initialised once, by its binding.
  EXPECT_EQ(opened->InitializeObject(static_cast<IKSInternalSection*>(&section_), nullptr), E_UNEXPECTED);
  ComPtr<IUnknown> persistent;
  ASSERT_EQ(opened->GetPersistentObject(persistent.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(KsObjectOf(persistent.Get()), opened.Get());
}

TEST_F(PersistentObjectTest, BindingRefusals) {
  ComPtr<CKSObject> bound = Created(21, rootPath_);
  ASSERT_TRUE(bound);
  struct Case {
    const char* what;
    std::function<HRESULT(CKSObject*)> bind;
    bool useBound;
    HRESULT expected;
  };
  const Case cases[] = {
      {"open without path", [&](CKSObject* o) { return o->Open(nullptr, nullptr, &section_, IdOf(21), kRootId); },
       false, E_INVALIDARG},
      {"open without section", [&](CKSObject* o) { return o->Open(&rootPath_, nullptr, nullptr, IdOf(21), kRootId); },
       false, E_INVALIDARG},
      {"open twice", [&](CKSObject* o) { return o->Open(&rootPath_, nullptr, &section_, IdOf(21), kRootId); }, true,
       E_UNEXPECTED},
      {"create in the innermost level of the root path",
       [&](CKSObject* o) {
         return o->Create(&rootPath_, nullptr, 0x10, &section_, kClassId, IdOf(22), kVersionClass, kRootId);
       },
       false, KSOM_E_NOTINTHISCONTEXT},
      {"hybrid part in the root path",
       [&](CKSObject* o) {
         return o->BindHybridPart(&rootPath_, &section_, static_cast<IInternalKSObject2*>(bound.Get()),
                                  bound->EngineItem(), kClassId);
       },
       false, KSOM_E_NOTINTHISCONTEXT},
      {"open an ID the engine does not know",
       [&](CKSObject* o) { return o->Open(&rootPath_, nullptr, &section_, IdOf(999), kRootId); }, false,
       KSCI_E_NOOBJECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSObject> fresh;
    fresh.Attach(new CKSObject(nullptr, 0, nullptr));
    CKSObject* target = c.useBound ? bound.Get() : fresh.Get();
    EXPECT_EQ(c.bind(target), c.expected);
    if (!c.useBound) {
      EXPECT_FALSE(fresh->IsBound());
    }
  }
}

TEST_F(PersistentObjectTest, UnboundObjectAnswersNotLoaded) {
  ComPtr<CKSObject> object;
  object.Attach(new CKSObject(nullptr, 0, nullptr));
  GUID id{};
  VariantValue value;
  LONG flags = 0;
  BStr text;
  EXPECT_EQ(object->GetID(&id), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(object->GetAttribute(BStr(u"A"), &value), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(object->SetAttribute(1, 0, BStr(u"A"), value.Get()), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(object->DeleteAttribute(1, 0, BStr(u"A")), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(object->GetStateFlags(&flags), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(object->GetClassID(&text), E_FAIL);
  EXPECT_EQ(object->IsPreexisting(&flags), E_UNEXPECTED);
}

TEST_F(PersistentObjectTest, ObjectsMadeInASubContextAreNotSeenAtTheRoot) {
  ASSERT_TRUE(Created(23, subPath_, 0x10));
  ComPtr<CKSObject> opened;
  EXPECT_EQ(Open(23, rootPath_, opened), KSOM_E_NOTAPROFILEITEM);
  EXPECT_FALSE(opened->IsBound());
  ASSERT_EQ(Open(23, subPath_, opened), S_OK);
  GUID last{};
  ASSERT_EQ(KsLastContextId(error_, true, opened->EngineItem(), nullptr, 0, &last), S_OK);
  EXPECT_EQ(last, kSubId);
}

TEST_F(PersistentObjectTest, AnObjectWhoseVersionEndedHasBeenDeleted) {
  ComPtr<CKSObject> created = Created(24, rootPath_);
  ASSERT_TRUE(created);
  GUID versionId{};
  created->VersionItem()->GetID(&versionId);
  GUID level = kRootId;
  ASSERT_EQ(created->EngineItem()->DeleteLink(versionId, nullptr, kKsVersionLink, 1, 1, &level, 7), S_OK);
  ComPtr<CKSObject> opened;
  EXPECT_EQ(Open(24, rootPath_, opened), KSOM_E_OBJECTWASDELETED);
}

TEST_F(PersistentObjectTest, OpeningTheRootObjectMarksIt) {
  ComPtr<CKSObject> root;
  root.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(root->Create(&rootPath_, nullptr, 0, &section_, kClassId, kRootId, kVersionClass, kRootId), S_OK);
  EXPECT_TRUE(root->IsContextRoot());
  ComPtr<CKSObject> opened;
  opened.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(opened->Open(&rootPath_, nullptr, &section_, kRootId, kRootId), S_OK);
  EXPECT_TRUE(opened->IsContextRoot());
}

TEST_F(PersistentObjectTest, HybridPartsBindToTheirMainDocument) {
  ComPtr<CKSObject> main = Created(25, rootPath_);
  ASSERT_TRUE(main);
  ComPtr<CKSObject> part;
  part.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(part->BindHybridPart(&subPath_, &section_, static_cast<IInternalKSObject2*>(main.Get()),
                                 main->EngineItem(), kClassId),
            S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_TRUE(part->IsHybridPartObject());
  EXPECT_TRUE(part->WasCreatedHere());
  GUID partId{};
  ASSERT_EQ(part->GetID(&partId), S_OK);

  // Opened again by its ID in the path, the part finds its main document over the hybrid-part link.
  ComPtr<CKSObject> opened;
  opened.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(opened->Open(&subPath_, nullptr, &section_, partId, kRootId), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_TRUE(opened->IsHybridPartObject());
  ASSERT_TRUE(opened->MainObject());
  GUID mainId{};
  ASSERT_EQ(opened->MainObject()->GetID(&mainId), S_OK);
  EXPECT_EQ(mainId, IdOf(25));
  VARIANT_BOOL isPart = VARIANT_FALSE;
  EXPECT_EQ(opened->IsHybridPart(&isPart), S_OK);
  EXPECT_EQ(isPart, VARIANT_TRUE);
  ComPtr<IKSItem> own;
  EXPECT_EQ(opened->GetOwnItemNoHybrid(own.ReleaseAndGetAddressOf()), KSOM_E_NOTONSUBOBJECT);
  // The main document's enclosure: none for a class that is no enclosure, and no main document for the main.
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  EXPECT_EQ(opened->GetMainEnclosure(enclosure.ReleaseAndGetAddressOf()), E_NOINTERFACE);
  EXPECT_EQ(main->GetMainEnclosure(enclosure.ReleaseAndGetAddressOf()), E_UNEXPECTED);

  // Values of a hybrid part are the main document's unless the part asks for its own.
  ASSERT_EQ(opened->SetAttribute(0, 0, BStr(u"Shared.Title"), VariantValue(u"main's").Get()), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(opened->SetAttribute(1, 0, BStr(u"Shared.Title"), VariantValue(u"part's").Get()), S_OK);
  EXPECT_EQ(std::u16string(Read(main.Get(), u"Shared.Title").Get().bstrVal), u"main's");
  VariantValue value;
  ASSERT_EQ(opened->GetAttributeEx(0, BStr(u"Shared.Title"), &value), S_OK);
  EXPECT_EQ(std::u16string(value.Get().bstrVal), u"main's");
  ASSERT_EQ(opened->GetAttributeEx(1, BStr(u"Shared.Title"), &value), S_OK);
  EXPECT_EQ(std::u16string(value.Get().bstrVal), u"part's");
}

TEST_F(PersistentObjectTest, SupersededItemsLeadToTheirNewerHybridVersion) {
  ASSERT_TRUE(Created(26, rootPath_));
  // Item 27 has no version of its own; its next hybrid version is 26.
  ComPtr<IKSItem> older;
  ASSERT_EQ(section_.items->CreateItem(IdOf(27), kClassId, older.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(CKSObject::SetHybridVersionLink(error_, IdOf(26), older.Get(), kRootId, true), S_OK);
  GUID next{};
  ASSERT_EQ(CKSObject::GetHybridVersionLink(error_, older.Get(), kRootId, &next, true), S_OK);
  EXPECT_EQ(next, IdOf(26));
  EXPECT_EQ(CKSObject::GetHybridVersionLink(error_, older.Get(), kRootId, &next, false), S_FALSE);
  EXPECT_EQ(next, GUID{});

  ComPtr<CKSObject> opened;
  ASSERT_EQ(Open(27, rootPath_, opened), S_OK) << WideToUtf8(KsTestThreadErrorText());
  GUID id{};
  ASSERT_EQ(opened->GetID(&id), S_OK);
  EXPECT_EQ(id, IdOf(26));

  // The section's no-follow mode stops at the superseded item.
  opened.Attach(new CKSObject(nullptr, 0, nullptr));
  opened->SetInternalFlags(0x20000);
  EXPECT_EQ(opened->Open(&rootPath_, nullptr, &section_, IdOf(27), kRootId), KSOM_E_NOTAPROFILEITEM);

  // A chain that leads back to itself is refused instead of followed for ever.
  ASSERT_EQ(CKSObject::SetHybridVersionLink(error_, IdOf(27), older.Get(), kRootId, true), S_OK);
  EXPECT_EQ(Open(27, rootPath_, opened), E_UNEXPECTED);
}

// ---- Interfaces

TEST_F(PersistentObjectTest, InterfacesAnsweredPerSubobject) {
  ComPtr<CKSObject> object = Created(30, rootPath_);
  ASSERT_TRUE(object);
  CKSObject* o = object.Get();
  auto iid = [](const char16_t* text) {
    GUID id{};
    EXPECT_EQ(CLSIDFromString(text, &id), S_OK);
    return id;
  };
  void* internal = static_cast<IInternalKSObject2*>(o);
  struct Case {
    const char16_t* iid;
    void* expected;  // null: E_NOINTERFACE
  };
  const Case cases[] = {
      {u"{00000000-0000-0000-C000-000000000046}", internal},  // IUnknown
      {u"{12BAFC7C-ECE4-4CD4-B40B-148FFADDFF05}", internal},
      {u"{68CB6CB4-B4AD-11D1-A75C-002018345407}", internal},
      {u"{202C8E4E-F5AD-4E90-9CB0-79A9FE794B97}", internal},
      {u"{67CB6C85-B4AD-41D0-A75C-002018345407}", internal},
      {u"{6B9D8EC1-F2C9-48F5-B4E5-BF6D28400FB0}", internal},
      {u"{67CB6C85-B4AD-41D0-A75C-102018345407}", static_cast<IKSObject2*>(o)},
      {u"{67CB6C83-B4AD-31D0-A75C-002018345407}", static_cast<DKSObject2*>(o)},
      {u"{67CB6C83-B4AD-31D0-A75C-102018345407}", static_cast<DKSObject2*>(o)},
      {u"{68CB6CC9-B4AD-11D0-A75C-002018345407}", static_cast<IPersistKSObject*>(o)},
      {u"{68CB6CCB-B4AD-11D0-A75C-002018345407}", static_cast<IKSOnRelease*>(o)},
      {u"{77CB6B03-B4AD-11D0-A75C-002018345407}", static_cast<IKSEventSinkHost*>(o)},
      {u"{77CB6B0E-B4AD-11D0-A75C-002018345407}", static_cast<IKSExtendedObjectSecurity*>(o)},
      {u"{77CB6B0E-C4AD-11D0-A75C-002018345407}", static_cast<IKSExtendedObjectSecurity*>(o)},
      {u"{77CB6B0F-B4AD-11D0-A75C-002018345407}", static_cast<DKSObjectSecurity*>(o)},
      {u"{77CB6B26-B4AD-11D0-A75C-002018345407}", static_cast<IKSRoleBasedSecuredObject3*>(o)},
      {u"{77CB6B26-B4AD-11D1-A75C-002018345407}", static_cast<IKSRoleBasedSecuredObject3*>(o)},
      {u"{A1429897-301D-4660-9757-F852ED1E35AC}", static_cast<IKSRoleBasedSecuredObject3*>(o)},
      {u"{57EB180E-1701-427D-9B29-5DA3787E4C49}", static_cast<IKSRBSFilter*>(o)},
      // The enclosure interfaces only for a class that is an enclosure (this one has no class item).
      {u"{77CB6B25-B4AD-11D0-A75C-002018345407}", nullptr},
      {u"{CC1E657B-F133-4C8A-A89F-358717B8EB3A}", nullptr},
      {u"{67CB6C8B-B4AD-11D0-A75C-002018345407}", nullptr},  // a class's interface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.iid));
    void* out = nullptr;
    HRESULT hr = o->QueryInterface(iid(c.iid), &out);
    EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(out, c.expected);
    if (out) static_cast<IUnknown*>(out)->Release();
  }
  EXPECT_EQ(KsObjectOf(static_cast<DKSObject2*>(o)), o);
  BStr classText;
  ASSERT_EQ(o->GetClassID(&classText), S_OK);
  EXPECT_EQ(classText.View(), u"{67CB6C80-B4AD-11D0-A75C-002018345407}");
}

TEST_F(PersistentObjectTest, EnclosureClassesHandOutTheEnclosureInterface) {
  ComPtr<IKSItem> classItem;
  ASSERT_EQ(section_.items->CreateItem(kClassId, GUID{}, classItem.ReleaseAndGetAddressOf()), S_OK);
  VARIANT yes;
  yes.vt = VT_BOOL;
  yes.boolVal = 1;  // a stored 1 counts as true as much as VARIANT_TRUE
  ASSERT_EQ(classItem->SetAttribute(BStr(u"_ISENCLOSURE"), 1, 0, nullptr, yes), S_OK);
  ComPtr<CKSObject> object = Created(31, rootPath_);
  ASSERT_TRUE(object);
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  EXPECT_EQ(object->QueryInterface(IID_IKSRoleBasedEnclosure, Out(enclosure)), S_OK);
  EXPECT_EQ(object->QueryInterface(IID_IKSRoleBasedEnclosure2, Out(enclosure)), S_OK);
}

// ---- Attributes

TEST_F(PersistentObjectTest, AttributesAreWrittenReadAndDeleted) {
  ComPtr<CKSObject> object = Created(40, rootPath_);
  ASSERT_TRUE(object);
  EXPECT_EQ(Read(object.Get(), u"Doc.Title").Type(), VT_NULL);  // unset reads as null
  // Every effectivity writes a value the object's own path reads back.
  for (LONG effectivity : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(effectivity);
    const std::u16string name = u"Doc.Count" + std::u16string(1, static_cast<char16_t>(u'0' + effectivity));
    VariantValue written(static_cast<LONG>(100 + effectivity));
    ASSERT_EQ(object->SetAttribute(1, effectivity, BStr(name.c_str()), written.Get()), S_OK)
        << WideToUtf8(KsTestThreadErrorText());
    VariantValue read = Read(object.Get(), name.c_str());
    ASSERT_EQ(read.Type(), VT_I4);
    EXPECT_EQ(read.Get().lVal, 100 + effectivity);
  }
  // A value at the object's level hides the context-free one.
  ASSERT_EQ(object->SetAttribute(1, 0, BStr(u"Doc.Layer"), VariantValue(u"free").Get()), S_OK);
  ASSERT_EQ(object->SetAttribute(1, 2, BStr(u"Doc.Layer"), VariantValue(u"level").Get()), S_OK);
  ASSERT_EQ(object->SetAttribute(1, 4, BStr(u"Doc.Layer"), VariantValue(u"free again").Get()), S_OK);
  EXPECT_EQ(std::u16string(Read(object.Get(), u"Doc.Layer").Get().bstrVal), u"level");
  // A name with a semicolon writes the attribute named by the text before it.
  ASSERT_EQ(object->SetAttribute(1, 0, BStr(u"Doc.Title;ignored"), VariantValue(u"Report").Get()), S_OK);
  EXPECT_EQ(std::u16string(Read(object.Get(), u"Doc.Title").Get().bstrVal), u"Report");
  ASSERT_EQ(object->DeleteAttribute(1, 0, BStr(u"Doc.Title")), S_OK);
  EXPECT_EQ(Read(object.Get(), u"Doc.Title").Type(), VT_NULL);
  // Deleting what is not there succeeds.
  EXPECT_EQ(object->DeleteAttribute(1, 0, BStr(u"Doc.Title")), S_OK);
  EXPECT_EQ(object->DeleteAttribute(1, 0, BStr(u"Doc.Never")), S_OK);

  // Names through the string properties.
  ASSERT_EQ(object->PutDisplayName(BStr(u"Quarterly")), S_OK);
  ASSERT_EQ(object->PutInternalName(BStr(u"q1")), S_OK);
  BStr name;
  ASSERT_EQ(object->GetDisplayName(&name), S_OK);
  EXPECT_EQ(name.View(), u"Quarterly");
  ASSERT_EQ(object->GetInternalName(&name), S_OK);
  EXPECT_EQ(name.View(), u"q1");
  EXPECT_EQ(object->PutInternalName(BStr(u"")), E_INVALIDARG);
}

TEST_F(PersistentObjectTest, AttributeWritesRefusedWithTheirErrors) {
  ComPtr<CKSObject> object = Created(41, rootPath_);
  ASSERT_TRUE(object);
  VARIANT dispatch;
  dispatch.vt = VT_DISPATCH;
  dispatch.pdispVal = nullptr;
  struct Case {
    const char16_t* name;  // null: no name
    VARIANT value;
    LONG effectivity;
    HRESULT expected;
  };
  VariantValue text(u"x");
  const Case cases[] = {
      {nullptr, text.Get(), 0, E_INVALIDARG},
      {u"", text.Get(), 0, E_INVALIDARG},
      {u"Doc.Object", dispatch, 0, E_INVALIDARG},
      {u"%path", text.Get(), 0, KSOM_E_PROPERTYISREADONLY},
      {u"&path", text.Get(), 0, KSOM_E_PROPERTYISREADONLY},
      {u"*path", text.Get(), 0, KSOM_E_PROPERTYISREADONLY},
      {u";Doc.Title", text.Get(), 0, KSOM_E_PROPERTYISREADONLY},  // not cut to an empty name
      {u"Doc.Title", text.Get(), 6, KSOM_E_CANNOTSETATTRIBUTE},
      {u"Doc.Title", text.Get(), -1, KSOM_E_CANNOTSETATTRIBUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? WideToUtf8(c.name) : "null");
    BStr name(c.name);
    EXPECT_EQ(object->SetAttribute(1, c.effectivity, c.name ? name.Get() : nullptr, c.value), c.expected);
  }
  EXPECT_EQ(Read(object.Get(), u"Doc.Title").Type(), VT_NULL);
  VariantValue value;
  EXPECT_EQ(object->GetAttribute(nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(object->GetAttribute(BStr(u"A"), nullptr), E_INVALIDARG);
}

TEST_F(PersistentObjectTest, ReadOnlyStatesRefuseWrites) {
  struct Case {
    const char* what;
    std::function<void(CKSObject*)> arrange;
    HRESULT expected;
    const char16_t* described;
  };
  const Case cases[] = {
      {"locked for internal use", [](CKSObject* o) { ASSERT_EQ(o->EngineItem()->Lock(0, 0, 0), S_OK); },
       KSOM_E_OBJECTISLOCKED, u"locked for internal use"},
      {"history mode", [&](CKSObject*) { section_.present = 0; }, KSOM_E_HISTORYMODE, u"history mode"},
  };
  uint32_t n = 42;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    section_.present = 1;
    ComPtr<CKSObject> object = Created(n++, rootPath_);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->PutDisplayName(BStr(u"Plan")), S_OK);
    c.arrange(object.Get());
    object->ForgetStateFlags();
    LONG flags = 0;
    ASSERT_EQ(object->GetStateFlags(&flags), S_OK);
    EXPECT_TRUE(flags & 0x01);
    EXPECT_EQ(object->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"x").Get()), c.expected);
    const std::u16string description = KsTestThreadErrorText();
    EXPECT_NE(description.find(u"Plan"), std::u16string::npos) << WideToUtf8(description);
    EXPECT_NE(description.find(c.described), std::u16string::npos) << WideToUtf8(description);
    EXPECT_EQ(object->CheckUpdatable(0, 0, 0), c.expected);
  }
  section_.present = 1;
}

TEST_F(PersistentObjectTest, ContextLevelsKeepValuesApart) {
  // Made in the sub-context only, versioned: its values go to the sub level and the root path does not see them.
  ComPtr<CKSObject> inSub = Created(50, subPath_, 0x10);
  ASSERT_TRUE(inSub);
  LONG level = 0;
  ASSERT_EQ(inSub->GetContextLevel(nullptr, static_cast<IInternalKSObject2*>(inSub.Get()), nullptr, IdOf(50), 0,
                                   &level, nullptr, true),
            S_OK);
  EXPECT_EQ(level, 2);
  ASSERT_EQ(inSub->SetAttribute(1, 2, BStr(u"Doc.Title"), VariantValue(u"draft").Get()), S_OK)
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(std::u16string(Read(inSub.Get(), u"Doc.Title").Get().bstrVal), u"draft");
  // Effectivity 0 writes context-free: seen everywhere.
  ASSERT_EQ(inSub->SetAttribute(1, 0, BStr(u"Doc.Code"), VariantValue(u"A-1").Get()), S_OK);

  // A versioned object made at the root may not be written from the sub-context (no revision there).
  ComPtr<CKSObject> atRoot = Created(51, rootPath_);
  ASSERT_TRUE(atRoot);
  ASSERT_EQ(atRoot->EngineItem()->SetState(0x10), S_OK);
  ComPtr<CKSObject> seenFromSub;
  ASSERT_EQ(Open(51, subPath_, seenFromSub), S_OK);
  EXPECT_EQ(seenFromSub->SetAttribute(1, 2, BStr(u"Doc.Title"), VariantValue(u"x").Get()),
            KSOM_E_CANNOTSETATTRIBUTE);
  EXPECT_NE(KsTestThreadErrorText().find(u"Not allowed in this context"), std::u16string::npos);
  // Effectivity 0 and 4 go to no level whatever the context.
  EXPECT_EQ(seenFromSub->SetAttribute(1, 4, BStr(u"Doc.Title"), VariantValue(u"everywhere").Get()), S_OK);
  EXPECT_EQ(std::u16string(Read(atRoot.Get(), u"Doc.Title").Get().bstrVal), u"everywhere");
}

TEST_F(PersistentObjectTest, LastContextIsReadAndWrittenOnce) {
  ComPtr<IKSItem> item;
  ASSERT_EQ(section_.items->CreateItem(IdOf(60), kClassId, item.ReleaseAndGetAddressOf()), S_OK);
  GUID last = IdOf(9);
  ASSERT_EQ(KsLastContextId(error_, true, item.Get(), nullptr, 0, &last), S_OK);
  EXPECT_EQ(last, GUID{});  // absent: the null ID
  // Written twice at the same non-root level with context flags 0x01: the context-level link is added once.
  GUID ids[] = {kRootId, kSubId};
  GUID sub = kSubId;
  ASSERT_EQ(KsLastContextId(error_, false, item.Get(), ids, 0x01, &sub), S_OK);
  ASSERT_EQ(KsLastContextId(error_, false, item.Get(), ids, 0x01, &sub), S_OK);
  ASSERT_EQ(KsLastContextId(error_, true, item.Get(), nullptr, 0, &last), S_OK);
  EXPECT_EQ(last, kSubId);
  LONG links = 0;
  GUID linkKind = kKsContextLevelLink;
  ASSERT_EQ(item->CountChildLinks(&linkKind, 0, 1, 0, nullptr, &links), S_OK);
  EXPECT_EQ(links, 1);
  // A stored value of another type is refused.
  ASSERT_EQ(item->SetAttribute(BStr(kKsLastContextName), 1, 0, nullptr, VariantValue(LONG{3}).Get()), S_OK);
  EXPECT_EQ(KsLastContextId(error_, true, item.Get(), nullptr, 0, &last), E_UNEXPECTED);
}

TEST_F(PersistentObjectTest, StreamContextFlagsRoundTrip) {
  ComPtr<IKSItem> item;
  ASSERT_EQ(section_.items->CreateItem(IdOf(61), kClassId, item.ReleaseAndGetAddressOf()), S_OK);
  LONG flag = 5;
  ASSERT_EQ(KsStreamContextFlag(error_, true, item.Get(), u"content", &flag), S_OK);
  EXPECT_EQ(flag, 0);
  flag = 7;
  ASSERT_EQ(KsStreamContextFlag(error_, false, item.Get(), u"content", &flag), S_OK);
  ASSERT_EQ(KsStreamContextFlag(error_, true, item.Get(), u"content", &flag), S_OK);
  EXPECT_EQ(flag, 1);
  VariantValue stored;
  ASSERT_EQ(item->GetAttribute(BStr(u"__USE_STREAMCONTEXT_content"), 0, nullptr, &stored), S_OK);
  EXPECT_EQ(stored.Type(), VT_I4);
}

// ---- Access evaluation

TEST(AccessNarrowing, SecondaryDescriptorNarrowsTheCallersRights) {
  struct Case {
    LONG effective;
    bool withCaller;
    LONG secondary;
    LONG mask;
    LONG editDenied;
    HRESULT hr;
  };
  const Case cases[] = {
      {0x5E000, false, 0, 0x5E000, 0, S_OK},
      {0x2000, false, 0, 0x2000, 0, S_OK},
      {0x10000, false, 0, 0x10000, 0, E_ACCESSDENIED},  // removal alone: neither view nor edit
      {0x5E000, true, 0x5E000, 0x5E000, 0, S_OK},
      {0x5E000, true, 0x2000, 0x2000, 1, S_OK},  // edit taken away: view only, marked
      {0x6000, true, 0x4000, 0x4000, 0, S_OK},
      {0x2000, true, 0x4000, 0, 0, E_ACCESSDENIED},
      {0x4000, true, 0x2000, 0, 1, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.effective << " / " << c.secondary);
    LONG mask = -1, editDenied = -1;
    EXPECT_EQ(KsNarrowAccess(c.effective, c.withCaller ? &c.secondary : nullptr, &mask, &editDenied), c.hr);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(editDenied, c.editDenied);
  }
}

TEST_F(PersistentObjectTest, ClassRightsAreReadOncePerVaultAndForgottenWhenWritten) {
  KsClearRoleBasedClassCache();
  ComPtr<IKSItem> object;
  ASSERT_EQ(section_.items->CreateItem(IdOf(70), kClassId, object.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<CRoleBasedClassInfo> info;
  // No class item: no info and no error.
  ASSERT_EQ(KsGetRoleBasedClassInfo(error_, &section_, object.Get(), info.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(info);

  ComPtr<CKSObject> cls;
  cls.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(cls->Create(&rootPath_, nullptr, 0, &section_, IdOf(71), kClassId, kVersionClass, kRootId), S_OK);
  struct Write {
    const char16_t* name;
    VariantValue value;
  };
  VariantValue yes;
  yes.Ptr()->vt = VT_BOOL;
  yes.Ptr()->boolVal = VARIANT_TRUE;
  const Write writes[] = {{u"_CAN_VIEW", VariantValue(u"Readers")},
                          {u"_ENCLOSURELINKROLE", VariantValue(u"{04750734-ED4F-21D0-B37E-000000000000}")},
                          {u"_ISENCLOSURE", yes}};
  for (const Write& w : writes) {
    ASSERT_EQ(cls->EngineItem()->SetAttribute(BStr(w.name), 1, 0, nullptr, w.value.Get()), S_OK);
  }
  ASSERT_EQ(KsGetRoleBasedClassInfo(error_, &section_, object.Get(), info.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(info);
  EXPECT_EQ(std::u16string(info->CanView().bstrVal), u"Readers");
  EXPECT_EQ(info->CanEdit().vt, VT_NULL);
  EXPECT_EQ(info->CanCreate().vt, VT_NULL);
  EXPECT_TRUE(info->IsEnclosure());
  EXPECT_FALSE(info->ObjHasAddSecurity());
  GUID role{};
  CLSIDFromString(u"{04750734-ED4F-21D0-B37E-000000000000}", &role);
  EXPECT_EQ(info->EnclosureLinkRole(), role);

  // Kept: a change behind the object layer's back is not read again ...
  ASSERT_EQ(cls->EngineItem()->SetAttribute(BStr(u"_CAN_VIEW"), 1, 0, nullptr, VariantValue(u"Others").Get()), S_OK);
  ComPtr<CRoleBasedClassInfo> again;
  ASSERT_EQ(KsGetRoleBasedClassInfo(error_, &section_, object.Get(), again.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(again.Get(), info.Get());
  // ... but a write through the class object forgets the entry.
  ASSERT_EQ(cls->SetAttribute(1, 0, BStr(u"_CAN_EDIT"), VariantValue(u"Writers").Get()), S_OK);
  ASSERT_EQ(KsGetRoleBasedClassInfo(error_, &section_, object.Get(), again.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(again);
  EXPECT_NE(again.Get(), info.Get());
  EXPECT_EQ(std::u16string(again->CanView().bstrVal), u"Others");
  EXPECT_EQ(std::u16string(again->CanEdit().bstrVal), u"Writers");

  // A right of another type is refused and not kept.
  ASSERT_EQ(cls->EngineItem()->SetAttribute(BStr(u"_CAN_CREATE"), 1, 0, nullptr, VariantValue(LONG{1}).Get()), S_OK);
  KsForgetRoleBasedClassInfo(kClassId);
  EXPECT_EQ(KsGetRoleBasedClassInfo(error_, &section_, object.Get(), again.ReleaseAndGetAddressOf()), E_UNEXPECTED);
  EXPECT_FALSE(again);
  KsClearRoleBasedClassCache();
  // The write above is remembered until the section's transaction ends; this section's never does by itself.
  KsEndClassFactsTransaction(&section_, nullptr);
}

TEST_F(PersistentObjectTest, ChangedDocumentsReachTheSectionWhenTheirObjectGoes) {
  {
    ComPtr<CKSObject> folder = Created(80, rootPath_);
    ASSERT_TRUE(folder);
    VARIANT yes;
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    ASSERT_EQ(folder->EngineItem()->SetAttribute(BStr(kKsIsFolderPath), 1, 0, nullptr, yes), S_OK);
    ASSERT_EQ(folder->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"f").Get()), S_OK);
    ComPtr<CKSObject> plain = Created(81, rootPath_);
    ASSERT_EQ(plain->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"p").Get()), S_OK);
    ComPtr<CKSObject> document = Created(82, subPath_, 0x10);
    ASSERT_EQ(document->SetAttribute(1, 0, BStr(u"Doc.Title"), VariantValue(u"d").Get()), S_OK);
  }
  // Only the versioned document is due for the content index: folders are not, unversioned objects not either.
  ASSERT_EQ(section_.changed.size(), 1u);
  EXPECT_EQ(section_.changed[0], IdOf(82));
}

TEST_F(PersistentObjectTest, LastLinkRemovalAsksTheClassOnlyWhenItMustAnswer) {
  const GUID documentLink = kKsDocumentContainmentLink;
  {
    // The class, with a right of the wrong type (every question that reaches it fails), and an older object,
    // committed before the transaction of the test.
    ComPtr<IKSItem> classItem;
    ASSERT_EQ(section_.items->CreateItem(kClassId, GUID{}, classItem.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(classItem->SetAttribute(BStr(u"_CAN_DELETE"), 1, 0, nullptr, VariantValue(LONG{2}).Get()), S_OK);
    ASSERT_TRUE(Created(91, rootPath_));
  }
  ASSERT_EQ(transaction_->Commit(), S_OK);
  BeginTransaction();
  ComPtr<CKSObject> fresh = Created(90, rootPath_);
  ASSERT_TRUE(fresh);
  // The section's current moment is the moment this transaction gives new versions.
  GUID level = kRootId, version{};
  DATE created = 0, seen = 0;
  ASSERT_EQ(fresh->EngineItem()->FindChildInContext(kKsVersionLink, 0, 1, 1, &level, &version, &created, &seen), S_OK);
  section_.moment = created;

  struct Case {
    const char* what;
    uint32_t object;
    bool checkHybrid;
    LONG isHybrid;  // 0: unset
    HRESULT expected;
  };
  const Case cases[] = {
      {"no hybrid check", 91, false, 0, S_OK},
      {"a hybrid version may always lose the link", 91, true, 2, S_OK},
      {"made in this transaction", 90, true, 0, S_OK},
      {"otherwise the class is asked", 91, true, 1, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.isHybrid) {
      ComPtr<IKSItem> item = Item(IdOf(c.object));
      ASSERT_EQ(item->SetAttribute(BStr(u"KSDocumentPropertySet._ISHYBRID"), 1, 0, nullptr,
                                   VariantValue(c.isHybrid).Get()),
                S_OK);
    }
    EXPECT_EQ(fresh->CheckLastLinkRemoval(documentLink, GUID{}, IdOf(c.object), c.checkHybrid), c.expected);
  }
  // With the right in order, a class without an enclosure link kind asks nothing more.
  ComPtr<IKSItem> classItem = Item(kClassId);
  ASSERT_EQ(classItem->SetAttribute(BStr(u"_CAN_DELETE"), 1, 0, nullptr, VariantValue(u"Removers").Get()), S_OK);
  EXPECT_EQ(fresh->CheckLastLinkRemoval(documentLink, GUID{}, IdOf(91), true), S_OK);
}

TEST_F(PersistentObjectTest, DescriptorsNeedTheSectionsSecurityPart) {
  ComPtr<CKSObject> unbound;
  unbound.Attach(new CKSObject(nullptr, 0, nullptr));
  VariantValue descriptor;
  EXPECT_EQ(unbound->GetObjectDescriptor(&descriptor), KSOM_E_OBJECTNOTLOADED);
  ComPtr<CKSObject> object = Created(95, rootPath_);
  ASSERT_TRUE(object);
  LONG mask = 0;
  ASSERT_EQ(object->GetObjectAccessMask(&mask), S_OK);
  EXPECT_EQ(mask, 0x5E000);
  // Without a security part nothing can be stored or judged: refused, never a made-up answer.
  EXPECT_EQ(object->GetObjectDescriptor(&descriptor), E_UNEXPECTED);
  EXPECT_EQ(object->PutObjectDescriptor(descriptor.Ptr()), E_UNEXPECTED);
  EXPECT_EQ(object->GetAccessMask(kRootId, &mask), E_UNEXPECTED);
  EXPECT_EQ(object->GetAccessMask(BStr(u"{00000001-0B1E-4C7A-9011-223344556677}").Get(), &mask), E_UNEXPECTED);
  EXPECT_EQ(object->GetObjectAccessMaskByID(IdOf(95), &mask), E_UNEXPECTED);
  EXPECT_EQ(object->GetObjectDescriptor(nullptr), E_INVALIDARG);
}

TEST_F(PersistentObjectTest, CountersAreKeptForTheObjectAndSinkHostAnswersWithoutRecords) {
  ComPtr<CKSObject> object = Created(96, rootPath_);
  ASSERT_TRUE(object);
  ULONG next = 0;
  ASSERT_EQ(object->SetCounterValue(BStr(u"Copies"), 41), S_OK);
  ASSERT_EQ(object->NextCounterValue(BStr(u"Copies"), &next), S_OK);
  EXPECT_EQ(next, 42u);
  LONG current = 0;
  ASSERT_EQ(object->GetCounterValue(BStr(u"Copies"), &current), S_OK);
  EXPECT_EQ(current, 42);
  EXPECT_EQ((section_.counters[{ObjectSection::Text(IdOf(96)), u"Copies"}]), 42u);

  IKSEventSinkHost* host = object.Get();
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(host->DetachSink(-1), S_OK);
  EXPECT_EQ(host->DetachSink(0), E_UNEXPECTED);
  EXPECT_EQ(host->BeforeAdd(0, nullptr, &allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_TRUE);
  EXPECT_EQ(host->AfterAdd(-2, nullptr, 0), S_OK);
  EXPECT_EQ(host->AfterRemove(3, nullptr), E_NOTIMPL);
}

TEST_F(PersistentObjectTest, DocumentTypeNameFoundThroughTheClass) {
  const GUID documentTypeLink = kKsDocumentClassLink;
  ComPtr<CKSObject> object = Created(97, rootPath_);
  ASSERT_TRUE(object);
  BStr name;
  // Nothing stored yet: no name, and no error.
  EXPECT_EQ(KsGetClassInternalName(error_, object.Get(), false, &name), S_FALSE);
  EXPECT_EQ(KsGetClassLinkedName(error_, object.Get(), &name), S_FALSE);
  EXPECT_EQ(KsGetClassInternalName(error_, object.Get(), false, nullptr), E_POINTER);

  // The document type is the class's parent over the document-type link.
  ComPtr<IKSItem> classItem, documentType;
  ASSERT_EQ(section_.items->CreateItem(kClassId, GUID{}, classItem.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(section_.items->CreateItem(IdOf(98), GUID{}, documentType.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(documentType->SetAttribute(BStr(kKsInternalNamePath), 1, 0, nullptr, VariantValue(u"Invoice").Get()),
            S_OK);
  ASSERT_EQ(documentType->AddLink(nullptr, kClassId, documentTypeLink, 0, 0, nullptr, 0), S_OK);
  ASSERT_EQ(KsGetClassInternalName(error_, object.Get(), false, &name), S_OK) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(name.View(), u"Invoice");
  ASSERT_EQ(object->GetDocumentTypeName(nullptr, false, &name), S_OK);
  EXPECT_EQ(name.View(), u"Invoice");
}

TEST_F(PersistentObjectTest, LockedDocumentsKeepTheirGuardedNames) {
  ComPtr<CKSObject> document = Created(110, rootPath_);
  ASSERT_TRUE(document);
  VARIANT no;
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  ASSERT_EQ(document->EngineItem()->SetAttribute(BStr(kKsIsFolderPath), 1, 0, nullptr, no), S_OK);
  ASSERT_EQ(document->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._DOCLOCKID"), VariantValue(u"theirs").Get()),
            S_OK);
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {kKsDisplayNamePath, KSOM_E_BFA_OBJECT_LOCKED},
      {u"ksdocumentworkflowpropertyset._todoperson", KSOM_E_BFA_OBJECT_LOCKED},
      {u"KSDOCUMENTWORKFLOWPROPERTYSET._STATUS", KSOM_E_BFA_OBJECT_LOCKED},
      {u"Doc.Title", S_OK},  // not guarded by the lock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(document->SetAttribute(1, 0, BStr(c.name), VariantValue(u"x").Get()), c.expected);
  }
  // The section that holds the lock may.
  section_.session = u"THEIRS";
  EXPECT_EQ(document->SetAttribute(1, 0, BStr(kKsDisplayNamePath), VariantValue(u"x").Get()), S_OK);
}

TEST_F(PersistentObjectTest, ReleasingADocumentLockIsJudgedByTheLastContextsOwner) {
  // The root context object, and user contexts of alice (the caller), bob and the shared one.
  ComPtr<CKSObject> root;
  root.Attach(new CKSObject(nullptr, 0, nullptr));
  ASSERT_EQ(root->Create(&rootPath_, nullptr, 0, &section_, kClassId, kRootId, kVersionClass, kRootId), S_OK);
  VARIANT yes;
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  std::vector<ComPtr<CKSObject>> users;
  const char16_t* owners[] = {u"ALICE", u"bob", u"*"};
  for (uint32_t i = 0; i < 3; ++i) {
    users.push_back(Created(120 + i, rootPath_));
    ASSERT_TRUE(users.back());
    ASSERT_EQ(users.back()->SetAttribute(1, 0, BStr(u"_USER_CONTEXT"), yes), S_OK);
    ASSERT_EQ(users.back()->PutInternalName(BStr(owners[i])), S_OK);
  }
  struct Case {
    const char* what;
    GUID lastContext;
    HRESULT expected;
  };
  const Case cases[] = {
      {"changed outside any user context", kRootId, S_OK},
      {"changed in the caller's own user context", IdOf(120), S_OK},
      // Another user's or the shared context: the unlock privilege is asked in the root context, whose lookup
      // is not part of this library yet, so the lock stays.
      {"changed in another user's context", IdOf(121), KSOM_E_CANNOTSETATTRIBUTE},
      {"changed in the shared user context", IdOf(122), KSOM_E_CANNOTSETATTRIBUTE},
  };
  uint32_t n = 130;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSObject> document = Created(n++, rootPath_);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._DOCLOCKID"), VariantValue(u"mine").Get()),
              S_OK);
    GUID last = c.lastContext;
    ASSERT_EQ(KsLastContextId(error_, false, document->EngineItem(), nullptr, 0, &last), S_OK);
    EXPECT_EQ(document->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._DOCLOCKID"), VariantValue(u"").Get()),
              c.expected);
    // A new lock is no release: never judged.
    EXPECT_EQ(document->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._DOCLOCKID"), VariantValue(u"mine").Get()),
              S_OK);
  }
}

TEST_F(PersistentObjectTest, CollectionCachingFollowsTheCallerAndTheRegistry) {
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  struct Case {
    const char* what;
    int registry;  // -1: no value
    LONG permitted;
    bool caches;
  };
  const Case cases[] = {
      {"no value: on", -1, 1, true},
      {"nonzero: on", 7, 1, true},
      {"zero: off", 0, 1, false},
      {"the caller does not permit it", -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, oml.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, u"CacheCollections");
      RegCloseKey(key);
    }
    if (c.registry >= 0) KsTestWriteDword(HKEY_LOCAL_MACHINE, oml, u"CacheCollections", static_cast<DWORD>(c.registry));
    KsForgetCacheCollections();
    ComPtr<CKSObject> object;
    object.Attach(new CKSObject(nullptr, c.permitted, nullptr));
    EXPECT_EQ(object->CachesCollections(), c.caches);
  }
}

TEST_F(PersistentObjectTest, StateFlagsOfVersionedObjectsFollowTheirLastContext) {
  struct Case {
    const char* what;
    bool madeInSub;        // made in the sub-context only, else at the root and marked versioned afterwards
    GUID lastContext;      // written after binding
    LONG expectedBits;     // of 0x01 | 0x40 | 0x80
  };
  const Case cases[] = {
      {"last changed in the innermost level", true, kSubId, 0x40},
      {"last changed one level up", false, kRootId, 0},
      {"last changed in a context off the path", false, IdOf(777), 0x01},
  };
  uint32_t n = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CKSObject> made = c.madeInSub ? Created(n, subPath_, 0x10) : Created(n, rootPath_);
    ASSERT_TRUE(made);
    if (!c.madeInSub) {
      ASSERT_EQ(made->EngineItem()->SetState(0x10), S_OK);
    }
    GUID last = c.lastContext;
    ASSERT_EQ(KsLastContextId(error_, false, made->EngineItem(), nullptr, 0, &last), S_OK);
    ComPtr<CKSObject> opened;
    ASSERT_EQ(Open(n++, subPath_, opened), S_OK) << WideToUtf8(KsTestThreadErrorText());
    LONG flags = 0;
    ASSERT_EQ(opened->GetStateFlags(&flags), S_OK);
    EXPECT_EQ(flags & 0x10, 0x10);
    EXPECT_EQ(flags & (0x01 | 0x40 | 0x80), c.expectedBits);
  }
}

}  // namespace
