// Small stand-ins for the engine's item and item service, contexts, data stores and the schema objects (meta
// store, classes, property sets and definitions), as the object-model routines call them. All live on the test's
// stack: their reference counts are kept for checks but never delete them.
#pragma once

#include "LinkEnumFake.h"
#include "ObjectsFakes.h"

#include <objsrv/KsomDataStore_NotImpl.h>
#include <objsrv/KsomRoleSecurity.h>

#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#define FAKE_COUNTED                                      \
  LONG refs = 1;                                          \
  ULONG AddRef() override { return ++refs; }              \
  ULONG Release() override { return --refs; }

#define FAKE_DISPATCH                                                                                 \
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                                      \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                         \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }        \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {     \
    return E_NOTIMPL;                                                                                 \
  }

// IPersistKSObject handing out persistent (not counted here; counted for the caller).
#define FAKE_PERSIST                                                                   \
  IUnknown* persistent = nullptr;                                                      \
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }         \
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }                             \
  HRESULT GetPersistentObject(IUnknown** out) override {                               \
    *out = persistent;                                                                 \
    if (!persistent) return E_FAIL;                                                    \
    persistent->AddRef();                                                              \
    return S_OK;                                                                       \
  }

inline BSTR FakeText(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// The shared link enumerator, with the count each Next handed out recorded (when batches is given).
// Heap-allocated; deleted at its last release.
class FakeLinkEnum final : public IEnumKSLINK {
 public:
  explicit FakeLinkEnum(std::vector<KSLINK> records) : inner_(KsTestLinks(std::move(records))) {}
  LONG refs = 1;
  std::vector<ULONG>* batches = nullptr;  // the count fetched by each call, when given
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IEnumKSLINK) return E_NOINTERFACE;
    *out = static_cast<IEnumKSLINK*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Next(ULONG count, KSLINK* out, ULONG* fetched) override {
    const HRESULT hr = inner_->Next(count, out, fetched);
    if (batches) batches->push_back(*fetched);
    return hr;
  }
  HRESULT Skip(ULONG count) override { return inner_->Skip(count); }
  HRESULT Reset() override { return inner_->Reset(); }
  HRESULT Clone(IEnumKSLINK** clone) override { return inner_->Clone(clone); }

 private:
  ~FakeLinkEnum() = default;
  ComPtr<IEnumKSLINK> inner_;
};

