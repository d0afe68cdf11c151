// Small stand-ins for what property values and property collections call: the owner (a persistent object),
// property definitions and a property set with its open definitions view, a context, and event sinks that
// answer the late-bound calls of the collection's connection point. All but the sinks live on the test's stack:
// their reference counts are kept for checks but never delete them.
#pragma once

#include "SchemaFakes.h"

#include <Com/ComBase.h>
#include <Com/ObjectRoot.h>
#include <objsrv/KsomTableView_NotImpl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// A persistent object: owner of values, and the persistent object behind the definition and set wrappers.
class PropOwner final : public IInternalKSObject2NotImpl, public IKSObject2NotImpl, public IKSOnRelease {
 public:
  FAKE_COUNTED
  std::u16string idText = u"{0000000A-0000-0000-0000-000000000000}";
  std::u16string displayName = u"Owner";
  LONG stateFlags = 0;
  std::map<std::u16string, FakeValue> attributes;  // by path; a missing one reads VT_NULL
  std::vector<std::u16string> reads;
  IUnknown* section = nullptr;  // not counted; handed out as IKSSection
  IUnknown* item = nullptr;     // not counted; handed out as IKSItem
  IUnknown* hosted = nullptr;   // the open definitions view; none: KSOM_E_OBJECTNOTFOUND
  IKSObjectQuery* query = nullptr;  // not counted
  IDispatch* typed = nullptr;       // not counted
  std::vector<IID> released;        // companions told through IKSOnRelease

  IKSObject* AsObject() { return static_cast<IInternalKSObject2*>(this); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInternalKSObject2 || iid == IID_IInternalKSObject ||
        iid == IID_IKSExtendedObject2 || iid == IID_IKSExtendedObject || iid == IID_IKSObject) {
      *out = static_cast<IInternalKSObject2*>(this);
    } else if (iid == IID_IKSObject2) {
      *out = static_cast<IKSObject2*>(this);
    } else if (iid == IID_IKSOnRelease) {
      *out = static_cast<IKSOnRelease*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetIDText(BSTR* text) override { *text = FakeText(idText); return S_OK; }
  HRESULT GetID(GUID* id) override { *id = FakeId(10); return S_OK; }
  HRESULT GetStateFlags(LONG* flags) override { *flags = stateFlags; return S_OK; }
  HRESULT GetDisplayName(BSTR* name) override { *name = FakeText(displayName); return S_OK; }
  HRESULT GetSectionInterface(REFIID, IKSSection** out) override { return FakeHandAs(section, IID_IKSSection, out); }
  HRESULT GetOwnItemNoHybrid(IKSItem** out) override {
    return FakeHandAs(item, IID_IKSItem, out, KSOM_E_OBJECTNOTLOADED);
  }
  HRESULT GetAttribute(BSTR path, VARIANT* value) override {
    reads.emplace_back(path);
    VariantInit(value);
    auto it = attributes.find(path);
    if (it == attributes.end()) {
      value->vt = VT_NULL;
      return S_OK;
    }
    return VariantCopy(value, &it->second.v);
  }
  HRESULT FindHostedCollection(LONG, LONG, REFGUID, REFGUID, IUnknown*, IUnknown** out) override {
    return FakeHandAs(hosted, IID_IUnknown, out, KSOM_E_OBJECTNOTFOUND);
  }
  HRESULT GetParentsQuery(IKSObjectQuery** out) override { return FakeHand(query, out); }
  HRESULT GetTypedObject(IDispatch** out) override { return FakeHand(typed, out); }
  HRESULT GetUniqueParentEx(REFGUID, IKSObject** out) override {
    *out = nullptr;
    return KSOM_E_CANNOTGETUNIQUEPARENT;
  }
  // As the persistent object does: a going property collection is asked for its name.
  HRESULT OnRelease(REFIID iid, LONG, IUnknown* object) override {
    released.push_back(iid);
    if (iid != IID_DKSPropertyCollection) return S_OK;
    DKSPropertyCollection* collection = nullptr;
    HRESULT hr = object->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&collection));
    if (FAILED(hr)) return hr;
    BSTR name = nullptr;
    hr = collection->get_Name(&name);
    releasedNames.emplace_back(name ? name : u"<none>");
    SysFreeString(name);
    collection->Release();
    return hr;
  }
  std::vector<std::u16string> releasedNames;
};

