#include "KsLinkedIds.h"

#include "CKSError.h"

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

}  // namespace edm
