#include "edm/KsDiscardNewObject.h"

#include "CKSError.h"
#include "CKSPrivilegedAccess.h"

#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>

namespace edm {

namespace {

HRESULT Purge(IKSInternalSection* section, IKSObject* object) {
  GUID id{};
  HRESULT hr = object->GetID(&id);
  if (FAILED(hr)) return hr;
  CKSError scratch;  // what the steps report is not the caller's failure
  CKSPrivilegedAccess privileged(scratch);
  if (FAILED(hr = privileged.Enter(section))) return hr;
  return section->PurgeObject(id);
}

}  // namespace

void KsDiscardNewObject(IKSInternalSection* section, IKSObject* object) {
  ComPtr<IErrorInfo> kept;
  if (GetErrorInfo(0, &kept) != S_OK) kept.Reset();
  if (!object || FAILED(Purge(section, object))) section->Abort();
  SetErrorInfo(0, kept.Get());
}

}  // namespace edm
