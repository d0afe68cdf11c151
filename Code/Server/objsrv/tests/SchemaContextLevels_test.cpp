// Contexts over the real storage engine on a temporary state root: context items linked below a root context,
// the context path loaded from them, and a value written in a sub-context that its parent context sees only once
// the object was handed over (moved between the two context levels).
#include "CKSContext.h"
#include "CKSError.h"
#include "CKSSimpleContext.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {


GUID IdOf(uint32_t n) { return GUID{n, 0x4242, 0x4343, {1, 2, 3, 4, 5, 6, 7, 8}}; }

std::u16string Braced(const GUID& id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

// The caller's section as the context path asks it: the caller's account.
class UserSection final : public IKSInternalSectionNotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSInternalSection) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_User(BSTR* name) override { *name = SysAllocString(u"alice"); return S_OK; }
};

UserSection theSection;

// A persistent object over one engine item, as far as context paths and moves use it: its ID, its internal
// name and attributes (context-free), its unique parent over a link class and its own item.
class ItemObject final : public IInternalKSObject2NotImpl {
 public:
  ItemObject(IKSCompoundItemService* items, IKSItem* item) : items_(items), item_(item) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSObject || iid == IID_IKSExtendedObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IInternalKSObject || iid == IID_IInternalKSObject2) {
      *out = static_cast<IInternalKSObject2*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetID(GUID* id) override { return item_->GetID(id); }
  HRESULT GetInternalName(BSTR* name) override {
    VariantValue value;
    HRESULT hr = item_->GetAttribute(BStr(u"CommonPropertySet._INTERNALNAME"), 0, nullptr, value.Ptr());
    if (FAILED(hr)) return hr;
    *name = value.Type() == VT_BSTR ? SysAllocString(value.Get().bstrVal) : nullptr;
    return S_OK;
  }
  HRESULT GetAttribute(BSTR name, VARIANT* value) override { return item_->GetAttribute(name, 0, nullptr, value); }
  HRESULT GetUniqueParent(REFGUID role, IKSObject** parent) override {
    *parent = nullptr;
    GUID kind = role;
    ComPtr<IEnumKSLINK> links;
    HRESULT hr = item_->EnumParents(&kind, 1, 1, 0, nullptr, &links);
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr) || links->Next(1, &record, &fetched) != S_OK) return KSOM_E_CANNOTGETUNIQUEPARENT;
    ComPtr<IKSItem> item;
    hr = items_->OpenItem(record.parentId, &item);
    if (FAILED(hr)) return hr;
    *parent = static_cast<IInternalKSObject2*>(new ItemObject(items_, item.Get()));
    return S_OK;
  }
  HRESULT GetOwnItem(IKSItem** item) override { return item_.CopyTo(item); }
  HRESULT GetSectionInterface(REFIID, IKSSection** out) override {
    *out = &theSection;
    return S_OK;
  }

 private:
  IKSCompoundItemService* items_;  // not counted: the test's transaction outlives the object
  ComPtr<IKSItem> item_;
  ULONG refs_ = 1;
};

class ContextLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    RegisterDataStore();
    library_ = new CLibrary();
    ComPtr<IKSDataServer> creator = DataServer(FALSE);
    ASSERT_TRUE(creator);
    ASSERT_EQ(S_OK, creator->CreateDatabase(BStr(StoreKey()).Get()));
    server_ = DataServer(TRUE);
    ASSERT_TRUE(server_);
    Begin();
  }
  void TearDown() override {
    items_ = nullptr;
    transaction_ = nullptr;
    server_ = nullptr;
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }
  std::u16string StoreKey() { return KsTestDataStoreKey(u"Main"); }
  void RegisterDataStore() {
    KsTestRegisterEngineDataStore(Utf8ToWide(root_.path()), u"Main");
    KsTestWriteString(HKEY_LOCAL_MACHINE, StoreKey(), u"DefaultSection", u"Main");
  }
  ComPtr<IKSDataServer> DataServer(BOOL open) {
    BSTR given = SysAllocString(u"Main");
    ComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, library_->CreateDataServer(library_->Error(), &given, open, &made));
    SysFreeString(given);
    ComPtr<IKSDataServer> server;
    if (made) made->QueryInterface(IID_IKSDataServer, reinterpret_cast<void**>(&server));
    return server;
  }
  void Begin() {
    ComPtr<IUnknown> begun;
    ASSERT_EQ(S_OK, server_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction_)));
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services)));
    ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, &service));
    ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items_)));
  }
  void Commit() {
    items_ = nullptr;
    ASSERT_EQ(S_OK, transaction_->Commit());
    transaction_ = nullptr;
    Begin();
  }

  // A context item named name below parent (none for the root context) over link.
  ComPtr<IKSItem> MakeContext(uint32_t n, const char16_t* name, IKSItem* parent, const GUID& link) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, items_->CreateItem(IdOf(n), KsContextMetaClassId, &item));
    EXPECT_EQ(S_OK, item->SetAttribute(BStr(u"CommonPropertySet._INTERNALNAME"), 0, 0, nullptr, VariantValue(name).Get()));
    if (parent) {
      EXPECT_EQ(S_OK, parent->AddLink(nullptr, IdOf(n), link, 0, 0, nullptr, 7));
    }
    return item;
  }
  ComPtr<IUnknown> ObjectOf(IKSItem* item) {
    ComPtr<IUnknown> object;
    object.Attach(static_cast<IInternalKSObject2*>(new ItemObject(items_.Get(), item)));
    return object;
  }
  VariantValue Read(IKSItem* item, const CKSSimpleContext& path, LONG levels) {
    VariantValue value;
    EXPECT_EQ(S_OK, item->GetAttribute(BStr(u"Doc._TITLE"), levels, const_cast<GUID*>(path.GetLevelIds()), value.Ptr()));
    return value;
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  ComPtr<IKSDataServer> server_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> items_;
  CKSError error_;
};

