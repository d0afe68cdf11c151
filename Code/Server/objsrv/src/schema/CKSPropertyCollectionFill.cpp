// Filling a property collection: the items, their type information and the connection point, then one value
// per definition of the property set with the owner's current value.
#include "CKSPropertyCollection.h"

#include "CKSCollection.h"
#include "CKSProperty.h"
#include "CKSPropertyDef.h"
#include "CKSPropertyEvents.h"
#include "CKSTypeLib.h"
#include "CLibrary.h"
#include "KsCollectionTypeInfo.h"
#include "KsFieldPathPaths.h"
#include "KsKeptDefinitions.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdAutomation.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <memory>
#include <new>

namespace {

constexpr LONG kChildren = 1;
constexpr LONG kOrdered = 1;

// The text in column 0 of row (E_UNEXPECTED raised for anything but VT_BSTR).
HRESULT NameCell(CKSError& error, IKSTableView* table, LONG row, VariantValue& cell) {
  HRESULT hr = table->GetValue(row, 0, cell.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, table);
  return cell.Type() == VT_BSTR ? S_OK : error.Raise(E_UNEXPECTED);
}

// The registered type library as owner's section keeps it for its unit of work, loaded and kept when it is not
// kept yet (one registry and library read per unit of work instead of one per collection). Null when the
// section keeps nothing or the library cannot be loaded: the collection then loads it itself and reports or
// falls back as it always has.
ComPtr<ITypeLib> KeptRegisteredLibrary(IInternalKSObject2* owner) {
  ComPtr<IKSSection> section;
  ComPtr<IKSExtendedSection> extended;
  if (SUCCEEDED(owner->GetSectionInterface(IID_IKSExtendedSection, &section)) && section) {
    section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended));
  }
  ComPtr<KsKeptDefinitions> kept = KsKeptDefinitions::Of(extended.Get());
  ComPtr<ITypeLib> library;
  if (kept && kept->RegisteredLibrary()) {
    library = kept->RegisteredLibrary();
  } else if (kept && SUCCEEDED(CKSTypeLib::LoadRegisteredLibrary(&library)) && library) {
    kept->KeepRegisteredLibrary(library.Get());
  }
  if (!library) SetErrorInfo(0, nullptr);  // what the attempt left is no failure of the collection's
  return library;
}

}  // namespace

HRESULT CKSPropertyCollection::Fill(BSTR name, ITypeLib* typeLibrary) {
  if (!name) return Error().Raise(E_INVALIDARG);
  if (filled_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = MakeItems(name, typeLibrary);
  ComPtr<IUnknown> setObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), propertySet_.Get(), &setObject);
  ComPtr<IInternalKSObject2> set;
  if (SUCCEEDED(hr)) hr = Error().Ask(setObject.Get(), IID_IInternalKSObject2, &set);
  ComPtr<IUnknown> view;
  if (SUCCEEDED(hr)) {
    hr = set->FindHostedCollection(kChildren, kOrdered, kKsPropertySetDefinitionLink, kKsDefinitionOrderLink,
                                   nullptr, &view);
    if (SUCCEEDED(hr)) {
      hr = FillFromHostedView(view.Get());
    } else if (hr == KSOM_E_OBJECTNOTFOUND) {
      Error().ClearErrorInfo();  // the definitions view is not open: what the section keeps, else the store
      hr = FillFromKeptOrQuery(set.Get());
    } else {
      Error().TakeOver(hr, set.Get());
    }
  }
  if (FAILED(hr)) {
    items_ = nullptr;
    for (const ComPtr<CKSProperty>& value : made_) value->DetachEventTarget();
    made_.clear();
    return hr;
  }
  filled_ = true;
  return S_OK;
}

