// What the tests of the schema wrappers (classes, property definitions, property sets) stand on: the real
// engine's attribute catalogue of a data store under a temporary state root, and a small in-memory model of the
// persistent objects and the section around it (objects with names, attributes and links by link class).
#pragma once

#include "CKSRBSDefinition.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"
#include "fakes/LinkEnumFake.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSchema_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The real engine: a registered data store with its database, one open present-time transaction and its compound
// item service (the attribute catalogue lives there).
class SchemaEngine {
 public:
  SchemaEngine() {
    KsTestAttach();
    KsReadProductRoot();
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    KsTestLoadEngine(engine_);
    if (!engine_) return;
    RegisterDataStore();
    library_.Attach(new CLibrary());
    OpenItems();
  }
  ~SchemaEngine() {
    items_ = nullptr;
    transaction_ = nullptr;
    server_ = nullptr;
    library_ = nullptr;
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }
  CLibrary* Library() const { return library_.Get(); }
  IKSCompoundItemService* Items() const { return items_.Get(); }

  // The catalogue's VARTYPE of fullName; VT_ILLEGAL when it is not listed.
  VARTYPE CatalogueType(const std::u16string& fullName) {
    SAFEARRAY* names = nullptr;
    SAFEARRAY* types = nullptr;
    VARTYPE found = VT_ILLEGAL;
    if (FAILED(items_->ListAttributes(&names, &types))) return found;
    LONG upper = -1;
    SafeArrayGetUBound(names, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      BSTR name = nullptr;
      USHORT vt = 0;
      SafeArrayGetElement(names, &i, &name);
      SafeArrayGetElement(types, &i, &vt);
      if (name && fullName == name) found = vt;
      SysFreeString(name);
    }
    SafeArrayDestroy(names);
    SafeArrayDestroy(types);
    return found;
  }

 private:
  static std::u16string StoreKey() { return KsTestDataStoreKey(u"Main"); }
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
  void OpenItems() {
    ComPtr<IKSDataServer> creator = DataServer(FALSE);
    ASSERT_TRUE(creator);
    ASSERT_EQ(S_OK, creator->CreateDatabase(BStr(StoreKey().c_str())));
    creator = nullptr;
    server_ = DataServer(TRUE);
    ASSERT_TRUE(server_);
    ComPtr<IUnknown> begun;
    ASSERT_EQ(S_OK, server_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun));
    ComPtr<IKSServiceProvider> services;
    ComPtr<IUnknown> service;
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction_)));
    ASSERT_EQ(S_OK, begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services)));
    ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, &service));
    ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items_)));
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  ComPtr<CLibrary> library_;
  ComPtr<IKSDataServer> server_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> items_;
};

class SchemaStore;

// A persistent object of the model: names, attributes by path and links by link class. Owned by its store.
class SchemaObject final : public IInternalKSObject2NotImpl, public IKSObjectSecurityNotImpl {
 public:
  SchemaObject(SchemaStore* store, GUID id) : store_(store), id_(id) {}

  std::u16string internalName;
  std::u16string displayName;
  std::map<std::u16string, VARIANT> attributes;  // owned values
  std::map<GUID, std::vector<SchemaObject*>, bool (*)(const GUID&, const GUID&)> children{&Less};
  std::map<GUID, std::vector<SchemaObject*>, bool (*)(const GUID&, const GUID&)> parents{&Less};
  HRESULT setAttributeResult = S_OK;
  HRESULT addRelationResult = S_OK;
  HRESULT removeChildResult = S_OK;
  LONG locked = 0;
  std::vector<std::string> lockCalls;
  VARIANT_BOOL privilegeGranted = VARIANT_TRUE;
  std::u16string askedPrivilege;
  LONG accessMask = 0x5E000;
  std::map<GUID, VARIANT, bool (*)(const GUID&, const GUID&)> descriptors{&Less};
  struct Write {
    LONG own;
    LONG effectivity;
    std::u16string name;
  };
  std::vector<Write> writes;

