#include "edm/KsLinkedIds.h"

#include "CKSError.h"

#include <objsrv/KsomErrors.h>

#include <Com/ComPtr.h>

namespace edm {

HRESULT KsLinkedIds(CKSError& error, IKSObject* object, REFGUID link, bool parents, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = parents ? object->EnumParents(link, &links) : object->EnumChildren(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links ? links->Next(1, &record, &fetched) : S_FALSE;
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (hr != S_OK || fetched != 1) return S_OK;
    ids->push_back(parents ? record.parentId : record.childId);
  }
}

HRESULT KsUniqueLinked(CKSError& error, IKSObject* object, REFGUID link, bool parent, IKSObject** found) {
  *found = nullptr;
  const HRESULT hr = parent ? object->GetUniqueParent(link, found) : object->GetUniqueChild(link, found);
  if (hr == (parent ? KSOM_E_CANNOTGETUNIQUEPARENT : KSOM_E_CANNOTGETUNIQUECHILD)) {
    error.ClearErrorInfo();
    if (*found) (*found)->Release();
    *found = nullptr;
    return S_FALSE;
  }
  if (SUCCEEDED(hr) && !*found) return error.Raise(E_UNEXPECTED);
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

}  // namespace edm
