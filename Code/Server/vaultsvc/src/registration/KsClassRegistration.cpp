// The schema registration's rules for classes other rooms make, each through a register object of its own.
#include "edm/KsClassRegistration.h"

#include "registration/CKSEDMRegister.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

// The register's failure becomes the caller's, as the caller's own published error.
HRESULT HandOverFailure(CKSError& error, CKSEDMRegister& registration, HRESULT hr) {
  error.AssignFrom(registration.Error());
  error.Publish();
  return hr;
}

}  // namespace

HRESULT KsAddPropertySetsToClass(CKSError& error, IUnknown* object, std::span<const UINT> setNameIds, IKSClass* cls) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  for (UINT set : setNameIds) {
    hr = registration->AddPropertySetToClass(object, set, cls);
    if (FAILED(hr)) return HandOverFailure(error, *registration.Get(), hr);
  }
  return S_OK;
}

HRESULT KsRegisterFolderClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  hr = registration->RegisterFolderClassSecurity(object, cls);
  return FAILED(hr) ? HandOverFailure(error, *registration.Get(), hr) : hr;
}

HRESULT KsRegisterWorkAreaClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  hr = registration->RegisterWorkAreaClassSecurity(object, cls);
  if (FAILED(hr)) return error.TakeOver(hr, static_cast<IKSRegisterBehavior*>(registration.Get()));
  return hr;
}

}  // namespace edm