  ~SchemaObject() {
    for (auto& [name, value] : attributes) VariantClear(&value);
    for (auto& [key, value] : descriptors) VariantClear(&value);
  }
  static bool Less(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof a) < 0; }
  IKSObject* AsObject() { return static_cast<IInternalKSObject2*>(this); }
  const GUID& Id() const { return id_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInternalKSObject2 || iid == IID_IInternalKSObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IKSExtendedObject || iid == IID_IKSObject) {
      *out = static_cast<IInternalKSObject2*>(this);
    } else if (iid == IID_IKSObjectSecurity) {
      *out = static_cast<IKSObjectSecurity*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;  // lives as long as its store: not counted
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT GetID(GUID* id) override { *id = id_; return S_OK; }
  HRESULT GetIDText(BSTR* text) override { *text = SysAllocString(CvGuidToString(id_).c_str()); return S_OK; }
  HRESULT GetSectionInterface(REFIID iid, IKSSection** out) override;
  HRESULT GetInternalName(BSTR* name) override { *name = SysAllocString(internalName.c_str()); return S_OK; }
  HRESULT PutInternalName(BSTR name) override {
    if (SysStringLen(name) == 0) return E_INVALIDARG;
    internalName = name;
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR* name) override { *name = SysAllocString(displayName.c_str()); return S_OK; }
  HRESULT PutDisplayName(BSTR name) override { displayName = name ? name : u""; return S_OK; }
  HRESULT FindPropertyCollection(BSTR, IDispatch** out) override { *out = nullptr; return KSOM_E_OBJECTNOTFOUND; }
  HRESULT GetAttribute(BSTR name, VARIANT* value) override { return GetAttributeEx(0, name, value); }
  HRESULT GetAttributeEx(LONG, BSTR name, VARIANT* value) override {
    VariantInit(value);
    auto it = attributes.find(name);
    if (it == attributes.end()) {
      value->vt = VT_NULL;  // never written
      return S_OK;
    }
    return VariantCopy(value, &it->second);
  }
  HRESULT SetAttribute(LONG own, LONG effectivity, BSTR name, VARIANT value) override {
    if (FAILED(setAttributeResult)) return setAttributeResult;
    writes.push_back({own, effectivity, name});
    VARIANT& stored = attributes[name];
    VariantClear(&stored);
    return VariantCopy(&stored, &value);
  }
  HRESULT FindChildByInternalName(REFGUID role, BSTR name, IKSObject** child) override {
    *child = nullptr;
    for (SchemaObject* candidate : children[role]) {
      if (candidate->internalName == name) {
        *child = candidate->AsObject();
        return S_OK;
      }
    }
    return KSOM_E_OBJECTNOTFOUND;
  }
  HRESULT AddRelation(IKSObject*, IKSObject* child, REFGUID role, SHORT) override;
  HRESULT GetUniqueParent(REFGUID role, IKSObject** parent) override {
    *parent = nullptr;
    auto& list = parents[role];
    if (list.size() != 1) return KSOM_E_CANNOTGETUNIQUEPARENT;
    *parent = list.front()->AsObject();
    return S_OK;
  }
  HRESULT GetUniqueChild(REFGUID role, IKSObject** child) override {
    *child = nullptr;
    auto& list = children[role];
    if (list.size() != 1) return KSOM_E_CANNOTGETUNIQUECHILD;
    *child = list.front()->AsObject();
    return S_OK;
  }
  HRESULT CheckPrivilegeInContext(BSTR privilege, BSTR, IUnknown*, VARIANT, LONG, VARIANT_BOOL* granted) override {
    askedPrivilege = privilege ? privilege : u"";
    *granted = privilegeGranted;
    return S_OK;
  }
  HRESULT EnumParents(REFGUID role, IEnumKSLINK** links) override {
    std::vector<KSLINK> records;
    for (SchemaObject* parent : parents[role]) {
      KSLINK record{};
      record.parentId = parent->Id();
      record.childId = id_;
      record.linkKind = role;
      records.push_back(record);
    }
    *links = KsTestLinks(std::move(records));
    return S_OK;
  }
  HRESULT EnumChildren(REFGUID role, IEnumKSLINK** links) override {
    std::vector<KSLINK> records;
    for (SchemaObject* child : children[role]) {
      KSLINK record{};
      record.parentId = id_;
      record.childId = child->Id();
      record.linkKind = role;
      records.push_back(record);
    }
    *links = KsTestLinks(std::move(records));
    return S_OK;
  }
  HRESULT RemoveChild(IKSObject* child, REFGUID role) override;
  HRESULT IsLocked(LONG* isLocked, LONG, LONG) override { *isLocked = locked; return S_OK; }
  HRESULT Lock(LONG, LONG, LONG) override { locked = 1; lockCalls.push_back("lock"); return S_OK; }
  HRESULT Unlock(LONG, LONG, LONG) override { locked = 0; lockCalls.push_back("unlock"); return S_OK; }
  HRESULT GetParentCount(REFGUID role, LONG* count) override {
    *count = static_cast<LONG>(parents[role].size());
    return S_OK;
  }
  // IKSObjectSecurity
  HRESULT PutSecurityDescriptor(REFGUID key, VARIANT* descriptor) override {
    VARIANT& stored = descriptors[key];
    VariantClear(&stored);
    return VariantCopy(&stored, descriptor);
  }
  HRESULT GetSecurityDescriptor(REFGUID key, VARIANT* descriptor) override {
    auto it = descriptors.find(key);
    if (it == descriptors.end()) return S_OK;
    return VariantCopy(descriptor, &it->second);
  }
  HRESULT GetAccessMask(REFGUID, LONG* mask) override { *mask = accessMask; return S_OK; }

  // A stored value, for checks (VT_EMPTY when never written).
  VARTYPE TypeOf(const std::u16string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? VT_EMPTY : it->second.vt;
  }

 private:
  SchemaStore* store_;
  GUID id_;
};

