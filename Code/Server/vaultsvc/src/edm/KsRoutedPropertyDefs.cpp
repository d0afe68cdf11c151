#include "edm/KsRoutedPropertyDefs.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsSecondSection.h"
#include "KsWrapperErrors.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr OLECHAR kRoutedPropertySet[] = u"RoutedPropertySet";

// What a routed definition takes over from its source.
struct RoutedSource {
  LONG type = 0;
  LONG effectivity = 0;
  BStr displayName;
};

HRESULT ReadSource(CKSEDMBase* wrapper, IUnknown* source, RoutedSource* out) {
  ComPtr<DKSPropertyDef> def;
  HRESULT hr = wrapper->Error().Ask(source, IID_DKSPropertyDef, &def);
  if (FAILED(hr)) return hr;
  hr = def->get_Type(&out->type);
  if (SUCCEEDED(hr)) hr = def->get_EffectivityTypes(&out->effectivity);
  if (SUCCEEDED(hr)) hr = def->get_DisplayName(&out->displayName);
  return FAILED(hr) ? wrapper->Error().TakeOver(hr, def.Get()) : hr;
}

HRESULT RoutedSet(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IKSPropertySet** set) {
  BStr name(kRoutedPropertySet);
  if (!name.Get()) return wrapper->Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = metaStore->GetPropertySet(name, set);
  return FAILED(hr) ? wrapper->Error().TakeOver(hr, metaStore) : hr;
}

// The definition of that name in set; KSOM_E_KSPROPERTYDEFNOTFOUND is handed back untouched.
HRESULT FindDefinition(CKSEDMBase* wrapper, IKSPropertySet* set, BSTR name, DKSPropertyDef** def) {
  DKSPropertyDef2* found = nullptr;
  HRESULT hr = set->GetPropertyDef(name, &found);
  *def = found;
  if (FAILED(hr) && hr != KSOM_E_KSPROPERTYDEFNOTFOUND) return wrapper->Error().TakeOver(hr, set);
  return hr;
}

// Locks or unlocks the persistent object of set; a lock the engine holds already counts as done.
HRESULT LockSet(CKSEDMBase* wrapper, IKSPropertySet* set, bool lock) {
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(wrapper, set, &object);
  ComPtr<IKSExtendedObject> extended;
  if (SUCCEEDED(hr)) hr = wrapper->Error().Ask(object.Get(), IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = lock ? extended->Lock(0, 0, 0) : extended->Unlock(0, 0, 0);
  if (hr == E_KSCI_LOCKED) {
    wrapper->Error().ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? wrapper->Error().TakeOver(hr, extended.Get()) : hr;
}

// Makes the definition in set (unlocked for it and locked again whatever happens).
HRESULT CreateDefinition(CKSEDMBase* wrapper, IKSPropertySet* set, BSTR name, const RoutedSource& source) {
  HRESULT hr = LockSet(wrapper, set, false);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet2> typed;
  hr = wrapper->Error().Ask(set, IID_IKSPropertySet2, &typed);
  ComPtr<DKSPropertyDef2> created;
  if (SUCCEEDED(hr)) {
    hr = typed->CreatePropertyDefOfType(name, source.effectivity, source.type, &created);
    if (FAILED(hr)) wrapper->Error().TakeOver(hr, typed.Get());
  }
  if (SUCCEEDED(hr)) {
    hr = created->put_DisplayName(source.displayName);
    if (FAILED(hr)) wrapper->Error().TakeOver(hr, created.Get());
  }
  HRESULT locked = LockSet(wrapper, set, true);
  return FAILED(hr) ? hr : locked;
}

// Makes the definition in the routed set of a second section and commits that section.
HRESULT CreateInSecondSection(CKSEDMBase* wrapper, BSTR name, const RoutedSource& source) {
  ComPtr<IKSSection> second;
  HRESULT hr = KsOpenSecondSection(*wrapper, &second);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = second->get_MetaStore(&metaStore);
  if (FAILED(hr)) return wrapper->Error().TakeOver(hr, second.Get());
  ComPtr<IKSPropertySet> set;
  hr = RoutedSet(wrapper, metaStore.Get(), &set);
  if (SUCCEEDED(hr)) hr = CreateDefinition(wrapper, set.Get(), name, source);
  if (FAILED(hr)) return hr;
  hr = second->Commit();
  return FAILED(hr) ? wrapper->Error().TakeOver(hr, second.Get()) : hr;
}

}  // namespace

HRESULT KsGetRoutedPropertyDef(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IUnknown* source, const OLECHAR* name,
                               DKSPropertyDef** def) {
  if (!def) return KsRaiseOn(wrapper, E_POINTER);
  *def = nullptr;
  if (!metaStore || !source || !name) return KsRaiseOn(wrapper, E_POINTER);
  if (!wrapper || !wrapper->GetSection()) return KsRaiseOn(wrapper, E_UNEXPECTED);
  BStr text(name);
  if (!text.Get()) return wrapper->Error().Raise(E_OUTOFMEMORY);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = RoutedSet(wrapper, metaStore, &set);
  if (FAILED(hr)) return hr;
  hr = FindDefinition(wrapper, set.Get(), text, def);
  if (hr != KSOM_E_KSPROPERTYDEFNOTFOUND) return hr;
  wrapper->Error().ClearErrorInfo();
  RoutedSource routed;
  hr = ReadSource(wrapper, source, &routed);
  if (SUCCEEDED(hr)) hr = CreateInSecondSection(wrapper, text, routed);
  if (FAILED(hr)) return hr;
  // The second section committed the definition: this section's set sees it now.
  hr = FindDefinition(wrapper, set.Get(), text, def);
  if (hr == KSOM_E_KSPROPERTYDEFNOTFOUND) wrapper->Error().TakeOver(hr, set.Get());
  return hr;
}

}  // namespace edm
