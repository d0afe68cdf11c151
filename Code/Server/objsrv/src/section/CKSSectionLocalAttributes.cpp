// The table of the vault's local attributes: the property definitions marked "_PROPERTY_LOCATION" 1, named
// "set.property" with their effectivity kinds, sorted by name without regard to case. Built once from the schema
// and kept for the section's life; a vault without such definitions keeps nothing, so the next call tries again.
#include "CKSSection.h"
#include "KsModelIds.h"

#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Base/WideString.h>
#include <Engine/EngineQuery.h>

#include <algorithm>

namespace {

constexpr GUID kSchemaPropertySetsLink = {0x04750717, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};

void FreeEntries(std::vector<KSLOCALATTRIBUTE>& entries) {
  for (KSLOCALATTRIBUTE& entry : entries) SysFreeString(entry.name);
  entries.clear();
}

}  // namespace

void CKSSection::FreeLocalAttributes() {
  for (LONG i = 0; i < localAttributeCount_; ++i) SysFreeString(localAttributes_[i].name);
  CoTaskMemFree(localAttributes_);
  localAttributes_ = nullptr;
  localAttributeCount_ = 0;
}

HRESULT CKSSection::GetLocalAttributes(LONG* count, KSLOCALATTRIBUTE** table) {
  if (!count || !table) return Error().Raise(E_INVALIDARG);
  *count = 0;
  *table = nullptr;
  if (!localAttributes_) {
    std::vector<KSLOCALATTRIBUTE> entries;
    HRESULT hr = Error().Guard([&] { return BuildLocalAttributes(entries); });
    if (FAILED(hr)) {
      FreeEntries(entries);
      return hr;
    }
    auto* kept = static_cast<KSLOCALATTRIBUTE*>(CoTaskMemAlloc(sizeof(KSLOCALATTRIBUTE) * entries.size()));
    if (!kept) {
      FreeEntries(entries);
      return Error().Raise(E_OUTOFMEMORY);
    }
    std::copy(entries.begin(), entries.end(), kept);
    localAttributes_ = kept;
    localAttributeCount_ = static_cast<LONG>(entries.size());
  }
  *count = localAttributeCount_;
  *table = localAttributes_;
  return S_OK;
}

HRESULT CKSSection::BuildLocalAttributes(std::vector<KSLOCALATTRIBUTE>& entries) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  BStr ownNamePath, kindsPath, setNamePath;
  if (FAILED(hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMMONPROPERTYSET, IDS_PN_INTERNALNAME, &ownNamePath)) ||
      FAILED(hr = KsGetPropertyPathInSet(Error(), IDS_PN_PROPERTYDEFPROPERTYSET, IDS_PN_EFFECTIVITYTYPES,
                                         &kindsPath)) ||
      FAILED(hr = KsGetPropertyPathInSet(Error(), IDS_PN_COMMONPROPERTYSET, IDS_PN_INTERNALNAME, &setNamePath))) {
    return hr;
  }
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  // The definitions of the schema's property sets that are marked local.
  ComPtr<IUnknown> made;
  hr = service->CreateQuery(0, 1, 0, 0, &made);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  ComPtr<IKSEngineQuery> all, sets, definitions, marked;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, all.ReleaseAndGetAddressOf()))) return hr;
  GUID setsLink = kSchemaPropertySetsLink, definitionLink = kKsPropertySetDefinitionLink;
  if (FAILED(hr = all->StepLink(1, &setsLink, 0, 1, 0, nullptr, 0, sets.ReleaseAndGetAddressOf())) ||
      FAILED(hr = sets->StepLink(1, &definitionLink, 0, 1, 0, nullptr, 0, definitions.ReleaseAndGetAddressOf()))) {
    return Error().TakeOver(hr, all.Get());
  }
  BStr locationPath(u"_PROPERTY_LOCATION");
  BSTR paths[1] = {locationPath.Get()};
  ULONG operators[1] = {1};
  VARIANT values[1];
  values[0].vt = VT_I4;
  values[0].lVal = 1;
  hr = definitions->Select(0, 1, paths, operators, values, 0, nullptr, 0, marked.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().TakeOver(hr, definitions.Get());
  ULONG count = 0;
  if (FAILED(hr = marked->Count(&count))) return Error().TakeOver(hr, marked.Get());
  if (count == 0) return Error().Raise(E_UNEXPECTED);

  const LONG levels = contextPath_.GetLevelCount();
  GUID* levelIds = const_cast<GUID*>(contextPath_.GetLevelIds());
  for (ULONG i = 0; i < count; ++i) {
    GUID id{};
    if (FAILED(hr = marked->GetAt(i, &id))) return Error().TakeOver(hr, marked.Get());
    // A definition that cannot be read is passed over; its failure stays in the error object.
    ComPtr<IKSItem> definition, set;
    if (FAILED(hr = service->OpenItem(id, &definition))) {
      Error().TakeOver(hr, service.Get());
      continue;
    }
    GUID role = kKsPropertySetDefinitionLink;
    ComPtr<IEnumKSLINK> parents;
    KSLINK link{};
    ULONG fetched = 0;
    if (FAILED(hr = definition->EnumParents(&role, 1, 1, levels, levelIds, &parents)) ||
        FAILED(hr = parents->Next(1, &link, &fetched)) || fetched == 0 ||
        FAILED(hr = service->OpenItem(link.parentId, &set))) {
      if (FAILED(hr)) Error().TakeOver(hr, definition.Get());
      continue;
    }
    VariantValue ownName, kinds, setName;
    if (FAILED(hr = definition->GetAttribute(ownNamePath.Get(), levels, levelIds, &ownName)) ||
        FAILED(hr = definition->GetAttribute(kindsPath.Get(), levels, levelIds, &kinds)) ||
        FAILED(hr = set->GetAttribute(setNamePath.Get(), levels, levelIds, &setName))) {
      Error().TakeOver(hr, definition.Get());
      continue;
    }
    if (kinds.Type() != VT_I4 || ownName.Type() != VT_BSTR || setName.Type() != VT_BSTR) continue;
    BSTR name = nullptr;
    if (FAILED(hr = KsJoinDotted(Error(), setName.Get().bstrVal, ownName.Get().bstrVal, &name))) return hr;
    entries.push_back({name, kinds.Get().lVal});
  }
  std::sort(entries.begin(), entries.end(), [](const KSLOCALATTRIBUTE& a, const KSLOCALATTRIBUTE& b) {
    if (!a.name || !b.name) return !a.name && b.name;  // a null name sorts first
    return CvICompare(a.name, b.name) < 0;
  });
  return S_OK;
}