TEST_F(ContextLevels, PathsLoadFromContextItems) {
  ComPtr<IKSItem> rootContext = MakeContext(1, u"Root", nullptr, kKsSubContextLink);
  ComPtr<IKSItem> previous = rootContext;
  for (uint32_t n = 2; n <= 24; ++n) previous = MakeContext(n, u"Level", previous.Get(), kKsSubContextLink);
  ComPtr<IKSItem> user = MakeContext(99, u"alice", rootContext.Get(), kKsUserContextLink);
  ASSERT_EQ(S_OK, user->SetAttribute(BStr(u"_USER_CONTEXT"), 0, 0, nullptr, VariantValue(true).Get()));
  Commit();

  struct Case {
    const char* what;
    uint32_t start;
    LONG levels;
    LONG lastValue;
  } cases[] = {{"root alone", 1, 1, 0}, {"three levels", 3, 3, 0}, {"twenty-four levels", 24, 24, 0},
               {"user context", 99, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSItem> start;
    ASSERT_EQ(S_OK, items_->OpenItem(IdOf(c.start), &start));
    CKSSimpleContext path;
    ASSERT_EQ(S_OK, path.Load(error_, ObjectOf(start.Get()).Get(), IdOf(1))) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(path.GetLevelCount(), c.levels);
    EXPECT_EQ(path.GetLevelIds()[0], IdOf(1));
    EXPECT_EQ(path.GetLevelIds()[c.levels - 1], IdOf(c.start));
    EXPECT_EQ(path.GetLevelValue(c.levels - 1), c.lastValue);
    EXPECT_EQ(path.OwnUserContext(), c.lastValue);  // the user context is the caller's
    EXPECT_EQ(path.GetLevelFlags(c.levels - 1), 3);
    BStr text;
    ASSERT_EQ(S_OK, path.GetPath(&text));
    EXPECT_EQ(text.Length(), c.levels == 1 ? 1u : 33u * static_cast<UINT>(c.levels - 1));
  }
  // A context of another tree (its chain ends at another top) is refused.
  ComPtr<IKSItem> stray = MakeContext(200, u"Stray", nullptr, kKsSubContextLink);
  ComPtr<IKSItem> below = MakeContext(201, u"Below", stray.Get(), kKsSubContextLink);
  CKSSimpleContext path;
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, path.Load(error_, ObjectOf(below.Get()).Get(), IdOf(1)));
}

// What a section in a sub-context writes stays at the sub-context's level: the parent context does not see it
// until the object is handed over to the parent's level.
TEST_F(ContextLevels, ASubContextsValuesReachTheParentWhenHandedOver) {
  ComPtr<IKSItem> rootContext = MakeContext(1, u"Root", nullptr, kKsSubContextLink);
  ComPtr<IKSItem> sub = MakeContext(2, u"Draft", rootContext.Get(), kKsSubContextLink);
  ComPtr<IKSItem> document;
  ASSERT_EQ(S_OK, items_->CreateItem(IdOf(50), GUID_NULL, &document));
  Commit();
  ASSERT_EQ(S_OK, items_->OpenItem(IdOf(1), &rootContext));
  ASSERT_EQ(S_OK, items_->OpenItem(IdOf(2), &sub));

  CKSSimpleContext parentPath, subPath;
  ASSERT_EQ(S_OK, parentPath.Load(error_, ObjectOf(rootContext.Get()).Get(), IdOf(1)));
  ASSERT_EQ(S_OK, subPath.Load(error_, ObjectOf(sub.Get()).Get(), IdOf(1)));
  ASSERT_EQ(S_OK, items_->OpenItem(IdOf(50), &document));
  ASSERT_EQ(S_OK, document->SetAttribute(BStr(u"Doc._TITLE"), 1, subPath.GetLevelCount(),
                                         const_cast<GUID*>(subPath.GetLevelIds()), VariantValue(u"draft").Get()));
  Commit();

  ASSERT_EQ(S_OK, items_->OpenItem(IdOf(50), &document));
  EXPECT_EQ(Read(document.Get(), subPath, 2).Type(), VT_BSTR);
  EXPECT_EQ(Read(document.Get(), parentPath, 1).Type(), VT_NULL);

  // Hand the object over: its data moves from the sub-context's level to the parent's.
  class NoSection final : public IKSInternalSectionNotImpl {
   public:
    HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } section;  // the document has no hybrid parts to open
  ASSERT_EQ(S_OK, KsMoveObjectToContext(error_, &section, ObjectOf(document.Get()).Get(), IdOf(2), IdOf(1), 0))
      << WideToUtf8(KsTestThreadErrorText());
  Commit();

  ASSERT_EQ(S_OK, items_->OpenItem(IdOf(50), &document));
  VariantValue seen = Read(document.Get(), parentPath, 1);
  ASSERT_EQ(seen.Type(), VT_BSTR);
  EXPECT_EQ(std::u16string(seen.Get().bstrVal), u"draft");
  EXPECT_EQ(Read(document.Get(), subPath, 2).Type(), VT_BSTR);
  VariantValue last;
  ASSERT_EQ(S_OK, document->GetAttribute(BStr(u"__LAST_CONTEXT"), 0, nullptr, last.Ptr()));
  EXPECT_EQ(std::u16string(last.Get().bstrVal), Braced(IdOf(1)));
}

}  // namespace
