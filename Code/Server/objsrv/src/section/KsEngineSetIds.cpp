#include "KsEngineSetIds.h"

HRESULT KsEngineSetIds(CKSError& error, IKSEngineQuery* set, std::vector<GUID>& ids) {
  ULONG count = 0;
  HRESULT hr = set->Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, set);
  ids.assign(count, GUID{});
  for (ULONG i = 0; i < count; ++i) {
    if (FAILED(hr = set->GetAt(i, &ids[i]))) return error.TakeOver(hr, set);
  }
  return S_OK;
}