// The name, the items with their type information, and the connection point (kept from an earlier, failed
// filling: sinks advised on it stay connected).
HRESULT CKSPropertyCollection::MakeItems(BSTR name, ITypeLib* typeLibrary) {
  name_ = BStr(name);
  if (!name_.Get()) return Error().Raise(E_OUTOFMEMORY);
  typeLibrary_ = typeLibrary;
  ComPtr<ITypeLib> registered;
  if (!typeLibrary) {
    registered = KeptRegisteredLibrary(owner_.Get());
    typeLibrary = registered.Get();
  }
  ComPtr<CKSCollection> items;
  items.Attach(new (std::nothrow) CKSCollection(owner_.Get()));
  if (!items || !items->Map()) return Error().Raise(E_OUTOFMEMORY);
  // The type library is made for the owner, not for the collection: the collection keeps the type
  // information, which keeps the library, which keeps its creator (no cycle).
  ComPtr<ITypeInfo> info;
  HRESULT hr = KsCollectionTypeInfo(Error(), owner_.Get(), IID_DKSPropertyCollection,
                                    static_cast<IKSCollection*>(items.Get()), typeLibrary, &info);
  if (FAILED(hr)) return hr;
  InitTypeInfoFrom(info.Get(), IID_DKSPropertyCollection, static_cast<DKSPropertyCollection*>(this));
  items_ = std::move(items);
  if (!events_) {
    events_.Attach(new (std::nothrow) CKSPropertyEvents(static_cast<IConnectionPointContainer*>(this),
                                                        library_.Get()));
    if (!events_) return Error().Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

// The rows of the property set's open definitions view: the internal name in column 0, the definition as item.
HRESULT CKSPropertyCollection::FillFromHostedView(IUnknown* view) {
  ComPtr<IKSTableView> table;
  HRESULT hr = Error().Ask(view, IID_IKSTableView, &table);
  ComPtr<IKSTableViewROCollection> rows;
  if (SUCCEEDED(hr)) hr = Error().Ask(view, IID_IKSTableViewROCollection, &rows);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(table->get_RowCount(&count), table.Get());
  for (LONG row = 0; SUCCEEDED(hr) && row < count; ++row) hr = AddViewRow(table.Get(), rows.Get(), row);
  return hr;
}

HRESULT CKSPropertyCollection::AddViewRow(IKSTableView* table, IKSTableViewROCollection* rows, LONG row) {
  VariantValue name;
  HRESULT hr = NameCell(Error(), table, row, name);
  if (FAILED(hr)) return hr;
  VariantValue index(row);
  VariantValue item;
  hr = rows->Item(index.Get(), item.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, rows);
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  ComPtr<DKSPropertyDef> definition;
  hr = Error().Ask(item.Get().pdispVal, IID_DKSPropertyDef, &definition);
  if (FAILED(hr)) return hr;
  return AddProperty(name.Get().bstrVal, definition.Get(), nullptr);
}

// The set's definitions as the section keeps them for its unit of work; else from the store, and then kept.
HRESULT CKSPropertyCollection::FillFromKeptOrQuery(IInternalKSObject2* set) {
  GUID setId{};
  HRESULT hr = set->GetID(&setId);
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  ComPtr<IKSSection> section;
  ComPtr<IKSExtendedSection> extended;
  if (SUCCEEDED(set->GetSectionInterface(IID_IKSExtendedSection, &section)) && section) {
    section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended));
  }
  Error().ClearErrorInfo();
  ComPtr<KsKeptDefinitions> kept = KsKeptDefinitions::Of(extended.Get());
  if (const std::vector<KsKeptDefinitions::Definition>* found = kept ? kept->Find(setId) : nullptr) {
    // A copy: what the values read while they are made could make the section forget what it keeps.
    std::vector<KsKeptDefinitions::Definition> definitions;
    try {
      definitions = *found;
    } catch (const std::bad_alloc&) {
      return Error().Raise(E_OUTOFMEMORY);
    }
    for (KsKeptDefinitions::Definition& definition : definitions) {
      const bool known = definition.facts.known;
      const unsigned long generation = kept->Generation();
      hr = AddProperty(definition.name.Get(), definition.definition.Get(), nullptr, &definition.facts);
      if (FAILED(hr)) return hr;
      if (!known && definition.facts.known) {
        kept->KeepFacts(setId, definition.id, std::move(definition.facts), generation);
      }
    }
    return S_OK;
  }
  std::vector<KsKeptDefinitions::Definition> found;
  collected_ = kept ? &found : nullptr;
  hr = FillFromQuery(set);
  const bool complete = collected_ != nullptr;
  collected_ = nullptr;
  if (SUCCEEDED(hr) && complete) kept->Keep(setId, std::move(found));
  return hr;
}

