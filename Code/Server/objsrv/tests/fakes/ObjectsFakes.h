// Small stand-ins for the persistent object and the section, as the wrappers, the live-object cache and the
// document rules call them. Each records what was asked of it and answers what the test configured.
#pragma once

#include "CKSError.h"
#include "KsObjectId.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomObjectQuery_NotImpl.h>
#include <objsrv/KsomObject_NotImpl.h>
#include <objsrv/KsomSchema_NotImpl.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <map>
#include <string>
#include <vector>

// A GUID whose bytes are all zero except the first two.
// The layer's live-object cache (a test that looks into it includes its header).
class CKSRunningKSObjects;

inline GUID FakeId(unsigned char a, unsigned char b = 0) {
  GUID id{};
  auto* bytes = reinterpret_cast<unsigned char*>(&id);
  bytes[0] = a;
  bytes[1] = b;
  return id;
}

// A counted VARIANT value kept by the fakes.
struct FakeValue {
  VARIANT v;
  FakeValue() { VariantInit(&v); }
  FakeValue(const FakeValue& other) : FakeValue() { VariantCopy(&v, &other.v); }
  FakeValue& operator=(const FakeValue& other) {
    if (this != &other) VariantCopy(&v, &other.v);
    return *this;
  }
  ~FakeValue() { VariantClear(&v); }
  static FakeValue Null() { FakeValue f; f.v.vt = VT_NULL; return f; }
  static FakeValue Text(const char16_t* text) {
    FakeValue f; f.v.vt = VT_BSTR; f.v.bstrVal = SysAllocString(text); return f;
  }
  static FakeValue Long(LONG value) { FakeValue f; f.v.vt = VT_I4; f.v.lVal = value; return f; }
  static FakeValue Of(VARTYPE vt) { FakeValue f; f.v.vt = vt; f.v.llVal = 0; return f; }
};

// One value of a FakeCollection, handed out by get_Item; reads and writes go to the collection's map.
class FakeCollection;
class FakeProperty final : public DKSPropertyNotImpl {
 public:
  FakeProperty(FakeCollection* owner, std::u16string path) : owner_(owner), path_(std::move(path)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_DKSPropertyDef && iid != IID_DKSProperty) {
      return E_NOINTERFACE;
    }
    *out = static_cast<DKSProperty*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_Value(VARIANT* value) override;
  HRESULT put_Value(VARIANT value) override;

 private:
  ~FakeProperty() = default;
  LONG refs_ = 1;
  FakeCollection* owner_;  // outlives its values (both live on the test's stack or longer)
  std::u16string path_;
};

// The by-path values of a property collection.
class FakeCollection final : public DKSPropertyCollectionNotImpl {
 public:
  LONG refs = 1;
  std::map<std::u16string, FakeValue> values;
  std::vector<std::u16string> puts;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_DKSPropertyCollection) return E_NOINTERFACE;
    *out = static_cast<DKSPropertyCollection*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT get_Item(VARIANT key, DKSProperty** property) override {
    *property = nullptr;
    if (key.vt != VT_BSTR) return E_INVALIDARG;
    *property = new FakeProperty(this, key.bstrVal);
    return S_OK;
  }
};

inline HRESULT FakeProperty::get_Value(VARIANT* value) {
  auto it = owner_->values.find(path_);
  if (it == owner_->values.end()) return E_FAIL;
  return VariantCopy(value, &it->second.v);
}

inline HRESULT FakeProperty::put_Value(VARIANT value) {
  owner_->puts.push_back(path_);
  FakeValue stored;
  VariantCopy(&stored.v, &value);
  owner_->values[path_] = stored;
  return S_OK;
}

// Hands out kept (not counted) counted; missing gives none.
template <class T>
HRESULT FakeHand(T* kept, T** out, HRESULT none = E_FAIL) {
  *out = kept;
  if (!kept) return none;
  kept->AddRef();
  return S_OK;
}

// Hands out kept (not counted) as the interface iid, counted; missing gives fail.
template <class T>
HRESULT FakeHandAs(IUnknown* kept, REFIID iid, T** out, HRESULT fail = E_FAIL) {
  *out = nullptr;
  if (!kept) return fail;
  return kept->QueryInterface(iid, reinterpret_cast<void**>(out));
}

// Whether two pointers name the same object.
inline bool FakeSameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return a == b;
  IUnknown* ia = nullptr;
  IUnknown* ib = nullptr;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
  bool same = ia == ib;
  if (ia) ia->Release();
  if (ib) ib->Release();
  return same;
}

