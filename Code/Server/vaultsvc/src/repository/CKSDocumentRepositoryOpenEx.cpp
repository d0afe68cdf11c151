// Opening with a moment or work package named in any of the forms clients have: a date, a baseline (by name or
// object), a work package (by path or object). Baselines are not served yet: those forms are refused with
// E_NOTIMPL rather than opened at some other moment.
#include "CKSDocumentRepository.h"

#include "KsEdmCodes.h"

#include <new>

namespace {

VARTYPE BaseType(const VARIANT* value) { return value ? static_cast<VARTYPE>(value->vt & ~VT_BYREF) : VT_EMPTY; }

IDispatch* DispatchOf(const VARIANT* value) {
  return (value->vt & VT_BYREF) ? (value->ppdispVal ? *value->ppdispVal : nullptr) : value->pdispVal;
}

bool IsNone(const VARIANT* value) {
  switch (BaseType(value)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR: return true;
    default: return false;
  }
}

}  // namespace

HRESULT CKSDocumentRepository::OpenRepositoryEx(BSTR dataStore, BSTR vaultName, VARIANT* moment,
                                                VARIANT* workPackage, VARIANT_BOOL userMode,
                                                IDispatch* environment, LONG transactionMode,
                                                IUnknown* asyncErrorSink) {
  return Error().Guard([&] {
    if (GetSection()) return Error().Raise(KSEDM_E_ALREADYOPENED);
    VARIANT date;
    VariantInit(&date);
    switch (BaseType(moment)) {
      case VT_EMPTY:
      case VT_NULL:
      case VT_ERROR: break;
      case VT_DATE:
        date.vt = VT_DATE;
        date.date = (moment->vt & VT_BYREF) ? *moment->pdate : moment->date;
        break;
      case VT_BSTR: return Error().Raise(E_NOTIMPL);  // a baseline by name
      case VT_DISPATCH:
        if (!DispatchOf(moment)) return Error().Raise(E_INVALIDARG);
        return Error().Raise(E_NOTIMPL);  // a baseline object
      default: return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IDispatch> package;
    ComPtr<CKSDocumentRepository> temporary;
    if (!IsNone(workPackage)) {
      switch (BaseType(workPackage)) {
        case VT_BSTR: {
          const BSTR path = (workPackage->vt & VT_BYREF) ? *workPackage->pbstrVal : workPackage->bstrVal;
          if (!path || !SysStringLen(path)) break;
          const HRESULT hr = WorkPackageOfPath(dataStore, vaultName, environment, asyncErrorSink, path, temporary,
                                               &package);
          if (FAILED(hr)) {
            if (temporary) temporary->CloseConnections();
            return hr;
          }
          break;
        }
        case VT_DISPATCH:
          if (!DispatchOf(workPackage)) return Error().Raise(E_INVALIDARG);
          package = ComPtr<IDispatch>(DispatchOf(workPackage));
          break;
        default: return Error().Raise(E_INVALIDARG);
      }
    }
    const HRESULT hr = OpenSection(dataStore, vaultName, &date, package.Get(), userMode, environment,
                                   transactionMode, asyncErrorSink);
    // The work package found through the temporary repository lives in its section: both go now.
    package.Reset();
    if (temporary) temporary->CloseConnections();
    return hr;
  });
}

HRESULT CKSDocumentRepository::WorkPackageOfPath(BSTR dataStore, BSTR vaultName, IDispatch* environment,
                                                 IUnknown* asyncErrorSink, BSTR path,
                                                 ComPtr<CKSDocumentRepository>& temporary, IDispatch** workPackage) {
  *workPackage = nullptr;
  temporary.Attach(new (std::nothrow) CKSDocumentRepository(Module()));
  if (!temporary) return Error().Raise(E_OUTOFMEMORY);
  CKSDocumentRepository* lookup = temporary.Get();
  IUnknown* face = static_cast<IKSDocumentRepository31*>(lookup);
  HRESULT hr = lookup->OpenRepository(dataStore, vaultName, nullptr, nullptr, VARIANT_TRUE, environment, 1,
                                      asyncErrorSink);
  if (SUCCEEDED(hr)) hr = lookup->GetAnyWorkPackage(path, workPackage);
  return FAILED(hr) ? Error().TakeOver(hr, face) : S_OK;
}
