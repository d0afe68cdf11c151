// Small stand-ins for the persistent object and the section, as the wrappers, the live-object cache and the
// document rules call them. Each records what was asked of it and answers what the test configured.
#pragma once

#include "CKSRunningKSObjects.h"
#include "KsObjectId.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjects.h>

#include <map>
#include <string>
#include <vector>

// A GUID whose bytes are all zero except the first two.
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

// The by-path values of a property collection.
class FakeCollection final : public IKSPropertyCollectionValues {
 public:
  LONG refs = 1;
  std::map<std::u16string, FakeValue> values;
  std::vector<std::u16string> puts;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSPropertyCollectionValues) return E_NOINTERFACE;
    *out = static_cast<IKSPropertyCollectionValues*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT GetValue(BSTR path, VARIANT* value) override {
    auto it = values.find(path);
    if (it == values.end()) return E_FAIL;
    return VariantCopy(value, &it->second.v);
  }
  HRESULT PutValue(BSTR path, VARIANT value) override {
    puts.emplace_back(path);
    FakeValue stored;
    VariantCopy(&stored.v, &value);
    values[path] = stored;
    return S_OK;
  }
};

// An object query that answers every step with itself and records the steps. Lives on the test's stack.
class FakeQuery final : public IKSObjectQuery {
 public:
  LONG refs = 1;
  std::vector<std::string> steps;  // "related", "related2", "any-context", "where"
  std::vector<std::pair<LONG, std::u16string>> criteria;  // operator, value text ("<null>" for VT_NULL)
  LONG count = 0;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObjectQuery) return E_NOINTERFACE;
    *out = static_cast<IKSObjectQuery*>(this);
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
  HRESULT QueryRelated(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related", out); }
  HRESULT QueryRelatedKind2(REFGUID, LONG, IKSObjectQuery** out) override { return Step("related2", out); }
  HRESULT QueryRelatedAnyContext(REFGUID, LONG, IKSObjectQuery** out) override {
    return Step("any-context", out);
  }
  HRESULT QueryWhere(LONG, LONG n, BSTR* paths, LONG* operators, VARIANT* values, LONG, LONG,
                     IKSObjectQuery** out) override {
    for (LONG i = 0; i < n; ++i) {
      if (std::u16string(paths[i]) != u"KSDocumentPropertySet._DOCLOCKID") return E_INVALIDARG;
      criteria.emplace_back(operators[i], values[i].vt == VT_BSTR ? std::u16string(values[i].bstrVal) : u"<null>");
    }
    return Step("where", out);
  }
  HRESULT GetCount(LONG* out) override { *out = count; return S_OK; }
  HRESULT Combine(IKSObjectQuery*, IKSObjectQuery** out) override { return Step("combine", out); }
  IUnknown* engine = nullptr;  // not counted; handed out counted by GetEngineQuery
  HRESULT GetEngineQuery(IUnknown** out) override {
    *out = engine;
    if (!engine) return E_FAIL;
    engine->AddRef();
    return S_OK;
  }
};

