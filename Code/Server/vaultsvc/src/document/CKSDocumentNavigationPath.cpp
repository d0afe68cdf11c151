// The document's path in a navigation view: its values of the properties the view's levels group by, one per
// level from the first level down. Each level's one property is evaluated for the document by the section on its
// own, and the values are handed out in level order.
#include "document/CKSDocument.h"

#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>

#include <vector>

namespace edm {

HRESULT CKSDocument::get_NavigationPath(IDispatch* view, VARIANT* values) {
  return Error().Guard([&] {
    if (!view || !values) return Error().Raise(E_INVALIDARG);
    VariantInit(values);
    HRESULT hr = NeedBound();
    ComPtr<IKSNavigationView> navigation;
    if (SUCCEEDED(hr)) hr = Error().Ask(view, IID_IKSNavigationView, navigation.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSNavigationLevel> level;
    hr = navigation->get_FirstLevel(&level);
    if (hr == KSEDM_E_NONEXTNAVIGATIONLEVEL) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, navigation.Get());
    std::vector<ComPtr<IDispatch>> definitions;
    if (FAILED(hr = CollectNavigationLevels(level.Get(), &definitions))) return hr;
    return EvaluateNavigationPath(definitions, values);
  });
}

// The one property of each level, from level down the chain; a level without a property or with several ends the
// walk with a failure.
HRESULT CKSDocument::CollectNavigationLevels(IKSNavigationLevel* first, std::vector<ComPtr<IDispatch>>* definitions) {
  ComPtr<IKSNavigationLevel> level(first);
  for (;;) {
    ComPtr<IKSTableViewCollection> properties;
    HRESULT hr = level->get_PropertyDefs(&properties);
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = properties->get_Count(&count);
    BStr displayName;
    if (SUCCEEDED(hr)) hr = level->get_DisplayName(&displayName);
    if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
    if (count == 0) return Error().Raise(KSEDM_E_NOLEVELPROPERTIESDEFINED, 0, displayName.Get());
    if (count > 1) return Error().Raise(E_NOTIMPL);
    VariantValue first(LONG{0}), item;
    hr = properties->Item(first.Get(), item.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, properties.Get());
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
    definitions->emplace_back(item.Get().pdispVal);
    ComPtr<IKSNavigationLevel> next;
    hr = level->get_NextLevel(&next);
    if (hr == KSEDM_E_NONEXTNAVIGATIONLEVEL) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
    level = next;
  }
}

// VT_ARRAY | VT_VARIANT of the document's value of each definition, in the given order.
HRESULT CKSDocument::EvaluateNavigationPath(const std::vector<ComPtr<IDispatch>>& definitions, VARIANT* values) {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(definitions.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  VariantValue result;
  result.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  result.Ptr()->parray = array;
  IUnknown* self = static_cast<IKSDocument17*>(this);
  for (size_t i = 0; i < definitions.size(); ++i) {
    VARIANT definition;
    definition.vt = VT_DISPATCH;
    definition.pdispVal = definitions[i].Get();  // borrowed
    LONG status = 0;
    VariantValue read;
    hr = section->LoadPropertyValues(self, definition, &status, read.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
    SAFEARRAY* cells = read.Type() == (VT_ARRAY | VT_VARIANT) ? read.Get().parray : nullptr;
    if (!cells || cells->cDims != 1 || cells->rgsabound[0].cElements != 1) return Error().Raise(E_UNEXPECTED);
    hr = VariantCopy(&static_cast<VARIANT*>(array->pvData)[i], &static_cast<VARIANT*>(cells->pvData)[0]);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  result.Detach(values);
  return S_OK;
}

}  // namespace edm