// The meta store's face the wrappers ask: the classes of the bootstrap kinds.
class SchemaMetaStore final : public IKSMetaStoreNotImpl, public IKSExtendedMetaStore, public IPersistKSObject {
 public:
  SchemaObject* object = nullptr;  // the meta store's persistent object (its "_CAN_CHANGE" right)
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetPersistentObject(IUnknown** out) override {
    *out = object ? static_cast<IInternalKSObject2*>(object) : nullptr;
    return object ? S_OK : E_UNEXPECTED;
  }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }
  static GUID ClassOfKind(LONG kind) {
    GUID id{0x5C4E0000u + static_cast<ULONG>(kind), 0, 0, {0xC1, 0xA5, 0, 0, 0, 0, 0, 0}};
    return id;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IKSRoleBasedSecurityDefinition || iid == IID_IKSExtendedRoleBasedSecurityDefinition) {
      return AskDefinition(iid, out);
    }
    if (iid == IID_IUnknown || iid == IID_IKSMetaStore || iid == IID_IDispatch) {
      *out = static_cast<IKSMetaStore*>(this);
    } else if (iid == IID_IKSExtendedMetaStore) {
      *out = static_cast<IKSExtendedMetaStore*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetBootstrapClassID(LONG kind, GUID* classId) override {
    kinds.push_back(kind);
    *classId = ClassOfKind(kind);
    return S_OK;
  }
  std::vector<LONG> kinds;
  // Lets go of the definition while the objects it is bound to still live.
  void ReleaseDefinition() { definition_.Reset(); }

 private:
  // The meta store is also the vault's role-based security definition: a real one over its object.
  HRESULT AskDefinition(REFIID iid, void** out) {
    if (!definition_) {
      if (!object) return E_NOINTERFACE;
      const GUID metaClass{0x5C4E00FFu, 0, 0, {0xC1, 0xA5, 0, 0, 0, 0, 0, 0}};
      ComPtr<CKSRBSDefinition> made;
      made.Attach(new CKSRBSDefinition(nullptr, metaClass));
      HRESULT hr = made->InitializeObject(nullptr, static_cast<IInternalKSObject2*>(object));
      if (FAILED(hr)) return hr;
      definition_ = std::move(made);
    }
    return definition_->QueryInterface(iid, out);
  }
  ComPtr<CKSRBSDefinition> definition_;
};