// An engine item with context-free attributes by name (missing reads fail with E_FAIL) and parent links.
class FakeItem final : public IKSItem {
 public:
  FAKE_COUNTED
  GUID id{};
  std::map<std::u16string, FakeValue> attributes;
  std::vector<std::u16string> writes;
  std::vector<GUID> parents;       // parent IDs of the links EnumParents hands out
  GUID enumeratedKind{};
  std::vector<ULONG> batches;
  HRESULT RevertToDate(DATE) override { return E_NOTIMPL; }
  HRESULT HistoryVersion(IKSItem**) override { return E_NOTIMPL; }
  HRESULT HistoryStillNeeded(LONG*) override { return E_NOTIMPL; }
  HRESULT SetClassID(REFGUID) override { return E_NOTIMPL; }
  HRESULT FindVersionByValue(GUID*, REFGUID, BSTR, VARIANT, LONG, GUID*, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT FindChildValuesByPrefix(GUID*, BSTR, BSTR, LONG, GUID*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttribute(BSTR name, LONG, GUID*, VARIANT* value) override {
    auto it = attributes.find(name);
    if (it == attributes.end()) return E_FAIL;
    return VariantCopy(value, &it->second.v);
  }
  HRESULT SetAttribute(BSTR name, LONG, LONG, GUID*, VARIANT value) override {
    writes.emplace_back(name);
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
      // As the engine: VT_NULL deletes, and deleting what is not set fails.
      return attributes.erase(name) ? S_OK : KSCI_E_NOATTRIBUTE;
    }
    FakeValue stored;
    VariantCopy(&stored.v, &value);
    attributes[name] = stored;
    return S_OK;
  }
  HRESULT EnumParents(GUID* role, LONG, LONG, LONG, GUID*, IEnumKSLINK** out) override {
    enumeratedKind = role ? *role : GUID{};
    std::vector<KSLINK> records;
    for (const GUID& parent : parents) {
      KSLINK link{};
      link.parentId = parent;
      link.childId = id;
      records.push_back(link);
    }
    auto* links = new FakeLinkEnum(std::move(records));
    links->batches = &batches;
    *out = links;
    return S_OK;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSItem) return E_NOINTERFACE;
    *out = static_cast<IKSItem*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetID(GUID* out) override { *out = id; return S_OK; }
  HRESULT GetClassID(GUID*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetFromObjectId(REFGUID) override { return E_NOTIMPL; }
  HRESULT GetState(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetState(USHORT) override { return E_NOTIMPL; }
  HRESULT SetItemMode(LONG) override { return E_NOTIMPL; }
  HRESULT GetItemMode(LONG*) override { return E_NOTIMPL; }
  HRESULT Lock(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT Unlock(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT IsLocked(LONG*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetAttributeOf(REFGUID, BSTR, LONG, LONG, GUID*, VARIANT) override { return E_NOTIMPL; }
  HRESULT EnumAttributes(LONG, GUID*, DATE, IEnumKSAttribute**) override { return E_NOTIMPL; }
  HRESULT EnumChangedSince(DATE, LONG, GUID*, IEnumKSAttribute**) override { return E_NOTIMPL; }
  HRESULT WriteMoment(BSTR, LONG, GUID*, DATE*) override { return E_NOTIMPL; }
  HRESULT AddLink(GUID*, REFGUID, REFGUID, ULONG, LONG, GUID*, LONG) override { return E_NOTIMPL; }
  HRESULT AddLinkRecords(IEnumKSLINK*) override { return E_NOTIMPL; }
  HRESULT DeleteLink(REFGUID, GUID*, REFGUID, LONG, LONG, GUID*, LONG) override { return E_NOTIMPL; }
  HRESULT UpdateLinkWord(REFGUID, GUID*, REFGUID, ULONG, LONG, GUID*) override { return E_NOTIMPL; }
  HRESULT CanRemoveLink(GUID*, REFGUID, REFGUID, LONG, LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT CountParentLinks(GUID*, LONG, LONG, LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT CountChildLinks(GUID*, LONG, LONG, LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT HasLink(GUID*, REFGUID, REFGUID, LONG, LONG, LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT FindChildInContext(REFGUID, LONG, LONG, LONG, GUID*, GUID*, DATE*, DATE*) override { return E_NOTIMPL; }
  HRESULT FindParentInContext(REFGUID, LONG, LONG, LONG, GUID*, GUID*, DATE*, DATE*) override { return E_NOTIMPL; }
  HRESULT UniqueParent(GUID*, LONG, LONG, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT UniqueChild(GUID*, LONG, LONG, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT UniqueParentLink(GUID*, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT UniqueChildLink(GUID*, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT LinkParent(REFGUID, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT LinkChild(REFGUID, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT IsLinkObject(REFGUID, LONG*) override { return E_NOTIMPL; }
  HRESULT FindChildByValue(GUID*, BSTR, VARIANT, LONG, LONG, GUID*, GUID*) override { return E_NOTIMPL; }
  HRESULT FindByClassValue(REFGUID, BSTR, VARIANT, GUID*) override { return E_NOTIMPL; }
  HRESULT CountChildrenByValue(GUID*, BSTR, VARIANT, LONG, GUID*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT EnumChildren(GUID*, LONG, LONG, LONG, GUID*, IEnumKSLINK**) override { return E_NOTIMPL; }
  HRESULT GetQuery(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Presence(REFGUID, LONG, LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetRevisionState(LONG, GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT Submit(LONG, LONG, GUID*, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT Revoke(LONG, LONG, GUID*, LONG, DATE, GUID*) override { return E_NOTIMPL; }
  HRESULT RevisionStartUpdate(REFGUID, DATE) override { return E_NOTIMPL; }
  HRESULT KeepLevel(LONG, GUID*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT DropLevel(LONG, GUID*, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT MoveToContext(REFGUID, REFGUID, LONG) override { return E_NOTIMPL; }
  HRESULT AddVersionRelation(REFGUID) override { return E_NOTIMPL; }
  HRESULT ItemAction(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT RewriteLink(KSLINK*) override { return E_NOTIMPL; }
  HRESULT ItemAction2(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT AfterCopy() override { return E_NOTIMPL; }
  HRESULT OpenForChange() override { return E_NOTIMPL; }
  HRESULT CloseForChange() override { return E_NOTIMPL; }
  HRESULT NeedsOpen(LONG*) override { return E_NOTIMPL; }
  HRESULT NeedsOwnTransaction(LONG*) override { return E_NOTIMPL; }
};

// The engine's item service over a few items by ID.
class FakeItemService final : public IKSCompoundItemService {
 public:
  FAKE_COUNTED
  std::vector<std::pair<GUID, IKSItem*>> items;  // not counted
  HRESULT RegisterSet(IUnknown*, DATE, LONG, GUID*) override { return E_NOTIMPL; }
  HRESULT HistoryItems(REFGUID, DATE, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetMode(LONG) override { return E_NOTIMPL; }
  HRESULT PurgeOlderThan(DATE, LONG, GUID*) override { return E_NOTIMPL; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSCompoundItemService) return E_NOINTERFACE;
    *out = static_cast<IKSCompoundItemService*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT OpenItem(REFGUID id, IKSItem** out) override {
    *out = nullptr;
    for (auto& [key, item] : items) {
      if (key == id) return FakeHand(item, out);
    }
    return KSCI_E_NOOBJECT;
  }
  HRESULT CreateItem(REFGUID, REFGUID, IKSItem**) override { return E_NOTIMPL; }
  HRESULT GetSchemaItem(IKSItem**) override { return E_NOTIMPL; }
  HRESULT SetItemOption(REFGUID, LONG) override { return E_NOTIMPL; }
  HRESULT DeclareProperty(BSTR, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT Flush(LONG) override { return E_NOTIMPL; }
  HRESULT PreloadCache(LONG, PVOID) override { return E_NOTIMPL; }
  HRESULT BeginWork() override { return E_NOTIMPL; }
  HRESULT EndWork() override { return E_NOTIMPL; }
  HRESULT AbortWork() override { return E_NOTIMPL; }
  HRESULT NoOperation() override { return E_NOTIMPL; }
  HRESULT Switch(LONG) override { return E_NOTIMPL; }
  HRESULT CompressDatabase(IUnknown*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateQuery(LONG, LONG, LONG, LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT CreateItemSet(LONG, GUID*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT ImportSet(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT MakeUniqueItemName(REFGUID, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT RegisterAttribute(BSTR, USHORT, BYTE) override { return E_NOTIMPL; }
  HRESULT ListAttributes(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT SetReadFilter(BSTR, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT SetIdentification(BSTR) override { return E_NOTIMPL; }
  HRESULT GetDBDriverVersionInfo(BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetCounter(GUID*, BSTR, ULONG*) override { return E_NOTIMPL; }
  HRESULT NextCounter(GUID*, BSTR, ULONG*) override { return E_NOTIMPL; }
  HRESULT NextUniqueCounter(GUID*, BSTR, ULONG*) override { return E_NOTIMPL; }
  HRESULT ResetCounter(GUID*, BSTR, ULONG) override { return E_NOTIMPL; }
  HRESULT CompleteSet(IUnknown*) override { return E_NOTIMPL; }
  HRESULT Purge(LONG, GUID*, DATE) override { return E_NOTIMPL; }
};

// A context: user mode or not, with a parent (none: the root context) and its persistent object.
class FakeContext final : public IKSContext4NotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  FAKE_PERSIST
  VARIANT_BOOL userMode = VARIANT_FALSE;
  FakeContext* parent = nullptr;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSContext || iid == IID_IDispatch) *out = static_cast<IKSContext*>(this);
    else if (iid == IID_IPersistKSObject) *out = static_cast<IPersistKSObject*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT get_ParentContext(IKSContext** out) override {
    *out = parent;
    if (!parent) return KSOM_E_CANNOTGETUNIQUEPARENT;
    parent->AddRef();
    return S_OK;
  }
  HRESULT get_IsUserMode(VARIANT_BOOL* out) override { *out = userMode; return S_OK; }
};

// A data store that opens one prepared section.
class FakeDataStore final : public IKSExtendedDataStore2NotImpl {
 public:
  FAKE_COUNTED
  IUnknown* section = nullptr;  // handed out by OpenSection
  HRESULT openResult = S_OK;
  std::u16string openedName;
  IKSContext* openedContext = nullptr;
  LONG openedMode = -1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSExtendedDataStore2 && iid != IID_IKSExtendedDataStore &&
        iid != IID_IKSDataStore) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSExtendedDataStore2*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { *name = SysAllocString(u"Vault"); return S_OK; }
  HRESULT OpenSection(BSTR name, IKSContext* context, LONG, IKSMetaStore*, LONG mode, IUnknown*,
                      IKSSection** out) override {
    openedName = name;
    openedContext = context;
    openedMode = mode;
    *out = nullptr;
    if (FAILED(openResult)) return openResult;
    return FakeHandAs(section, IID_IKSSection, out);
  }
};

class FakePropertySet;

// A property definition: its set, full name and the values the routed copy is made from.
class FakePropertyDef final : public DKSPropertyDef2NotImpl, public IInternalKSPropertyDefNotImpl {
 public:
  FAKE_COUNTED
  IKSPropertySet* set = nullptr;
  std::u16string fullName = u"Set.Prop";
  std::u16string displayName = u"Prop";
  LONG type = 0;
  LONG effectivity = 0;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_DKSPropertyDef || iid == IID_DKSPropertyDef2 || iid == IID_IDispatch) {
      *out = static_cast<DKSPropertyDef2*>(this);
    } else if (iid == IID_IInternalKSPropertyDef) {
      *out = static_cast<IInternalKSPropertyDef*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetFullName(BSTR* name) override { *name = FakeText(fullName); return S_OK; }
  HRESULT get_PropertySet(IKSPropertySet** out) override { return FakeHand(set, out); }
  HRESULT get_DisplayName(BSTR* out) override { *out = FakeText(displayName); return S_OK; }
  HRESULT put_DisplayName(BSTR name) override { displayName = name ? name : u""; return S_OK; }
  HRESULT get_Type(LONG* out) override { *out = type; return S_OK; }
  HRESULT get_EffectivityTypes(LONG* out) override { *out = effectivity; return S_OK; }
};

// A property set with its definitions by name; new definitions are made by CreatePropertyDefOfType.
class FakePropertySet final : public IKSPropertySet2NotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  FAKE_PERSIST
  std::map<std::u16string, FakePropertyDef*> defs;  // not owned
  std::vector<std::unique_ptr<FakePropertyDef>> created;
  HRESULT createResult = S_OK;
  struct Creation {
    std::u16string name;
    LONG effectivity;
    LONG type;
  };
  std::vector<Creation> creations;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSPropertySet || iid == IID_IKSPropertySet2 || iid == IID_IDispatch) {
      *out = static_cast<IKSPropertySet2*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetPropertyDef(BSTR name, DKSPropertyDef2** out) override {
    auto it = defs.find(name);
    *out = nullptr;
    if (it == defs.end()) return KSOM_E_KSPROPERTYDEFNOTFOUND;
    return FakeHand(static_cast<DKSPropertyDef2*>(it->second), out);
  }
  HRESULT CreatePropertyDefOfType(BSTR name, LONG effectivity, LONG type, DKSPropertyDef2** out) override {
    creations.push_back({name, effectivity, type});
    *out = nullptr;
    if (FAILED(createResult)) return createResult;
    created.push_back(std::make_unique<FakePropertyDef>());
    FakePropertyDef* def = created.back().get();
    def->type = type;
    def->effectivity = effectivity;
    defs[name] = def;
    return FakeHand(static_cast<DKSPropertyDef2*>(def), out);
  }
};

class FakeClass final : public IKSClassNotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  FAKE_PERSIST
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSClass || iid == IID_IDispatch) *out = static_cast<IKSClass*>(this);
    else if (iid == IID_IPersistKSObject) *out = static_cast<IPersistKSObject*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
};

// A meta store with its classes and property sets by name.
class FakeMetaStore final : public IKSMetaStoreNotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  FAKE_PERSIST
  std::map<std::u16string, IKSClass*> classes;       // not counted
  std::map<std::u16string, IKSPropertySet*> sets;    // not counted
  std::vector<std::u16string> classLookups;
  // The role-based security definition the meta store also is (not counted); null: the store answers none.
  IUnknown* definition = nullptr;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (definition &&
        (iid == IID_IKSRoleBasedSecurityDefinition || iid == IID_IKSExtendedRoleBasedSecurityDefinition)) {
      return definition->QueryInterface(iid, out);
    }
    if (iid == IID_IUnknown || iid == IID_IKSMetaStore || iid == IID_IDispatch) *out = static_cast<IKSMetaStore*>(this);
    else if (iid == IID_IPersistKSObject) *out = static_cast<IPersistKSObject*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT GetClass(BSTR name, IKSClass** out) override {
    classLookups.emplace_back(name);
    auto it = classes.find(name);
    *out = nullptr;
    return it == classes.end() ? KSOM_E_KSCLASSNOTFOUND : FakeHand(it->second, out);
  }
  HRESULT GetPropertySet(BSTR name, IKSPropertySet** out) override {
    auto it = sets.find(name);
    *out = nullptr;
    return it == sets.end() ? KSOM_E_KSPROPERTYSETNOTFOUND : FakeHand(it->second, out);
  }
};
