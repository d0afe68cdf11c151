// Opening with a moment or work package named in any of the forms clients have: a date, a baseline (by name or
// object), a work package (by path or object). A baseline stands for its moment: the vault is opened as it was
// then. Names and paths are looked up in a short-lived repository of the same vault at its current state, closed
// once the open is done (it holds a section of its own, which must not outlive the lookup).
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsBaseline.h>

#include <new>

namespace {

VARTYPE BaseType(const VARIANT* value) { return value ? static_cast<VARTYPE>(value->vt & ~VT_BYREF) : VT_EMPTY; }

IDispatch* DispatchOf(const VARIANT* value) {
  return (value->vt & VT_BYREF) ? (value->ppdispVal ? *value->ppdispVal : nullptr) : value->pdispVal;
}

BSTR TextOf(const VARIANT* value) {
  return (value->vt & VT_BYREF) ? (value->pbstrVal ? *value->pbstrVal : nullptr) : value->bstrVal;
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
    ComPtr<CKSDocumentRepository> temporary;
    ComPtr<IDispatch> package;
    const HRESULT hr = [&] {
      const auto lookup = [&] {
        return temporary ? S_OK
                         : OpenTemporaryRepository(dataStore, vaultName, environment, asyncErrorSink, temporary);
      };
      VARIANT date;
      VariantInit(&date);
      HRESULT result = S_OK;
      switch (BaseType(moment)) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_ERROR: break;
        case VT_DATE:
          date.vt = VT_DATE;
          date.date = (moment->vt & VT_BYREF) ? *moment->pdate : moment->date;
          break;
        case VT_BSTR: {
          ComPtr<IDispatch> baseline;
          if (FAILED(result = lookup())) return result;
          result = temporary->GetBaseline(TextOf(moment), &baseline);
          if (FAILED(result)) {
            return Error().TakeOver(result, static_cast<IKSDocumentRepository31*>(temporary.Get()));
          }
          if (FAILED(result = MomentOfBaseline(baseline.Get(), &date))) return result;
          break;
        }
        case VT_DISPATCH:
          if (!DispatchOf(moment)) return Error().Raise(E_INVALIDARG);
          if (FAILED(result = MomentOfBaseline(DispatchOf(moment), &date))) return result;
          break;
        default: return Error().Raise(E_INVALIDARG);
      }
      if (!IsNone(workPackage)) {
        switch (BaseType(workPackage)) {
          case VT_BSTR: {
            const BSTR path = TextOf(workPackage);
            if (!path || !SysStringLen(path)) break;
            if (FAILED(result = lookup())) return result;
            result = temporary->GetAnyWorkPackage(path, &package);
            if (FAILED(result)) {
              return Error().TakeOver(result, static_cast<IKSDocumentRepository31*>(temporary.Get()));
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
      return OpenSection(dataStore, vaultName, &date, package.Get(), userMode, environment, transactionMode,
                         asyncErrorSink);
    }();
    // The work package found through the temporary repository lives in its section: both go now.
    package.Reset();
    if (temporary) temporary->CloseConnections();
    return hr;
  });
}

HRESULT CKSDocumentRepository::MomentOfBaseline(IDispatch* baseline, VARIANT* date) {
  ComPtr<IKSBaseline> found;
  HRESULT hr = Error().Ask(baseline, IID_IKSBaseline, &found);
  if (FAILED(hr)) return hr;
  DATE moment = 0;
  if (FAILED(hr = found->get_MomentDate(&moment))) return Error().TakeOver(hr, found.Get());
  VariantClear(date);
  date->vt = VT_DATE;
  date->date = moment;
  return S_OK;
}

HRESULT CKSDocumentRepository::OpenTemporaryRepository(BSTR dataStore, BSTR vaultName, IDispatch* environment,
                                                       IUnknown* asyncErrorSink,
                                                       ComPtr<CKSDocumentRepository>& temporary) {
  temporary.Attach(new (std::nothrow) CKSDocumentRepository(Module()));
  if (!temporary) return Error().Raise(E_OUTOFMEMORY);
  CKSDocumentRepository* lookup = temporary.Get();
  const HRESULT hr = lookup->OpenRepository(dataStore, vaultName, nullptr, nullptr, VARIANT_TRUE, environment, 1,
                                            asyncErrorSink);
  // The caller closes what it was handed; a half-made lookup is closed here and not handed out.
  if (FAILED(hr)) {
    Error().TakeOver(hr, static_cast<IKSDocumentRepository31*>(lookup));
    lookup->CloseConnections();
    temporary.Reset();
  }
  return hr;
}