// An object query that answers every step with itself and records the steps. Lives on the test's stack.
class FakeQuery final : public IKSInternalObjectQueryNotImpl {
 public:
  LONG refs = 1;
  // "related", "related2" (kinds 1 and 2 within the contexts), "related-all", "related2-all" (every context),
  // "where", "union"
  std::vector<std::string> steps;
  std::vector<std::pair<ULONG, std::u16string>> criteria;  // operator, value text ("<null>" for VT_NULL)
  LONG count = 0;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObjectQuery && iid != IID_IKSObjectQuery2 &&
        iid != IID_IKSObjectQuery3 && iid != IID_IKSObjectQuery4 && iid != IID_IKSObjectQuery5 &&
        iid != IID_IKSInternalObjectQuery) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSInternalObjectQuery*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Step(const char* name, IKSObjectQuery** out) {
    steps.push_back(name);
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT Navigate1(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related", out); }
  HRESULT Navigate2(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related2", out); }
  HRESULT Navigate1AllContexts(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related-all", out); }
  HRESULT Navigate2AllContexts(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related2-all", out); }
  HRESULT SelectByPaths(LONG, ULONG n, BSTR* paths, ULONG* operators, VARIANT* values, LONG, LONG,
                        IKSObjectQuery** out) override {
    for (ULONG i = 0; i < n; ++i) {
      if (std::u16string(paths[i]) != u"KSDocumentPropertySet._DOCLOCKID") return E_INVALIDARG;
      criteria.emplace_back(operators[i], values[i].vt == VT_BSTR ? std::u16string(values[i].bstrVal) : u"<null>");
    }
    return Step("where", out);
  }
  HRESULT get_Count(LONG* out) override { *out = count; return S_OK; }
  HRESULT Union(IKSInternalObjectQuery*, IKSObjectQuery** out) override { return Step("union", out); }
  IKSEngineQuery* engine = nullptr;  // not counted; handed out counted by get_EngineQuery
  HRESULT get_EngineQuery(IKSEngineQuery** out) override { return FakeHand(engine, out); }
};

// A persistent object. Heap-allocated; deleted at its last release, when it takes itself out of its cache.
class FakeObject final : public IInternalKSObject2NotImpl,
                         public IKSRunningObjectsMember,
                         public IKSInternalInfo,
                         public IKSOnRelease,
                         public IKSRoleBasedSecuredObject3NotImpl,
                         public IKSObject2NotImpl {
 public:
  struct Write {
    LONG local;
    LONG elementType;
    std::u16string path;
  };

  explicit FakeObject(GUID id, bool* destroyed = nullptr) : id_(id), destroyed_(destroyed) {}

  LONG refs = 1;
  LONG flags = 0;
  HRESULT flagsResult = S_OK;  // a failure: the flag word cannot be read
  IUnknown* section = nullptr;  // not counted; handed out counted by GetSectionInterface
  std::map<std::u16string, FakeValue> attributes;  // by path; missing reads fail with E_FAIL
  std::vector<std::u16string> reads;
  std::vector<Write> writes;
  HRESULT collectionResult = KSOM_E_OBJECTNOTFOUND;
  IDispatch* collection = nullptr;  // not counted
  std::u16string displayName = u"Object";
  HRESULT evaluateResult = S_OK;
  int evaluations = 0;
  std::vector<std::u16string> uniqueNames;  // answers of MakeUniqueDisplayName, in order
  std::vector<std::u16string> folderNames;  // internal names of folder children
  CKSRunningKSObjects* cache = nullptr;
  IUnknown* keeps = nullptr;  // one reference, dropped when this object dies
  std::vector<IID> releasedCompanions;  // IIDs told through IKSOnRelease
  IKSObjectQuery* parentsQuery = nullptr;  // not counted
  HRESULT lockResult = S_OK;
  VARIANT_BOOL privilegeGranted = VARIANT_TRUE;
  std::u16string lastPrivilege;
  VARTYPE lastContextType = VT_EMPTY;
  std::map<std::u16string, IUnknown*> parents;  // by link kind text (KsFormatObjectIdText); not counted
  LONG stateFlags = 0;
  std::map<std::u16string, IUnknown*> children;  // by internal name; not counted
  IDispatch* typedObject = nullptr;  // not counted
  std::u16string internalName = u"Object";
  std::vector<IUnknown*> linkedChildren;  // children asked with HasChild; not counted
  IUnknown* uniqueChild = nullptr;        // not counted
  IUnknown* item = nullptr;               // the engine item; not counted
  IUnknown* cls = nullptr;                // the class wrapper (IKSClass); not counted
  bool runningHook = true;                // answers IKSRunningObjectsMember

  IKSObject* AsObject() { return static_cast<IInternalKSObject2*>(this); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInternalKSObject2 || iid == IID_IInternalKSObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IKSExtendedObject || iid == IID_IKSObject) {
      *out = static_cast<IInternalKSObject2*>(this);
    } else if (iid == IID_IKSRunningObjectsMember && runningHook) {
      *out = static_cast<IKSRunningObjectsMember*>(this);
    } else if (iid == IID_IKSInternalInfo) {
      *out = static_cast<IKSInternalInfo*>(this);
    } else if (iid == IID_IKSOnRelease) {
      *out = static_cast<IKSOnRelease*>(this);
    } else if (iid == IID_IKSRoleBasedSecuredObject3 || iid == IID_IKSRoleBasedSecuredObject2 ||
               iid == IID_IKSRoleBasedSecuredObject) {
      *out = static_cast<IKSRoleBasedSecuredObject3*>(this);
    } else if (iid == IID_IKSObject2) {
      *out = static_cast<IKSObject2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;  // ObjectsFakes.cpp: the live-object cache is the layer's own

  HRESULT GetID(GUID* id) override { *id = id_; return S_OK; }
  HRESULT SetRunningObjects(void* runningObjects) override {
    cache = static_cast<CKSRunningKSObjects*>(runningObjects);
    return S_OK;
  }
  HRESULT GetSectionInterface(REFIID, IKSSection** out) override { return FakeHandAs(section, IID_IKSSection, out); }
  HRESULT GetAttributeEx(LONG, BSTR path, VARIANT* value) override {
    reads.emplace_back(path);
    auto it = attributes.find(path);
    if (it == attributes.end()) return E_FAIL;
    return VariantCopy(value, &it->second.v);
  }
  HRESULT SetAttribute(LONG local, LONG elementType, BSTR path, VARIANT value) override {
    writes.push_back({local, elementType, path});
    FakeValue stored;
    VariantCopy(&stored.v, &value);
    attributes[path] = stored;
    return S_OK;
  }
  HRESULT FindPropertyCollection(BSTR, IDispatch** out) override {
    *out = nullptr;
    if (FAILED(collectionResult)) return collectionResult;
    *out = collection;
    collection->AddRef();
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR* name) override { *name = SysAllocString(displayName.c_str()); return S_OK; }
  HRESULT PutDisplayName(BSTR name) override { displayName = name; return S_OK; }
  HRESULT EvaluateAccess() override { ++evaluations; return evaluateResult; }
  HRESULT MakeUniqueDisplayName(REFGUID, BSTR, BSTR, BSTR* name) override {
    if (uniqueNames.empty()) return E_FAIL;
    *name = SysAllocString(uniqueNames.front().c_str());
    uniqueNames.erase(uniqueNames.begin());
    return S_OK;
  }
  HRESULT HasChildWithInternalName(REFGUID, BSTR name, LONG, GUID*, LONG* found) override {
    *found = 0;
    for (const auto& folder : folderNames) {
      if (folder == name) *found = 1;
    }
    return S_OK;
  }

  HRESULT GetInternalFlags(LONG* out) override {
    *out = flags;
    return flagsResult;
  }
  HRESULT SetInternalFlags(LONG bits) override { flags |= bits; return S_OK; }
  HRESULT ClearInternalFlags(LONG bits) override { flags &= ~bits; return S_OK; }
  HRESULT FindChildByInternalName(REFGUID, BSTR name, IKSObject** child) override {
    auto it = children.find(name);
    return FakeHandAs(it == children.end() ? nullptr : it->second, IID_IKSObject, child, KSOM_E_OBJECTNOTFOUND);
  }
  HRESULT GetParentsQuery(IKSObjectQuery** out) override { return FakeHand(parentsQuery, out); }
  HRESULT CheckPrivilegeInContext(BSTR privilege, BSTR, IUnknown*, VARIANT context, LONG,
                                  VARIANT_BOOL* granted) override {
    lastPrivilege = privilege;
    lastContextType = context.vt;
    *granted = privilegeGranted;
    return S_OK;
  }
  HRESULT GetStateFlags(LONG* out) override { *out = stateFlags; return S_OK; }
  HRESULT GetTypedObject(IDispatch** out) override { return FakeHand(typedObject, out); }
  HRESULT GetUniqueParentEx(REFGUID kind, IKSObject** parent) override;
  HRESULT GetAttribute(BSTR path, VARIANT* value) override { return GetAttributeEx(0, path, value); }
  std::vector<std::string> lockCalls;  // "lock", "unlock"
  HRESULT Lock(LONG, LONG, LONG) override { lockCalls.push_back("lock"); return lockResult; }
  HRESULT Unlock(LONG, LONG, LONG) override { lockCalls.push_back("unlock"); return lockResult; }
  HRESULT HasPrivilegeByName(BSTR privilege, BSTR, LONG, VARIANT_BOOL* granted) override {
    lastPrivilege = privilege;
    *granted = privilegeGranted;
    return S_OK;
  }
  HRESULT HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) override {
    return HasPrivilegeByName(privilege, nullptr, 0, granted);
  }
  HRESULT GetInternalName(BSTR* name) override { *name = SysAllocString(internalName.c_str()); return S_OK; }
  HRESULT HasChild(IKSObject* child, REFGUID, LONG* isChild) override {
    *isChild = 0;
    for (IUnknown* linked : linkedChildren) {
      if (FakeSameObject(linked, child)) *isChild = 1;
    }
    return S_OK;
  }
  HRESULT GetUniqueChild(REFGUID, IKSObject** child) override {
    return FakeHandAs(uniqueChild, IID_IKSObject, child, KSOM_E_OBJECTNOTFOUND);
  }
  HRESULT GetOwnItem(IKSItem** out) override { return FakeHandAs(item, IID_IKSItem, out, KSOM_E_OBJECTNOTLOADED); }
  HRESULT GetOwnItemNoHybrid(IKSItem** out) override { return GetOwnItem(out); }
  HRESULT GetClass(IKSClass** out) override { return FakeHandAs(cls, IID_IKSClass, out); }
  HRESULT AddRelation(IKSObject*, IKSObject* child, REFGUID, SHORT) override {
    linkedChildren.push_back(child);
    return S_OK;
  }
  HRESULT OnRelease(REFIID iid, LONG, IUnknown*) override {
    releasedCompanions.push_back(iid);
    return S_OK;
  }

 private:
  ~FakeObject() = default;
  GUID id_;
  bool* destroyed_;
};

// A section with its security context, live-object cache and strong-connection count. Lives on the test's stack.
class FakeSection final : public IKSInternalSectionNotImpl,
                          public IKSSecurityContextNotImpl,
                          public IExternalConnection,
                          public IKSAsyncErrorSink,
                          public IKSSection2NotImpl,
                          public IKSPrivilegedAccessKeys {
 public:
  std::u16string dataStoreName = u"Vault";  // empty: the section is not open
  IKSExtendedDataStore2* dataStore = nullptr;  // not counted
  IKSContext* currentContext = nullptr;        // not counted
  IUnknown* metaStore = nullptr;               // not counted; handed out as IKSMetaStore
  HRESULT commitResult = S_OK;
  int commits = 0;
  GUID lastOpenedId{};

  LONG refs = 1;
  GUID identifier{0x11111111, 0xBEEF, 0x2222, {0, 1, 2, 3, 4, 5, 6, 7}};
  std::u16string lockOwner;  // empty: none
  HRESULT lockOwnerResult = S_OK;  // a failure: the identification cannot be read
  std::map<std::u16string, IUnknown*> objectsByText;  // not counted
  LONG strong = 0;
  bool securityContext = true;
  HRESULT tokenResult = S_OK;
  HANDLE token = nullptr;  // handed out by DuplicateTokenToProcess
  HRESULT switchResult = S_OK;
  HRESULT flushResult = S_OK;
  std::vector<std::string> calls;  // "switch-privileged", "switch-back", "leave", "flush"
  BSTR lastKey = nullptr;          // the key object last presented (not owned)
  std::vector<HRESULT> asyncErrors;
  std::u16string lastAsyncDescription;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSCooperatingSection ||
        iid == IID_IKSExtendedSection || iid == IID_IKSSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == IID_IKSSecurityContext && securityContext) {
      *out = static_cast<IKSSecurityContext*>(this);
    } else if (iid == IID_IExternalConnection) {
      *out = static_cast<IExternalConnection*>(this);
    } else if (iid == IID_IKSAsyncErrorSink) {
      *out = static_cast<IKSAsyncErrorSink*>(this);
    } else if (iid == IID_IKSSection2) {
      *out = static_cast<IKSSection2*>(this);
    } else if (iid == IID_IKSPrivilegedAccessKeys) {
      *out = static_cast<IKSPrivilegedAccessKeys*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  // Privileged-access keys: issued as the real section issues them.
  HRESULT IssueKey(BSTR* key) override;  // ObjectsFakes.cpp
  HRESULT RevokeKey(BSTR key) override;
  HRESULT LeavePrivilegedMode(BSTR key) override {
    lastKey = key;
    calls.push_back("leave");
    return S_OK;
  }

  std::map<std::u16string, GUID> idsByText;  // texts that parse to a given ID
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override {
    *id = GUID{};
    if (auto it = idsByText.find(text); it != idsByText.end()) {
      *id = it->second;
      return S_OK;
    }
    return objectsByText.count(text) ? S_OK : KSOM_E_INVALIDLONGID;
  }
  HRESULT OpenObject(REFGUID id, IKSObject** object) override {
    // The fake opens the one object registered under the last parsed text.
    lastOpenedId = id;
    *object = nullptr;
    if (objectsByText.empty()) return E_FAIL;
    return FakeHandAs(objectsByText.begin()->second, IID_IKSObject, object);
  }
  HRESULT get_SessionIdentification(BSTR* text) override {
    *text = SUCCEEDED(lockOwnerResult) ? SysAllocString(lockOwner.c_str()) : nullptr;
    return lockOwnerResult;
  }
  HRESULT get_SessionId(GUID* value) override { *value = identifier; return S_OK; }
  HRESULT IdToString(REFGUID, BSTR* text) override {
    *text = SysAllocString(u"{PROJECT}");
    return S_OK;
  }

  HRESULT get_Name(BSTR* name) override {
    *name = nullptr;
    if (dataStoreName.empty()) return KSOM_E_NOTCONNECTED;
    *name = SysAllocString(dataStoreName.c_str());
    return S_OK;
  }
  HRESULT get_DataStore(IKSExtendedDataStore2** out) override { return FakeHand(dataStore, out); }
  HRESULT get_Context(IKSContext** out) override { return FakeHand(currentContext, out); }
  HRESULT get_MetaStore(IKSMetaStore** out) override { return FakeHandAs(metaStore, IID_IKSMetaStore, out); }
  HRESULT Commit() override { ++commits; return commitResult; }
  // CreateObject: new objects (one reference kept here until the section ends) with these parts.
  HRESULT createResult = S_OK;
  std::vector<FakeObject*> created;
  std::vector<IDispatch*> createdOfClass;  // the class wrappers asked for; not counted
  IDispatch* createdWrapper = nullptr;  // not counted
  IUnknown* createdItem = nullptr;      // not counted
  HRESULT CreateObject(IDispatch* cls, LONG, IKSObject** out) override {
    *out = nullptr;
    createdOfClass.push_back(cls);
    if (FAILED(createResult)) return createResult;
    auto* object = new FakeObject(FakeId(100, static_cast<unsigned char>(created.size())));
    object->typedObject = createdWrapper;
    object->item = createdItem;
    created.push_back(object);
    object->AddRef();
    *out = object->AsObject();
    return S_OK;
  }
  ~FakeSection() {
    for (FakeObject* object : created) object->Release();
  }
  IUnknown* itemService = nullptr;  // not counted; handed out as IKSCompoundItemService
  HRESULT get_CompoundItemService(IKSCompoundItemService** out) override {
    return FakeHandAs(itemService, IID_IKSCompoundItemService, out);
  }

  HRESULT DuplicateTokenToProcess(DWORD, HANDLE* out) override {
    *out = nullptr;
    if (FAILED(tokenResult)) return tokenResult;
    *out = token;
    return S_OK;
  }
  HRESULT TestIdentityFromProcessToken(HANDLE handle, DWORD, BSTR key) override {
    lastKey = key;
    calls.push_back(handle ? "switch-back" : "switch-privileged");
    return calls.back() == "switch-privileged" ? switchResult : S_OK;
  }
  HRESULT FlushObjectCache() override { calls.push_back("flush"); return flushResult; }

  HRESULT OnAsyncError(HRESULT hr, BSTR, BSTR description, BSTR, DWORD) override {
    asyncErrors.push_back(hr);
    lastAsyncDescription = description ? description : u"";
    return S_OK;
  }

  DWORD AddConnection(DWORD extconn, DWORD) override { return extconn == EXTCONN_STRONG ? ++strong : strong; }
  DWORD ReleaseConnection(DWORD extconn, DWORD, BOOL) override {
    return extconn == EXTCONN_STRONG ? --strong : strong;
  }
};