// Notes a definition added by a fill from the store for keeping; without memory nothing of this fill is kept.
void CKSPropertyCollection::Collect(REFGUID id, BSTR name, IUnknown* definition) {
  if (!collected_) return;
  ComPtr<DKSPropertyDef2> typed;
  BStr kept(name);
  if (FAILED(definition->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&typed))) || !kept.Get()) {
    collected_ = nullptr;
    return;
  }
  try {
    collected_->push_back(KsKeptDefinitions::Definition{id, std::move(kept), std::move(typed), {}});
  } catch (const std::bad_alloc&) {
    collected_ = nullptr;
  }
}

// The set's definitions from the store: the objects linked below the set object, with their internal names.
HRESULT CKSPropertyCollection::FillFromQuery(IInternalKSObject2* set) {
  ComPtr<IKSSection> section;
  HRESULT hr = set->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  ComPtr<IKSObjectQuery> query;
  hr = set->GetParentsQuery(&query);
  if (hr == E_NOTIMPL) {
    // Where the object cannot start a query, its definition links give the same definitions.
    Error().ClearErrorInfo();
    return FillFromLinks(set);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  ComPtr<IKSObjectQuery> definitions;
  hr = query->Navigate1(kKsPropertySetDefinitionLink, 0, &definitions);
  if (FAILED(hr)) return Error().TakeOver(hr, query.Get());
  ComPtr<IUnknown> collection;
  hr = section->CreateTableViewCollection(0, &collection);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  ComPtr<IKSTableView> table;
  hr = Error().Ask(collection.Get(), IID_IKSTableView, &table);
  if (FAILED(hr)) return hr;
  BStr path;
  hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMMONPROPERTYSET, IDS_PN_INTERNALNAME, &path);
  if (FAILED(hr)) return hr;
  BSTR paths[1] = {path.Get()};  // borrowed from path
  hr = definitions->FillTableViewByPaths(1, paths, table.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, definitions.Get());
  LONG count = 0;
  hr = Error().TakeOverFailure(table->get_RowCount(&count), table.Get());
  for (LONG row = 0; SUCCEEDED(hr) && row < count; ++row) hr = AddQueryRow(table.Get(), section.Get(), row);
  return hr;
}

// The set's definitions as the objects its definition links lead to, in the order the links were made.
HRESULT CKSPropertyCollection::FillFromLinks(IInternalKSObject2* set) {
  ComPtr<IKSSection> section;
  HRESULT hr = set->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  ComPtr<IEnumKSLINK> links;
  hr = set->EnumChildren(kKsPropertySetDefinitionLink, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, set);
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links ? links->Next(1, &record, &fetched) : S_FALSE;
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched != 1) return S_OK;
    ComPtr<IKSObject> object;
    hr = section->OpenObject(record.childId, &object);
    if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
    BStr name;
    hr = object->GetInternalName(&name);
    ComPtr<IDispatch> typed;
    if (SUCCEEDED(hr)) hr = object->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    ComPtr<DKSPropertyDef> definition;
    hr = Error().Ask(typed.Get(), IID_DKSPropertyDef, &definition);
    if (SUCCEEDED(hr)) hr = AddProperty(name.Get(), definition.Get(), nullptr);
    if (FAILED(hr)) return hr;
    Collect(record.childId, name.Get(), definition.Get());
  }
}

