#include "edm/KsObjectSecurityFaces.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectFaces.h>

namespace edm {

namespace {

template <typename Call>
HRESULT WithSecurity(CKSError& error, IUnknown* object, Call call) {
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = error.Ask(object, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(call(security.Get()), security.Get());
}

}  // namespace

HRESULT KsReadSecurityData(CKSError& error, IUnknown* object, VARIANT* data) {
  return WithSecurity(error, object, [&](IKSObjectSecurity* security) { return security->GetObjectDescriptor(data); });
}

HRESULT KsWriteSecurityData(CKSError& error, IUnknown* object, VARIANT* data) {
  return WithSecurity(error, object, [&](IKSObjectSecurity* security) { return security->PutObjectDescriptor(data); });
}

HRESULT KsReadAccessRights(CKSError& error, IUnknown* object, LONG* rights) {
  return WithSecurity(error, object, [&](IKSObjectSecurity* security) { return security->GetObjectAccessMask(rights); });
}

HRESULT KsCheckEditRight(CKSError& error, IUnknown* object) {
  LONG rights = 0;
  const HRESULT hr = KsReadAccessRights(error, object, &rights);
  if (FAILED(hr)) return hr;
  return (rights & kKsRightEdit) ? S_OK : error.Raise(E_ACCESSDENIED);
}

}  // namespace edm