// The section of the model: creates objects, hands out the meta store and the real engine's item service, and
// counts aborts.
class SchemaStore final : public IKSInternalSectionNotImpl, public IKSLinkSectionSite {
 public:
  // Makes the typed wrapper of an object for link enumerators; unset: E_NOTIMPL.
  std::function<HRESULT(SchemaObject*, IDispatch**)> typedWrapper;
  HRESULT IdToText(REFGUID id, BSTR* text) override {
    *text = SysAllocString(CvGuidToString(id).c_str());
    return S_OK;
  }
  HRESULT OpenTypedObject(REFGUID id, IDispatch** object) override {
    *object = nullptr;
    ComPtr<IKSObject> opened;
    HRESULT hr = OpenObject(id, &opened);
    if (FAILED(hr)) return hr;
    if (!typedWrapper) return E_NOTIMPL;
    return typedWrapper(static_cast<SchemaObject*>(static_cast<IInternalKSObject2*>(opened.Get())), object);
  }
  // The vault's root object with its root context below it, and the meta store's object.
  explicit SchemaStore(IKSCompoundItemService* items) : items_(items) {
    root = NewObject(u"Vault");
    rootContext = NewObject(u"RootContext");
    const GUID rootContextLink = kKsSubContextLink;
    root->AddRelation(nullptr, rootContext->AsObject(), rootContextLink, 0);
    metaStore.object = NewObject(u"MetaStore");
  }
  ~SchemaStore() { metaStore.ReleaseDefinition(); }
  SchemaObject* root = nullptr;
  SchemaObject* rootContext = nullptr;

  int aborts = 0;
  std::vector<GUID> createdClasses;
  SchemaMetaStore metaStore;

  SchemaObject* NewObject(const std::u16string& name = u"") {
    GUID id{0x0B1EC700u + static_cast<ULONG>(objects_.size()), 0x5C4E, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    objects_.push_back(std::make_unique<SchemaObject>(this, id));
    objects_.back()->internalName = name;
    objects_.back()->displayName = name;
    return objects_.back().get();
  }
  size_t ObjectCount() const { return objects_.size(); }
  IUnknown* AsSection() { return static_cast<IKSInternalSection*>(this); }
  // What the caller may do with the vault: not its administrator, an editor of its configuration's descriptor.
  LONG vaultRights = kKsConfigurationEditor;
  HRESULT GetVaultRights(LONG* rights) override {
    *rights = vaultRights;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSCooperatingSection ||
        iid == IID_IKSExtendedSection || iid == IID_IKSSection) {
      *out = static_cast<IKSInternalSection*>(this);
      return S_OK;
    }
    if (iid == IID_IKSLinkSectionSite) {
      *out = static_cast<IKSLinkSectionSite*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Abort() override { ++aborts; return S_OK; }
  HRESULT get_RootObject(IKSObject** out) override {
    *out = root->AsObject();
    return S_OK;
  }
  HRESULT get_MetaStore(IKSMetaStore** out) override {
    *out = static_cast<IKSMetaStore*>(&metaStore);
    return S_OK;
  }
  HRESULT get_CompoundItemService(IKSCompoundItemService** out) override {
    *out = items_;
    if (items_) items_->AddRef();
    return items_ ? S_OK : KSOM_E_NOCISERVICE;
  }
  HRESULT OpenObject(REFGUID id, IKSObject** out) override {
    *out = nullptr;
    for (auto& object : objects_) {
      if (object->Id() == id) {
        *out = object->AsObject();
        return S_OK;
      }
    }
    return KSOM_E_OBJECTNOTFOUND;
  }
  HRESULT CreateObjectEx(REFGUID classId, LONG, IKSObject** out) override {
    createdClasses.push_back(classId);
    *out = NewObject()->AsObject();
    return S_OK;
  }

 private:
  IKSCompoundItemService* items_;  // not counted: the engine outlives the store
  std::vector<std::unique_ptr<SchemaObject>> objects_;
};

inline HRESULT SchemaObject::GetSectionInterface(REFIID, IKSSection** out) {
  *out = static_cast<IKSInternalSection*>(store_);
  return S_OK;
}

inline HRESULT SchemaObject::AddRelation(IKSObject*, IKSObject* child, REFGUID role, SHORT) {
  if (FAILED(addRelationResult)) return addRelationResult;
  auto* target = static_cast<SchemaObject*>(static_cast<IInternalKSObject2*>(child));
  children[role].push_back(target);
  target->parents[role].push_back(this);
  return S_OK;
}

inline HRESULT SchemaObject::RemoveChild(IKSObject* child, REFGUID role) {
  if (FAILED(removeChildResult)) return removeChildResult;
  auto* target = static_cast<SchemaObject*>(static_cast<IInternalKSObject2*>(child));
  auto& list = children[role];
  auto& back = target->parents[role];
  auto at = std::find(list.begin(), list.end(), target);
  if (at == list.end()) return KSOM_E_OBJECTNOTFOUND;
  list.erase(at);
  back.erase(std::find(back.begin(), back.end(), this));
  return S_OK;
}
