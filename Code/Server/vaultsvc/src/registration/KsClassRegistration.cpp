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

HRESULT KsRegisterDocumentClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  hr = registration->RegisterDocumentClassSecurity(object, cls);
  if (FAILED(hr)) return error.TakeOver(hr, static_cast<IKSRegisterBehavior*>(registration.Get()));
  return hr;
}

HRESULT KsAddPropertySetToEachClass(CKSError& error, std::span<const ComPtr<IKSClass>> classes, UINT setNameId) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  for (size_t i = 0; SUCCEEDED(hr) && i < classes.size(); ++i) {
    hr = registration->AddPropertySetToClass(classes[i].Get(), setNameId, classes[i].Get());
    if (FAILED(hr)) error.TakeOver(hr, static_cast<IKSRegisterBehavior*>(registration.Get()));
  }
  return hr;
}

HRESULT KsAddUpgradePrivileges(CKSError& error, IUnknown* object, LONG storedVersion) {
  ComPtr<CKSEDMRegister> registration;
  HRESULT hr = CKSEDMRegister::Create(&registration);
  if (FAILED(hr)) return error.Raise(hr);
  hr = registration->AddUpgradePrivileges(object, storedVersion);
  if (FAILED(hr)) error.TakeOver(hr, static_cast<IKSRegisterBehavior*>(registration.Get()));
  return hr;
}

}  // namespace edm