// A property definition wrapper over its own persistent object.
class PropDef final : public DKSPropertyDef2NotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  PropDef(std::u16string name, LONG typeCode, LONG effectivityType = 0)
      : internalName(std::move(name)), displayName(u"Shown " + internalName), type(typeCode),
        effectivity(effectivityType) {}
  PropOwner object;  // the definition's persistent object
  std::u16string internalName;
  std::u16string displayName;
  LONG type;
  LONG effectivity;
  LONG location = -1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DKSPropertyDef || iid == IID_DKSPropertyDef2) {
      *out = static_cast<DKSPropertyDef2*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetPersistentObject(IUnknown** out) override { return FakeHandAs(object.AsObject(), IID_IUnknown, out); }
  HRESULT get_ID(BSTR* id) override { *id = FakeText(u"{DEF-" + internalName + u"}"); return S_OK; }
  HRESULT get_InternalName(BSTR* out) override { *out = FakeText(internalName); return S_OK; }
  HRESULT get_DisplayName(BSTR* out) override { *out = FakeText(displayName); return S_OK; }
  HRESULT get_Type(LONG* out) override { *out = type; return S_OK; }
  HRESULT put_Type(LONG value) override { type = value; return S_OK; }
  HRESULT get_EffectivityTypes(LONG* out) override { *out = effectivity; return S_OK; }
  HRESULT get_PropertyLocation(LONG* out) override { *out = location; return S_OK; }
  HRESULT put_PropertyLocation(LONG value) override { location = value; return S_OK; }
};

// The open definitions view of a property set: one row per definition, the internal name in column 0.
class DefinitionsView final : public IKSTableViewNotImpl,
                              public IKSTableViewROCollectionNotImpl,
                              public IKSTableViewCollectionNotImpl {
 public:
  FAKE_COUNTED
  std::vector<PropDef*> rows;  // not counted
  VARTYPE nameType = VT_BSTR;  // another type makes every name cell unexpected
  bool itemsAsDispatch = true;
  std::vector<std::u16string> removed;
  HRESULT removeResult = S_OK;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSTableViewROCollection ||
        iid == IID_IKSTableViewCollectionBase) {
      *out = static_cast<IKSTableViewROCollection*>(this);
    } else if (iid == IID_IKSTableView) {
      *out = static_cast<IKSTableView*>(this);
    } else if (iid == IID_IKSTableViewCollection) {
      *out = static_cast<IKSTableViewCollection*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT get_RowCount(LONG* count) override { *count = static_cast<LONG>(rows.size()); return S_OK; }
  HRESULT GetValue(LONG row, LONG, VARIANT* value) override {
    VariantInit(value);
    if (nameType != VT_BSTR) {
      value->vt = nameType;
      return S_OK;
    }
    value->vt = VT_BSTR;
    value->bstrVal = FakeText(rows[row]->internalName);
    return S_OK;
  }
  HRESULT Item(VARIANT index, VARIANT* item) override {
    VariantInit(item);
    if (index.vt != VT_I4) return E_INVALIDARG;
    if (!itemsAsDispatch) {
      item->vt = VT_I4;
      return S_OK;
    }
    item->vt = VT_DISPATCH;
    item->pdispVal = static_cast<DKSPropertyDef2*>(rows[index.lVal]);
    item->pdispVal->AddRef();
    return S_OK;
  }
  HRESULT Remove(VARIANT index) override {
    removed.emplace_back(index.vt == VT_BSTR ? index.bstrVal : u"<not a name>");
    return removeResult;
  }
  // "{ROW-<n>}" for row n.
  HRESULT GetRowIdText(LONG row, BSTR* text) override {
    *text = FakeText(u"{ROW-" + std::u16string(1, static_cast<char16_t>(u'0' + row)) + u"}");
    return S_OK;
  }
};

// The query of a set's definitions: one step over a link class, then a filling of a table view (which already
// holds its rows) by paths.
class DefinitionsQuery final : public IKSObjectQueryNotImpl {
 public:
  FAKE_COUNTED
  std::vector<GUID> steps;
  std::vector<std::u16string> paths;
  IUnknown* filled = nullptr;  // the table view last filled (not counted)
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObjectQuery) return E_NOINTERFACE;
    *out = static_cast<IKSObjectQuery*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Navigate1(REFGUID linkClass, LONG, IKSObjectQuery** out) override {
    steps.push_back(linkClass);
    return FakeHand(static_cast<IKSObjectQuery*>(this), out);
  }
  HRESULT FillTableViewByPaths(LONG columns, BSTR* columnPaths, IUnknown* table) override {
    for (LONG i = 0; i < columns; ++i) paths.emplace_back(columnPaths[i]);
    filled = table;
    return S_OK;
  }
};

