#include "KsSchemaRules.h"

#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsFieldPathPaths.h"
#include "KsModelIds.h"
#include "KsObjectRules.h"
#include "KsQuerySteps.h"
#include "KsSiblingSection.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <string>

const GUID kKsClassEntryKind = kKsFolderTypesLink;
const GUID kKsClassOfEntryKind = kKsTypeClassLink;

namespace {

constexpr OLECHAR kRoutedPropertySet[] = u"RoutedPropertySet";

// object asked for iid into *out; the object's failure taken over.
HRESULT GetClassByName(CKSError& error, IUnknown* metaStore, const OLECHAR* name, IKSClass** cls) {
  if (!cls) return error.Raise(E_POINTER);
  *cls = nullptr;
  if (!metaStore) return error.Raise(E_INVALIDARG);
  ComPtr<IKSMetaStore> store;
  HRESULT hr = error.Ask(metaStore, IID_IKSMetaStore, &store);
  if (FAILED(hr)) return hr;
  BStr text(name);
  if (!text.Get()) return error.Raise(E_OUTOFMEMORY);
  hr = store->GetClass(text, cls);
  return FAILED(hr) ? error.TakeOver(hr, store.Get()) : hr;
}

HRESULT GetPropertySetByName(CKSError& error, IUnknown* metaStore, const OLECHAR* name, IKSPropertySet** set) {
  *set = nullptr;
  ComPtr<IKSMetaStore> store;
  HRESULT hr = error.Ask(metaStore, IID_IKSMetaStore, &store);
  if (FAILED(hr)) return hr;
  BStr text(name);
  if (!text.Get()) return error.Raise(E_OUTOFMEMORY);
  hr = store->GetPropertySet(text, set);
  return FAILED(hr) ? error.TakeOver(hr, store.Get()) : hr;
}

// set's definition of that name; KSOM_E_KSPROPERTYDEFNOTFOUND is handed back to the caller untouched.
HRESULT FindDefinition(CKSError& error, IKSPropertySet* set, const OLECHAR* name, DKSPropertyDef** def) {
  BStr text(name);
  if (!text.Get()) return error.Raise(E_OUTOFMEMORY);
  DKSPropertyDef2* found = nullptr;
  HRESULT hr = set->GetPropertyDef(text, &found);
  *def = found;
  if (hr == KSOM_E_KSPROPERTYDEFNOTFOUND) return hr;
  return FAILED(hr) ? error.TakeOver(hr, set) : hr;
}

// The source definition's effectivity types, type (1 when it gives none) and display name.
struct RoutedTemplate {
  LONG effectivity = 0;
  LONG type = 0;
  BStr displayName;
};

HRESULT ReadTemplate(CKSError& error, IUnknown* source, RoutedTemplate* out) {
  if (!source) return error.Raise(E_INVALIDARG);
  ComPtr<DKSPropertyDef> def;
  HRESULT hr = error.Ask(source, IID_DKSPropertyDef, &def);
  if (SUCCEEDED(hr)) hr = def->get_EffectivityTypes(&out->effectivity);
  if (SUCCEEDED(hr)) hr = def->get_Type(&out->type);
  if (SUCCEEDED(hr)) hr = def->get_DisplayName(&out->displayName);
  if (FAILED(hr)) return def ? error.TakeOver(hr, def.Get()) : hr;
  if (out->type == 0) out->type = 1;
  return S_OK;
}

// Creates the routed definition in set (unlocked for the creation and locked again whatever happens).
HRESULT CreateRoutedDefinition(CKSError& error, IKSPropertySet* set, const OLECHAR* name,
                               const RoutedTemplate& source) {
  HRESULT hr = KsUnlockPersistentObjectOf(error, set);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet2> set2;
  hr = error.Ask(set, IID_IKSPropertySet2, &set2);
  ComPtr<DKSPropertyDef2> created;
  if (SUCCEEDED(hr)) {
    BStr text(name);
    hr = text.Get() ? set2->CreatePropertyDefOfType(text, source.effectivity, source.type, &created)
                    : error.Raise(E_OUTOFMEMORY);
    if (FAILED(hr) && text.Get()) error.TakeOver(hr, set2.Get());
  }
  if (SUCCEEDED(hr)) {
    hr = created->put_DisplayName(source.displayName);
    if (FAILED(hr)) error.TakeOver(hr, created.Get());
  }
  HRESULT locked = KsLockPersistentObjectOf(error, set);
  return FAILED(hr) ? hr : locked;
}

// Creates name in "RoutedPropertySet" of a sibling section of section and commits that section.
HRESULT CreateRoutedInSibling(CKSError& error, IUnknown* section, const OLECHAR* name, const RoutedTemplate& source) {
  KsSiblingSection sibling(error);
  HRESULT hr = sibling.Open(section);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = sibling.Get()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return error.TakeOver(hr, sibling.Get());
  ComPtr<IKSPropertySet> set;
  hr = GetPropertySetByName(error, metaStore.Get(), kRoutedPropertySet, &set);
  if (SUCCEEDED(hr)) hr = CreateRoutedDefinition(error, set.Get(), name, source);
  if (FAILED(hr)) return hr;  // the sibling section is released without commit
  set.Reset();
  metaStore.Reset();
  hr = sibling.Get()->Commit();
  return FAILED(hr) ? error.TakeOver(hr, sibling.Get()) : sibling.End();
}

HRESULT ItemIdOf(CKSError& error, IUnknown* persistent, GUID* id) {
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(persistent, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = internal->GetOwnItem(&item);
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  hr = item->GetID(id);
  return FAILED(hr) ? error.TakeOver(hr, item.Get()) : hr;
}

}  // namespace

HRESULT KsOpenSiblingSection(CKSError& error, IUnknown* section, IKSInternalSection** sibling, IUnknown* errorSink) {
  if (!sibling) return error.Raise(E_POINTER);
  *sibling = nullptr;
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> ks;
  HRESULT hr = error.Ask(section, IID_IKSInternalSection, &ks);
  if (FAILED(hr)) return hr;
  BStr name;
  ComPtr<IKSExtendedDataStore2> dataStore;
  ComPtr<IKSContext> context;
  hr = ks->get_Name(&name);
  if (SUCCEEDED(hr)) hr = ks->get_DataStore(&dataStore);
  if (SUCCEEDED(hr)) hr = ks->get_Context(&context);
  if (FAILED(hr)) return error.TakeOver(hr, ks.Get());
  ComPtr<IKSSection> opened;
  hr = dataStore->OpenSection(name, context.Get(), 0, nullptr, 2, errorSink, &opened);
  if (FAILED(hr)) return error.TakeOver(hr, dataStore.Get());
  return error.Ask(opened.Get(), IID_IKSInternalSection, sibling);
}

HRESULT KsGetDocumentClass(CKSError& error, IUnknown* metaStore, IKSClass** cls) {
  return GetClassByName(error, metaStore, u"KSDocument", cls);
}

HRESULT KsGetFolderClass(CKSError& error, IUnknown* metaStore, IKSClass** cls) {
  return GetClassByName(error, metaStore, u"KSFolder", cls);
}

HRESULT KsGetPropertyDefFullName(CKSError& error, IUnknown* def, BSTR* name) {
  if (!name) return error.Raise(E_POINTER);
  *name = nullptr;
  if (!def) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSPropertyDef> internal;
  HRESULT hr = error.Ask(def, IID_IInternalKSPropertyDef, &internal);
  if (FAILED(hr)) return hr;
  hr = internal->GetFullName(name);
  return FAILED(hr) ? error.TakeOver(hr, internal.Get()) : hr;
}

HRESULT KsIsRelatedTo(CKSError& error, IUnknown* cls, IUnknown* def, BOOL* related) {
  return KsIsRelatedTo(&error, KsBaseForm::ObjectLayer, cls, def, related);
}

HRESULT KsFindClassOfReference(CKSError& error, IUnknown* metaStore, const OLECHAR* className, IUnknown** item,
                               IKSClass** cls) {
  if (!cls) return error.Raise(E_POINTER);
  *cls = nullptr;
  if (item) *item = nullptr;
  if (!metaStore || !className) return error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, metaStore, &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> store;
  hr = error.Ask(persistent.Get(), IID_IInternalKSObject2, &store);
  if (FAILED(hr)) return hr;
  BStr name(className);
  if (!name.Get()) return error.Raise(E_OUTOFMEMORY);
  ComPtr<IKSObject> entry;
  hr = store->FindChildByInternalName(kKsClassEntryKind, name, &entry);
  if (FAILED(hr)) return error.TakeOver(hr, store.Get());
  ComPtr<IInternalKSObject2> entryObject;
  hr = error.Ask(entry.Get(), IID_IInternalKSObject2, &entryObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> classItem;
  hr = entryObject->GetUniqueChild(kKsClassOfEntryKind, &classItem);
  if (FAILED(hr)) return error.TakeOver(hr, entryObject.Get());
  ComPtr<IInternalKSObject2> classObject;
  hr = error.Ask(classItem.Get(), IID_IInternalKSObject2, &classObject);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> typed;
  hr = classObject->GetTypedObject(&typed);
  if (FAILED(hr)) return error.TakeOver(hr, classObject.Get());
  hr = error.Ask(typed.Get(), IID_IKSClass, cls);
  if (SUCCEEDED(hr) && item) *item = classItem.Detach();
  return hr;
}

HRESULT KsResolvePropertyReference(CKSError& error, IUnknown* metaStore, const OLECHAR* reference, IKSClass** cls,
                                   DKSPropertyDef** def) {
  if (!cls || !def) return error.Raise(E_POINTER);
  *cls = nullptr;
  *def = nullptr;
  if (!metaStore || !reference) return error.Raise(E_INVALIDARG);
  std::u16string text(reference);
  size_t colon = text.find(u':');
  size_t period = colon == std::u16string::npos ? colon : text.find(u'.', colon + 1);
  if (period == std::u16string::npos || colon == 0 || period == colon + 1 || period + 1 == text.size()) {
    return error.Raise(E_INVALIDARG);
  }
  std::u16string className = text.substr(0, colon);
  std::u16string setName = text.substr(colon + 1, period - colon - 1);
  std::u16string propertyName = text.substr(period + 1);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = GetPropertySetByName(error, metaStore, setName.c_str(), &set);
  ComPtr<DKSPropertyDef> definition;
  if (SUCCEEDED(hr)) {
    hr = FindDefinition(error, set.Get(), propertyName.c_str(), &definition);
    if (hr == KSOM_E_KSPROPERTYDEFNOTFOUND) error.TakeOver(hr, set.Get());
  }
  ComPtr<IKSClass> found;
  if (SUCCEEDED(hr)) hr = KsFindClassOfReference(error, metaStore, className.c_str(), nullptr, &found);
  BOOL related = FALSE;
  if (SUCCEEDED(hr)) hr = KsIsRelatedTo(error, found.Get(), definition.Get(), &related);
  if (FAILED(hr)) return hr;
  if (!related) return error.Raise(E_INVALIDARG);
  *cls = found.Detach();
  *def = definition.Detach();
  return S_OK;
}

HRESULT KsGetRoutedPropertyDef(CKSError& error, IUnknown* section, IUnknown* metaStore, IUnknown* source,
                               const OLECHAR* name, DKSPropertyDef** def) {
  if (!def) return error.Raise(E_POINTER);
  *def = nullptr;
  if (!section || !metaStore || !name) return error.Raise(E_INVALIDARG);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = GetPropertySetByName(error, metaStore, kRoutedPropertySet, &set);
  if (FAILED(hr)) return hr;
  hr = FindDefinition(error, set.Get(), name, def);
  if (hr != KSOM_E_KSPROPERTYDEFNOTFOUND) return hr;
  error.ClearErrorInfo();
  RoutedTemplate routed;
  hr = ReadTemplate(error, source, &routed);
  if (SUCCEEDED(hr)) hr = CreateRoutedInSibling(error, section, name, routed);
  if (FAILED(hr)) return hr;
  // The sibling section committed the new definition; this section's set sees it now.
  hr = FindDefinition(error, set.Get(), name, def);
  if (hr == KSOM_E_KSPROPERTYDEFNOTFOUND) error.TakeOver(hr, set.Get());
  return hr;
}

HRESULT KsGetClassPropertySetIds(CKSError& error, IUnknown* wrapper, std::vector<GUID>* ids) {
  if (!ids) return error.Raise(E_POINTER);
  ids->clear();
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, wrapper, &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> internal;
  hr = error.Ask(persistent.Get(), IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> base;
  hr = internal->GetParentsQuery(&base);
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  ComPtr<IKSObjectQuery> query;
  hr = KsQueryRelated(base.Get(), kKsFieldPathParentLink, KsRelation::Kind2, false, &query);
  if (FAILED(hr)) return error.TakeOver(hr, base.Get());
  LONG count = 0;
  hr = query->get_Count(&count);
  ComPtr<IKSEngineQuery> list;
  if (SUCCEEDED(hr)) hr = query->get_EngineQuery(&list);
  if (FAILED(hr)) return error.TakeOver(hr, query.Get());
  std::vector<GUID> found;
  found.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (LONG i = 0; i < count; ++i) {
    GUID id{};
    hr = list->GetAt(static_cast<ULONG>(i), &id);
    if (FAILED(hr)) return error.TakeOver(hr, list.Get());
    found.push_back(id);
  }
  ids->swap(found);
  return S_OK;
}

HRESULT KsReopenObjectInSectionDirect(CKSError& error, IUnknown* section, IUnknown* persistent,
                                      IUnknown** object) {
  if (!object) return error.Raise(E_POINTER);
  *object = nullptr;
  if (!section || !persistent) return error.Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = ItemIdOf(error, persistent, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalSection> target;
  hr = error.Ask(section, IID_IKSInternalSection, &target);
  if (FAILED(hr)) return hr;
  IKSObject* opened = nullptr;
  hr = target->OpenObject(id, &opened);
  *object = opened;
  return FAILED(hr) ? error.TakeOver(hr, target.Get()) : hr;
}

HRESULT KsReopenObjectInSection(CKSError& error, IUnknown* section, IUnknown* row, IUnknown** object) {
  if (!object) return error.Raise(E_POINTER);
  *object = nullptr;
  if (!section || !row) return error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, row, &persistent);
  if (FAILED(hr)) return hr;
  return KsReopenObjectInSectionDirect(error, section, persistent.Get(), object);
}