HRESULT CKSPropertyCollection::AddQueryRow(IKSTableView* table, IKSSection* section, LONG row) {
  BStr idText;
  HRESULT hr = table->GetRowIdText(row, &idText);
  if (FAILED(hr)) return Error().TakeOver(hr, table);
  GUID id{};
  hr = section->IdFromString(idText.Get() ? idText.Get() : u"", &id);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = section->OpenObject(id, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IDispatch> typed;
  hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  ComPtr<DKSPropertyDef> definition;
  hr = Error().Ask(typed.Get(), IID_DKSPropertyDef, &definition);
  if (FAILED(hr)) return hr;
  VariantValue name;
  hr = NameCell(Error(), table, row, name);
  if (SUCCEEDED(hr)) hr = AddProperty(name.Get().bstrVal, definition.Get(), nullptr);
  if (SUCCEEDED(hr)) Collect(id, name.Get().bstrVal, definition.Get());
  return hr;
}

HRESULT CKSPropertyCollection::AddProperty(BSTR name, IUnknown* definition, DKSProperty** value,
                                           KsKeptDefinitions::Facts* facts) {
  if (value) *value = nullptr;
  if (!name || !definition) return Error().Raise(E_INVALIDARG);
  if (!owner_) return Error().Raise(E_UNEXPECTED);
  ComPtr<DKSPropertyDef2> definition2;
  HRESULT hr = Error().Ask(definition, IID_DKSPropertyDef2, &definition2);
  if (FAILED(hr)) return hr;
  const bool known = facts && facts->known;
  const bool knownPath = known && facts->path.Get() && facts->pathSet.Get() && name_.View() == facts->pathSet.View();
  LONG effectivity = 0;
  VariantValue initial;
  BStr path;
  if (knownPath) {
    effectivity = facts->effectivity;
    hr = OwnerValue(facts->path.Get(), initial.Ptr());
  } else {
    hr = InitialValue(definition2.Get(), name, &effectivity, initial.Ptr(), facts ? std::addressof(path) : nullptr);
  }
  if (FAILED(hr)) return hr;
  ComPtr<CKSProperty> made;
  const VARIANT* start = initial.Type() == VT_NULL ? nullptr : &initial.Get();
  hr = CKSProperty::CreateInstance(Error(), library_.Get(), owner_.Get(), static_cast<IKSPropertyEvents*>(events_.Get()),
                                   definition2.Get(), start, effectivity, &made, known ? &facts->type : nullptr);
  if (FAILED(hr)) return hr;
  hr = AddToCollection(name, made.Get());
  if (FAILED(hr)) return hr;
  made_.push_back(made);
  if (facts && !known) KeepFacts(definition2.Get(), effectivity, std::move(path), facts);
  if (value) *value = ComPtr<DKSProperty>(static_cast<DKSProperty*>(made.Get())).Detach();  // the caller's reference
  return S_OK;
}

// What was read of definition for this owner, for the next owners: its type is read once more here (a value
// reads it while it binds); a path with a field-path prefix is not kept, as it depends on the level's links.
void CKSPropertyCollection::KeepFacts(DKSPropertyDef2* definition, LONG effectivity, BStr path,
                                      KsKeptDefinitions::Facts* facts) {
  LONG type = 0;
  if (FAILED(definition->get_Type(&type))) {
    SetErrorInfo(0, nullptr);  // nothing is kept: the next owner reads again
    return;
  }
  KsKeptDefinitions::Facts kept;
  kept.type = type;
  kept.effectivity = effectivity;
  if (path.Get() && *path.Get() != u'*') {
    kept.pathSet = BStr(name_.Get());
    if (kept.pathSet.Get()) kept.path = std::move(path);
  }
  kept.known = true;
  *facts = std::move(kept);
}

// The owner's value of the property named propertyName of definition, and the definition's effectivity type;
// *path (optional) gets the value's path.
HRESULT CKSPropertyCollection::InitialValue(IUnknown* definition, const OLECHAR* propertyName, LONG* effectivity,
                                            VARIANT* value, BStr* path) {
  BStr built;
  HRESULT hr = KsBuildPropertyPathOf(Error(), definition, nullptr, nullptr, name_.Get(), propertyName, &built);
  if (FAILED(hr)) return hr;
  ComPtr<DKSPropertyDef> read;
  hr = Error().Ask(definition, IID_DKSPropertyDef, &read);
  if (FAILED(hr)) return hr;
  hr = read->get_EffectivityTypes(effectivity);
  if (FAILED(hr)) return Error().TakeOver(hr, read.Get());
  hr = OwnerValue(built.Get(), value);
  if (SUCCEEDED(hr) && path) *path = std::move(built);
  return hr;
}

// The owner's value at path.
HRESULT CKSPropertyCollection::OwnerValue(BSTR path, VARIANT* value) {
  HRESULT hr = owner_->GetAttribute(path, value);
  if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
  LONG flags = 0;
  hr = owner_->GetStateFlags(&flags);
  return Error().TakeOverFailure(hr, owner_.Get());
}
