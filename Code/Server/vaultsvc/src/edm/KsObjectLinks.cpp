#include "edm/KsObjectLinks.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace edm {

namespace {

// The IDs of the objects at the parent end of the object's links over link, in the object layer's order.
HRESULT ParentIds(CKSEDMBase* wrapper, IKSObject* object, REFGUID link, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = object->EnumParents(link, &links);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, object);
  KSLINK batch[64];
  for (;;) {
    ULONG fetched = 0;
    hr = links->Next(64, batch, &fetched);
    if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, links.Get());
    for (ULONG i = 0; i < fetched; ++i) ids->push_back(batch[i].parentId);
    if (hr == S_FALSE || fetched == 0) return S_OK;
  }
}

}  // namespace

HRESULT KsGetParentOverLink(CKSEDMBase* wrapper, IUnknown* model, IKSObject** parent) {
  if (!parent) return KsRaiseOn(wrapper, E_POINTER);
  *parent = nullptr;
  if (!model) return KsRaiseOn(wrapper, E_INVALIDARG);
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(wrapper, model, &object);
  if (FAILED(hr)) return hr;
  hr = object->GetUniqueParent(kKsFieldPathParentLink, parent);
  if (hr != KSOM_E_CANNOTGETUNIQUEPARENT) return FAILED(hr) ? KsTakeOverOn(wrapper, hr, object.Get()) : S_OK;
  // No owner is an answer, not a failure.
  if (wrapper) wrapper->Error().ClearErrorInfo();
  return S_OK;
}

HRESULT KsGetClassPropertySetIds(CKSEDMBase* wrapper, IUnknown* model, LONG* count, GUID** ids) {
  if (!count || !ids) return KsRaiseOn(wrapper, E_POINTER);
  *count = 0;
  *ids = nullptr;
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(wrapper, model, &object);
  if (FAILED(hr)) return hr;
  std::vector<GUID> found;
  hr = ParentIds(wrapper, object.Get(), kKsFieldPathParentLink, &found);
  if (FAILED(hr)) return hr;
  // One element at least, so that an object without links still gets an array the caller can free.
  auto* array = static_cast<GUID*>(std::malloc(sizeof(GUID) * (found.empty() ? 1 : found.size())));
  if (!array) return KsRaiseOn(wrapper, E_OUTOFMEMORY);
  for (size_t i = 0; i < found.size(); ++i) array[i] = found[i];
  *count = static_cast<LONG>(found.size());
  *ids = array;
  return S_OK;
}

HRESULT KsIsRelatedTo(CKSEDMBase* wrapper, IUnknown* cls, IUnknown* def, BOOL* related) {
  return ::KsIsRelatedTo(wrapper ? &wrapper->Error() : nullptr, KsBaseForm::VaultServer, cls, def, related);
}

HRESULT KsGetPropertyDefType(CKSEDMBase* wrapper, IUnknown* def, LONG* type) {
  if (!def) return KsRaiseOn(wrapper, E_INVALIDARG);
  if (!type) return KsRaiseOn(wrapper, E_POINTER);
  *type = 0;
  ComPtr<DKSPropertyDef> definition;
  HRESULT hr = def->QueryInterface(IID_DKSPropertyDef, reinterpret_cast<void**>(&definition));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, def);
  hr = definition->get_Type(type);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, definition.Get()) : hr;
}

namespace {

// The name asked for when the caller gives none: the default name of the order's string id.
HRESULT DefaultName(CKSEDMBase* wrapper, const KsDisplayNameLinks& links, BStr& name) {
  const UINT id = links.aFirst ? links.defaultNameIdA : links.defaultNameIdB;
  if (id == 0) return KsRaiseOn(wrapper, E_INVALIDARG);
  const OLECHAR* text = KsLoadStringCached(id);
  if (!text) return KsRaiseOn(wrapper, E_UNEXPECTED);
  name = BStr(text);
  return name.Get() ? S_OK : KsRaiseOn(wrapper, E_OUTOFMEMORY);
}

// The parent's proposal: free under first, and asked again under second when second has it already.
HRESULT ProposeName(CKSEDMBase* wrapper, IInternalKSObject* parent, REFGUID first, REFGUID second, BSTR name,
                    BSTR baseName, BStr& proposal) {
  HRESULT hr = parent->MakeUniqueDisplayName(first, name, baseName, &proposal);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, parent);
  LONG taken = 0;
  hr = parent->HasChildWithDisplayName(second, proposal, 0, nullptr, &taken);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, parent);
  if (!taken) return S_OK;
  if (wrapper) wrapper->Error().ClearErrorInfo();
  hr = parent->MakeUniqueDisplayName(second, name, baseName, &proposal);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, parent) : S_OK;
}

}  // namespace

HRESULT KsMakeUniqueDisplayName(CKSEDMBase* wrapper, IUnknown* newObject, IUnknown* parent,
                                const KsDisplayNameLinks& links, const OLECHAR* name, const OLECHAR* baseName) {
  if (!newObject || !parent) return KsRaiseOn(wrapper, E_INVALIDARG);
  const GUID& first = links.aFirst ? links.linkA : links.linkB;
  const GUID& second = links.aFirst ? links.linkB : links.linkA;
  BStr asked(name);
  BStr base(baseName);
  HRESULT hr = S_OK;
  if (!name && !baseName) hr = DefaultName(wrapper, links, asked);
  if (FAILED(hr)) return hr;
  if ((name && !asked.Get()) || (baseName && !base.Get())) return KsRaiseOn(wrapper, E_OUTOFMEMORY);
  ComPtr<IInternalKSObject> owner;
  hr = KsGetInternalObjectOf(wrapper, parent, &owner);
  if (FAILED(hr)) return hr;
  BStr proposal;
  hr = ProposeName(wrapper, owner.Get(), first, second, asked, base, proposal);
  if (FAILED(hr)) return hr;
  if (name && baseName && base.Length() < asked.Length() && proposal.View() != asked.View()) {
    // The name was renumbered from its base: what followed the base (a file name's extension) stays.
    std::u16string kept(proposal.View());
    kept.append(asked.View().substr(base.Length()));
    proposal = BStr(kept.c_str());
    if (!proposal.Get()) return KsRaiseOn(wrapper, E_OUTOFMEMORY);
  }
  ComPtr<IKSObject> object;
  hr = KsGetPersistentObjectInterface(wrapper, newObject, &object);
  if (FAILED(hr)) return hr;
  hr = object->PutDisplayName(proposal);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, object.Get()) : S_OK;
}

}  // namespace edm
