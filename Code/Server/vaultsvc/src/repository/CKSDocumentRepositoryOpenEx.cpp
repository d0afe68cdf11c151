// Opening with a moment or work package named in any of the forms clients have: a date, a baseline (by name or
// object), a work package (by path or object). Baselines and work packages are the work-package model's objects;
// until this server offers them, those forms are refused with E_NOTIMPL rather than opened somewhere else.
#include "CKSDocumentRepository.h"

#include "KsEdmCodes.h"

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
    if (!IsNone(workPackage)) {
      switch (BaseType(workPackage)) {
        case VT_BSTR: {
          const BSTR path = (workPackage->vt & VT_BYREF) ? *workPackage->pbstrVal : workPackage->bstrVal;
          if (path && SysStringLen(path)) return Error().Raise(E_NOTIMPL);  // a work package by path
          break;
        }
        case VT_DISPATCH:
          if (!DispatchOf(workPackage)) return Error().Raise(E_INVALIDARG);
          return Error().Raise(E_NOTIMPL);  // a work package object
        default: return Error().Raise(E_INVALIDARG);
      }
    }
    return OpenSection(dataStore, vaultName, &date, userMode, environment, transactionMode, asyncErrorSink);
  });
}