// A section that makes table views and opens the objects of "{ROW-<n>}" texts.
class QuerySection final : public IKSSectionNotImpl {
 public:
  FAKE_COUNTED
  IUnknown* table = nullptr;              // handed out by CreateTableViewCollection (not counted)
  std::vector<IKSObject*> objects;        // the object of row n (not counted)
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSSection) return E_NOINTERFACE;
    *out = static_cast<IKSSection*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT CreateTableViewCollection(LONG, IUnknown** out) override { return FakeHandAs(table, IID_IUnknown, out); }
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override {
    std::u16string t(text);
    if (t.size() != 7 || t.rfind(u"{ROW-", 0) != 0) return KSOM_E_INVALIDLONGID;
    *id = FakeId(static_cast<unsigned char>(t[5] - u'0'));
    return S_OK;
  }
  HRESULT OpenObject(REFGUID id, IKSObject** out) override {
    size_t row = reinterpret_cast<const unsigned char*>(&id)[0];
    return FakeHand(row < objects.size() ? objects[row] : nullptr, out, KSOM_E_OBJECTNOTFOUND);
  }
};

// A property set wrapper over its persistent object (which hosts the definitions view when it is open).
class PropSet final : public IKSPropertySetNotImpl, public IPersistKSObject {
 public:
  FAKE_COUNTED
  PropOwner object;
  DefinitionsView definitions;
  std::vector<std::unique_ptr<PropDef>> made;
  HRESULT createResult = S_OK;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSPropertySet) {
      *out = static_cast<IKSPropertySet*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT InitializeObject(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetPersistentObject(IUnknown** out) override { return FakeHandAs(object.AsObject(), IID_IUnknown, out); }
  HRESULT CreatePropertyDef(BSTR name, LONG effectivity, DKSPropertyDef2** out) override {
    *out = nullptr;
    if (FAILED(createResult)) return createResult;
    made.push_back(std::make_unique<PropDef>(name, 4, effectivity));
    return FakeHand(static_cast<DKSPropertyDef2*>(made.back().get()), out);
  }
  HRESULT get_PropertyDefs(IDispatch** view) override {
    return FakeHandAs(static_cast<IKSTableViewROCollection*>(&definitions), IID_IDispatch, view);
  }
};

// A context of a section: user mode or not, with its ID text.
class PropContext final : public IKSContextNotImpl {
 public:
  FAKE_COUNTED
  VARIANT_BOOL userMode = VARIANT_FALSE;
  std::u16string idText = u"{00000C00-0000-0000-0000-000000000000}";
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSContext) return E_NOINTERFACE;
    *out = static_cast<IKSContext*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT get_IsUserMode(VARIANT_BOOL* out) override { *out = userMode; return S_OK; }
  HRESULT get_ID(BSTR* out) override { *out = FakeText(idText); return S_OK; }
};

// An event sink reached only late-bound: Invoke answers the members it listens to (by dispatch ID) and
// DISP_E_MEMBERNOTFOUND for the others; its vtable event methods are never called by a connection point.
class ScriptedSink : public CvObjectRoot, public IKSPropertyEvents {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<ScriptedSink, IKSPropertyEvents>(),
                                             CvEntry<ScriptedSink, IDispatch>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  std::string name;
  std::vector<std::string>* log = nullptr;  // shared by the sinks of a test: "<name>:<event>"
  std::set<DISPID> listens{1, 2, 3};
  HRESULT writtenResult = S_OK;
  HRESULT changedResult = S_OK;
  VARIANT_BOOL allowRead = VARIANT_TRUE;
  std::vector<std::u16string> owners;  // owner ID texts of PropertyChanged
  std::vector<FakeValue> previous;     // previous values of PropertyWritten
  std::vector<IDispatch*> properties;  // the property argument of each call (not counted)

  HRESULT GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!listens.count(id)) return DISP_E_MEMBERNOTFOUND;
    static const char* const kNames[] = {"", "written", "canread", "changed"};
    if (log) log->push_back(name + ":" + kNames[id]);
    // Arguments arrive last-first.
    VARIANTARG* args = params->rgvarg;
    switch (id) {
      case 1:
        properties.push_back(args[1].pdispVal);
        previous.emplace_back();
        VariantCopy(&previous.back().v, &args[0]);
        return writtenResult;
      case 2:
        properties.push_back(args[1].pdispVal);
        *args[0].pboolVal = allowRead;
        return S_OK;
      default:
        properties.push_back(args[0].pdispVal);
        owners.emplace_back(args[1].bstrVal);
        return changedResult;
    }
  }
  HRESULT PropertyWritten(IDispatch*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT CanReadProperty(IDispatch*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT PropertyChanged(BSTR, IDispatch*) override { return E_NOTIMPL; }
};
