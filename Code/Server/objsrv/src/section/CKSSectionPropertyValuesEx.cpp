// Named values written to every object of the current work package in one call: each object's item is marked as
// last used in the current context and receives every value, at the level and with the context scope its scope
// code selects (the same mapping the persistent object uses for a property's effectivity). The codes are checked
// before anything is written.
#include "CKSSection.h"

#include "KsEngineSetIds.h"
#include "KsObjectRoutines.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>

#include <vector>

namespace {

constexpr LONG kHighestScope = 5;

// Scope code -> (engine mode, whether the value is written at the current context path).
struct ScopeWrite {
  LONG mode;
  bool atPath;
};

ScopeWrite WriteOfScope(LONG scope) {
  switch (scope) {
    case 1:
    case 2:
      return {1, true};
    case 3:
      return {1, false};
    case 5:
      return {0, true};
    default:  // 0 and 4
      return {0, false};
  }
}

}  // namespace

HRESULT CKSSection::SavePropertyValuesEx(LONG count, BSTR* names, LONG* scopes, VARIANT* values) {
  if (count < 0 || (count > 0 && (!names || !scopes || !values))) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  const LONG levels = contextPath_.GetLevelCount();
  if (levels < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  for (LONG i = 0; i < count; ++i) {
    if (!names[i] || !*names[i] || scopes[i] < 0 || scopes[i] > kHighestScope) return Error().Raise(E_INVALIDARG);
  }
  ComPtr<IKSObjectQuery> package;
  if (FAILED(hr = get_WorkPackage(&package))) return hr;
  ComPtr<IKSEngineQuery> set;
  if (FAILED(hr = package->get_EngineQuery(&set))) return Error().TakeOver(hr, package.Get());
  std::vector<GUID> ids;
  if (FAILED(hr = KsEngineSetIds(Error(), set.Get(), ids))) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  GUID* path = const_cast<GUID*>(contextPath_.GetLevelIds());
  for (const GUID& id : ids) {
    ComPtr<IKSItem> item;
    if (FAILED(hr = service->OpenItem(id, &item))) return Error().TakeOver(hr, service.Get());
    GUID current = path[levels - 1];
    hr = KsLastContextId(Error(), false, item.Get(), path, contextPath_.GetLevelFlags(levels - 1), &current);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      const ScopeWrite write = WriteOfScope(scopes[i]);
      hr = item->SetAttribute(names[i], write.mode, write.atPath ? levels : 0, write.atPath ? path : nullptr,
                              values[i]);
      // Emptying a value that was never there leaves it as asked.
      if (hr == KSCI_E_NOATTRIBUTE && values[i].vt == VT_EMPTY) {
        Error().ClearErrorInfo();
        continue;
      }
      if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    }
  }
  return S_OK;
}
