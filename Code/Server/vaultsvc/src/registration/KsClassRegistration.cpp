// The schema registration's rules for classes other rooms make, each run on a register object: the caller's, or
// one of its own.
#include "edm/KsClassRegistration.h"

#include "registration/CKSEDMRegister.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

// How a failure of the register becomes the caller's.
enum class HandOver {
  kPublish,   // the register's error assigned to the caller's and published
  kTakeOver,  // taken over from the register object (and logged when its code is a logged one)
};

// Runs rule on given (a register made by KsMakeClassRegister) or, with none, on a register object of its own; a
// register that cannot be made is raised on error, a failure of rule handed over as handOver says.
template <class Rule>
HRESULT OnRegister(CKSError& error, IKSRegisterBehavior* given, HandOver handOver, Rule rule) {
  ComPtr<CKSEDMRegister> own;
  CKSEDMRegister* registration = static_cast<CKSEDMRegister*>(given);
  if (!registration) {
    const HRESULT made = CKSEDMRegister::Create(&own);
    if (FAILED(made)) return error.Raise(made);
    registration = own.Get();
  }
  const HRESULT hr = rule(*registration);
  if (SUCCEEDED(hr)) return hr;
  if (handOver == HandOver::kTakeOver) return error.TakeOver(hr, static_cast<IKSRegisterBehavior*>(registration));
  error.AssignFrom(registration->Error());
  error.Publish();
  return hr;
}

}  // namespace

HRESULT KsMakeClassRegister(CKSError& error, IKSRegisterBehavior** registration) {
  ComPtr<CKSEDMRegister> made;
  const HRESULT hr = CKSEDMRegister::Create(&made);
  if (FAILED(hr)) return error.Raise(hr);
  *registration = static_cast<IKSRegisterBehavior*>(made.Detach());
  return S_OK;
}

HRESULT KsAddPropertySetsToClass(CKSError& error, IUnknown* object, std::span<const UINT> setNameIds, IKSClass* cls) {
  return OnRegister(error, nullptr, HandOver::kPublish, [&](CKSEDMRegister& registration) {
    for (UINT set : setNameIds) {
      const HRESULT hr = registration.AddPropertySetToClass(object, set, cls);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT KsRegisterFolderClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls) {
  return OnRegister(error, nullptr, HandOver::kPublish, [&](CKSEDMRegister& registration) {
    return registration.RegisterFolderClassSecurity(object, cls);
  });
}

HRESULT KsRegisterWorkAreaClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls,
                                        IKSRegisterBehavior* registration) {
  return OnRegister(error, registration, HandOver::kTakeOver, [&](CKSEDMRegister& made) {
    return made.RegisterWorkAreaClassSecurity(object, cls);
  });
}

HRESULT KsRegisterDocumentClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls,
                                        IKSRegisterBehavior* registration) {
  return OnRegister(error, registration, HandOver::kTakeOver, [&](CKSEDMRegister& made) {
    return made.RegisterDocumentClassSecurity(object, cls);
  });
}

HRESULT KsAddPropertySetToEachClass(CKSError& error, std::span<const ComPtr<IKSClass>> classes, UINT setNameId) {
  return OnRegister(error, nullptr, HandOver::kTakeOver, [&](CKSEDMRegister& registration) {
    HRESULT hr = S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < classes.size(); ++i) {
      hr = registration.AddPropertySetToClass(classes[i].Get(), setNameId, classes[i].Get());
    }
    return hr;
  });
}

HRESULT KsAddUpgradePrivileges(CKSError& error, IUnknown* object, LONG storedVersion) {
  return OnRegister(error, nullptr, HandOver::kTakeOver, [&](CKSEDMRegister& registration) {
    return registration.AddUpgradePrivileges(object, storedVersion);
  });
}

}  // namespace edm