// A persistent object. Heap-allocated; deleted at its last release, when it takes itself out of its cache.
class FakeObject final : public IInternalKSObject,
                         public IKSPersistentObject,
                         public IKSInternalInfo,
                         public IKSOnRelease,
                         public IKSTypedObject,
                         public IKSRoleBasedPrivileges,
                         public IKSObject2 {
 public:
  struct Write {
    LONG local;
    LONG elementType;
    std::u16string path;
  };

  explicit FakeObject(GUID id, bool* destroyed = nullptr) : id_(id), destroyed_(destroyed) {}

  LONG refs = 1;
  LONG flags = 0;
  IUnknown* section = nullptr;  // not counted; handed out counted by GetSectionInterface
  std::map<std::u16string, FakeValue> attributes;  // by path; missing reads fail with E_FAIL
  std::vector<std::u16string> reads;
  std::vector<Write> writes;
  HRESULT collectionResult = KSOM_E_OBJECTNOTFOUND;
  IUnknown* collection = nullptr;  // not counted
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

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInternalKSObject) *out = static_cast<IInternalKSObject*>(this);
    else if (iid == IID_IKSPersistentObject) *out = static_cast<IKSPersistentObject*>(this);
    else if (iid == IID_IKSInternalInfo) *out = static_cast<IKSInternalInfo*>(this);
    else if (iid == IID_IKSOnRelease) *out = static_cast<IKSOnRelease*>(this);
    else if (iid == IID_IKSTypedObject) *out = static_cast<IKSTypedObject*>(this);
    else if (iid == IID_IKSRoleBasedPrivileges) *out = static_cast<IKSRoleBasedPrivileges*>(this);
    else if (iid == IID_IKSObject2) *out = static_cast<IKSObject2*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (left == 0) {
      if (cache) cache->Remove(static_cast<IKSPersistentObject*>(this));
      if (destroyed_) *destroyed_ = true;
      IUnknown* kept = keeps;
      delete this;
      if (kept) kept->Release();
    }
    return left;
  }

  HRESULT GetID(GUID* id) override { *id = id_; return S_OK; }
  HRESULT SetRunningObjects(void* runningObjects) override {
    cache = static_cast<CKSRunningKSObjects*>(runningObjects);
    return S_OK;
  }
  HRESULT GetSectionInterface(IUnknown** out) override {
    *out = section;
    if (!section) return E_FAIL;
    section->AddRef();
    return S_OK;
  }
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
  HRESULT FindPropertyCollection(BSTR, IUnknown** out) override {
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
  HRESULT FindChildIDByInternalName(REFGUID, BSTR name, GUID* id) override {
    for (const auto& folder : folderNames) {
      if (folder == name) { *id = id_; return S_OK; }
    }
    return KSOM_E_OBJECTNOTFOUND;
  }

  HRESULT GetInternalFlags(LONG* out) override { *out = flags; return S_OK; }
  HRESULT SetInternalFlags(LONG bits) override { flags |= bits; return S_OK; }
  HRESULT ClearInternalFlags(LONG bits) override { flags &= ~bits; return S_OK; }
  HRESULT FindChildByInternalName(REFGUID, BSTR name, IUnknown** child) override {
    auto it = children.find(name);
    *child = it == children.end() ? nullptr : it->second;
    if (!*child) return KSOM_E_OBJECTNOTFOUND;
    (*child)->AddRef();
    return S_OK;
  }
  HRESULT GetParentsQuery(IUnknown** out) override {
    *out = parentsQuery;
    if (!parentsQuery) return E_FAIL;
    parentsQuery->AddRef();
    return S_OK;
  }
  HRESULT CheckPrivilegeInContext(BSTR privilege, LONG, LONG, VARIANT context, LONG, VARIANT_BOOL* granted) override {
    lastPrivilege = privilege;
    lastContextType = context.vt;
    *granted = privilegeGranted;
    return S_OK;
  }
  HRESULT GetStateFlags(LONG* out) override { *out = stateFlags; return S_OK; }
  HRESULT GetTypedObject(IDispatch** out) override {
    *out = typedObject;
    if (!typedObject) return E_FAIL;
    typedObject->AddRef();
    return S_OK;
  }
  HRESULT GetUniqueParent(REFGUID kind, IUnknown** parent) override {
    OLECHAR text[40];
    KsFormatObjectIdText(kind, text);
    auto it = parents.find(text);
    *parent = it == parents.end() ? nullptr : it->second;
    if (!*parent) return KSOM_E_CANNOTGETUNIQUEPARENT;
    (*parent)->AddRef();
    return S_OK;
  }
  HRESULT GetAttribute(BSTR path, VARIANT* value) override { return GetAttributeEx(0, path, value); }
  std::vector<std::string> lockCalls;  // "lock", "unlock"
  HRESULT Lock() override { lockCalls.push_back("lock"); return lockResult; }
  HRESULT Unlock() override { lockCalls.push_back("unlock"); return lockResult; }
  HRESULT HasPrivilegeByName(BSTR privilege, LONG, LONG, VARIANT_BOOL* granted) override {
    lastPrivilege = privilege;
    *granted = privilegeGranted;
    return S_OK;
  }
  HRESULT GetInternalName(BSTR* name) override { *name = SysAllocString(internalName.c_str()); return S_OK; }
  HRESULT HasChild(REFGUID, IUnknown* child) override {
    for (IUnknown* linked : linkedChildren) {
      if (linked == child) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT GetUniqueChild(REFGUID, IUnknown** child) override {
    *child = uniqueChild;
    if (!uniqueChild) return KSOM_E_OBJECTNOTFOUND;
    uniqueChild->AddRef();
    return S_OK;
  }
  HRESULT GetOwnItem(IUnknown** out) override {
    *out = item;
    if (!item) return KSOM_E_OBJECTNOTLOADED;
    item->AddRef();
    return S_OK;
  }
  HRESULT GetOwnItemNoHybrid(IUnknown** out) override { return GetOwnItem(out); }
  IUnknown* cls = nullptr;  // not counted
  HRESULT GetClass(IUnknown** out) override {
    *out = cls;
    if (!cls) return E_FAIL;
    cls->AddRef();
    return S_OK;
  }
  HRESULT AddRelation(REFGUID, LONG, IUnknown* child) override {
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
class FakeSection final : public IKSSection,
                          public IKSSecurityContext,
                          public IKSSectionLiveObjects,
                          public IExternalConnection,
                          public IKSAsyncErrorSink,
                          public IKSSection2 {
 public:
  std::u16string dataStoreName = u"Vault";  // empty: the section is not open
  IKSExtendedDataStore2* dataStore = nullptr;  // not counted
  IKSContext* currentContext = nullptr;        // not counted
  IUnknown* metaStore = nullptr;               // not counted
  HRESULT commitResult = S_OK;
  int commits = 0;
  GUID lastOpenedId{};

  LONG refs = 1;
  GUID identifier{0x11111111, 0xBEEF, 0x2222, {0, 1, 2, 3, 4, 5, 6, 7}};
  std::u16string lockOwner;  // empty: none
  std::map<std::u16string, IUnknown*> objectsByText;  // not counted
  LONG strong = 0;
  bool securityContext = true;
  HRESULT tokenResult = S_OK;
  HANDLE token = nullptr;  // handed out by GetTokenForProcess
  HRESULT switchResult = S_OK;
  HRESULT flushResult = S_OK;
  std::vector<std::string> calls;  // "switch-privileged", "switch-back", "flush"
  BSTR lastKey = nullptr;          // the key object last presented (not owned)
  std::vector<HRESULT> asyncErrors;
  std::u16string lastAsyncDescription;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSSection) *out = static_cast<IKSSection*>(this);
    else if (iid == IID_IKSSecurityContext && securityContext) *out = static_cast<IKSSecurityContext*>(this);
    else if (iid == IID_IKSSectionLiveObjects) *out = static_cast<IKSSectionLiveObjects*>(this);
    else if (iid == IID_IExternalConnection) *out = static_cast<IExternalConnection*>(this);
    else if (iid == IID_IKSAsyncErrorSink) *out = static_cast<IKSAsyncErrorSink*>(this);
    else if (iid == IID_IKSSection2) *out = static_cast<IKSSection2*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  std::map<std::u16string, GUID> idsByText;  // texts that parse to a given ID
  HRESULT ParseIdText(LPCOLESTR text, GUID* id) override {
    *id = GUID{};
    if (auto it = idsByText.find(text); it != idsByText.end()) {
      *id = it->second;
      return S_OK;
    }
    return objectsByText.count(text) ? S_OK : KSOM_E_INVALIDLONGID;
  }
  HRESULT OpenObject(REFGUID, IUnknown** object) override {
    // The fake opens the one object registered under the last parsed text.
    if (objectsByText.empty()) return E_FAIL;
    *object = objectsByText.begin()->second;
    (*object)->AddRef();
    return S_OK;
  }
  HRESULT GetLockOwnerText(BSTR* text) override {
    *text = lockOwner.empty() ? nullptr : SysAllocString(lockOwner.c_str());
    return S_OK;
  }
  HRESULT GetSectionIdentifier(GUID* value) override { *value = identifier; return S_OK; }
  HRESULT IdToRegistryText(REFGUID, BSTR* text) override {
    *text = SysAllocString(u"{PROJECT}");
    return S_OK;
  }

  HRESULT GetSectionDataStoreName(BSTR* name) override {
    *name = nullptr;
    if (dataStoreName.empty()) return KSOM_E_NOTCONNECTED;
    *name = SysAllocString(dataStoreName.c_str());
    return S_OK;
  }
  template <class T>
  static HRESULT Hand(T* kept, T** out) {
    *out = kept;
    if (!kept) return E_FAIL;
    kept->AddRef();
    return S_OK;
  }
  HRESULT GetDataStore(IKSExtendedDataStore2** out) override { return Hand(dataStore, out); }
  HRESULT GetCurrentContext(IKSContext** out) override { return Hand(currentContext, out); }
  HRESULT GetMetaStore(IUnknown** out) override { return Hand(metaStore, out); }
  HRESULT CommitTransaction() override { ++commits; return commitResult; }
  // CreateObjectOfClass: new objects (one reference kept here until the section ends) with these parts.
  HRESULT createResult = S_OK;
  std::vector<FakeObject*> created;
  IDispatch* createdWrapper = nullptr;  // not counted
  IUnknown* createdItem = nullptr;      // not counted
  HRESULT CreateObjectOfClass(IUnknown*, LONG, IUnknown** out) override {
    *out = nullptr;
    if (FAILED(createResult)) return createResult;
    auto* object = new FakeObject(FakeId(100, static_cast<unsigned char>(created.size())));
    object->typedObject = createdWrapper;
    object->item = createdItem;
    created.push_back(object);
    object->AddRef();
    *out = static_cast<IInternalKSObject*>(object);
    return S_OK;
  }
  ~FakeSection() {
    for (FakeObject* object : created) object->Release();
  }
  IUnknown* itemService = nullptr;  // not counted
  HRESULT GetItemService(IUnknown** out) override { return Hand(itemService, out); }
  HRESULT OpenObjectById(REFGUID id, IUnknown** object) override {
    lastOpenedId = id;
    return OpenObject(id, object);
  }

  HRESULT GetTokenForProcess(DWORD, HANDLE* out) override {
    *out = nullptr;
    if (FAILED(tokenResult)) return tokenResult;
    *out = token;
    return S_OK;
  }
  HRESULT SwitchSecurity(HANDLE handle, DWORD, BSTR key) override {
    lastKey = key;
    calls.push_back(handle ? "switch-back" : "switch-privileged");
    return calls.back() == "switch-privileged" ? switchResult : S_OK;
  }
  HRESULT FlushLiveObjects() override { calls.push_back("flush"); return flushResult; }

  HRESULT ReportError(HRESULT hr, REFGUID, BSTR, BSTR description, BSTR, DWORD) override {
    asyncErrors.push_back(hr);
    lastAsyncDescription = description ? description : u"";
    return S_OK;
  }

  DWORD AddConnection(DWORD extconn, DWORD) override { return extconn == EXTCONN_STRONG ? ++strong : strong; }
  DWORD ReleaseConnection(DWORD extconn, DWORD, BOOL) override {
    return extconn == EXTCONN_STRONG ? --strong : strong;
  }
};

