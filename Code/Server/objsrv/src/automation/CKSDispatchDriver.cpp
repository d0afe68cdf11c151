#include "CKSDispatchDriver.h"

#include "KsErrorTable.h"

#include <Com/ComBase.h>
#include <Base/Locale.h>
#include <Com/OleAuto.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// The arguments of one call, last-first. Only the strings the driver copied for the call are freed when it goes:
// a VARIANT passed with the VT_VARIANT type byte is the caller's, and stays the caller's.
class CallArguments {
 public:
  explicit CallArguments(UINT count)
      : count_(count),
        args_(new (std::nothrow) VARIANTARG[count ? count : 1]()),
        copied_(new (std::nothrow) bool[count ? count : 1]()) {}
  ~CallArguments() {
    if (!Ok()) return;
    for (UINT i = 0; i < count_; ++i) {
      if (copied_[i] && args_[i].vt == VT_BSTR) SysFreeString(args_[i].bstrVal);
    }
  }
  bool Ok() const { return args_ && copied_; }
  VARIANTARG* At(UINT position) { return &args_[count_ - 1 - position]; }
  // Marks the argument at `position` as a copy the call owns.
  void MarkCopied(UINT position) { copied_[count_ - 1 - position] = true; }
  VARIANTARG* Array() { return args_.get(); }

 private:
  UINT count_;
  std::unique_ptr<VARIANTARG[]> args_;
  std::unique_ptr<bool[]> copied_;
};

bool IsByRefType(BYTE type) { return (type >= 0x42 && type <= 0x4D) || type == 0x51; }

// Takes one argument of type `type` from args into *arg. E_OUTOFMEMORY when a string cannot be copied.
HRESULT TakeArgument(BYTE type, VARIANTARG* arg, va_list& args) {
  arg->vt = type;
  switch (type) {
    case VT_I2: arg->iVal = static_cast<SHORT>(va_arg(args, int)); break;
    case VT_I4:
    case VT_ERROR: arg->lVal = va_arg(args, LONG); break;
    case VT_R4: arg->vt = VT_R8; arg->dblVal = va_arg(args, double); break;
    case VT_R8:
    case VT_DATE: arg->dblVal = va_arg(args, double); break;
    case VT_DISPATCH:
    case VT_UNKNOWN: arg->punkVal = va_arg(args, IUnknown*); break;
    case VT_CY: {
      const CY* value = va_arg(args, const CY*);
      arg->cyVal.int64 = value ? value->int64 : 0;
      break;
    }
    case VT_BSTR: {
      const OLECHAR* text = va_arg(args, const OLECHAR*);
      arg->bstrVal = text ? SysAllocString(text) : nullptr;
      if (text && !arg->bstrVal) {
        arg->vt = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
      break;
    }
    case VT_BOOL: arg->boolVal = va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_VARIANT: {
      // Type and value as they are (no deep copy): the caller keeps owning them.
      const VARIANT* value = va_arg(args, const VARIANT*);
      if (value) std::memcpy(static_cast<void*>(arg), value, sizeof(VARIANT));
      else arg->vt = VT_EMPTY;
      break;
    }
    case VT_UI1: arg->bVal = static_cast<BYTE>(va_arg(args, int)); break;
    default:
      if (IsByRefType(type)) {
        arg->vt = static_cast<VARTYPE>(VT_BYREF | (type & ~0x40));
        arg->byref = va_arg(args, void*);
      }
      break;  // any other type: an empty value of that type
  }
  return S_OK;
}

}  // namespace

CKSDispatchDriver::CKSDispatchDriver() { Error().SetErrorTable(KsGetModuleErrorTable()); }

CKSDispatchDriver::CKSDispatchDriver(IDispatch* target, bool ownsTarget) : target_(target), ownsTarget_(ownsTarget) {
  Error().SetErrorTable(KsGetModuleErrorTable());
}

CKSDispatchDriver::CKSDispatchDriver(REFIID eventIid) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(eventIid);
}

CKSDispatchDriver::~CKSDispatchDriver() {
  if (ownsTarget_ && target_) target_->Release();
}

void CKSDispatchDriver::SetTarget(IDispatch* target, bool ownsTarget) {
  if (ownsTarget_ && target_) target_->Release();
  target_ = target;
  ownsTarget_ = ownsTarget;
}

HRESULT CKSDispatchDriver::InvokeHelper(DISPID dispId, WORD flags, VARTYPE resultType, void* result,
                                        const BYTE* paramTypes, ...) {
  if (!target_) return E_FAIL;
  va_list args;
  va_start(args, paramTypes);
  HRESULT hr = InvokeHelperV(dispId, flags, resultType, result, paramTypes, args);
  va_end(args);
  return hr;
}

HRESULT CKSDispatchDriver::InvokeByName(const OLECHAR* name, WORD flags, VARTYPE resultType, void* result,
                                        const BYTE* paramTypes, ...) {
  if (!target_) return E_FAIL;
  BSTR member = SysAllocString(name);
  if (!member) return Error().Raise(E_OUTOFMEMORY);
  DISPID dispId = DISPID_UNKNOWN;
  HRESULT hr = CvComBoundary(
      [&] { return target_->GetIDsOfNames(IID_NULL, &member, 1, GetUserDefaultLCID(), &dispId); }, E_FAIL, E_FAIL);
  if (FAILED(hr)) {
    Error().TakeOver(hr, target_);
    hr = Error().Raise(hr, 0, member);
  } else {
    va_list args;
    va_start(args, paramTypes);
    hr = InvokeHelperV(dispId, flags, resultType, result, paramTypes, args);
    va_end(args);
  }
  SysFreeString(member);
  return hr;
}

HRESULT CKSDispatchDriver::InvokeHelperV(DISPID dispId, WORD flags, VARTYPE resultType, void* result,
                                         const BYTE* paramTypes, va_list args) {
  if (!target_) return Error().Raise(E_UNEXPECTED);
  UINT count = paramTypes ? static_cast<UINT>(std::strlen(reinterpret_cast<const char*>(paramTypes))) : 0;
  CallArguments arguments(count);
  if (!arguments.Ok()) return Error().Raise(E_OUTOFMEMORY);
  va_list list;
  va_copy(list, args);
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
    hr = TakeArgument(paramTypes[i], arguments.At(i), list);
    if (paramTypes[i] == VT_BSTR) arguments.MarkCopied(i);
  }
  va_end(list);
  if (FAILED(hr)) return Error().Raise(hr);
  DISPID putId = DISPID_PROPERTYPUT;
  bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{arguments.Array(), put ? &putId : nullptr, count, put ? 1u : 0u};
  VARIANT value;
  VariantInit(&value);
  hr = CallTarget(dispId, flags, resultType, &params, &value);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  return StoreResult(resultType, &value, result);
}

// Calls the target. A DISP_E_EXCEPTION becomes the exception's own code and error information; any other
// failure's error information is taken over from the target.
HRESULT CKSDispatchDriver::CallTarget(DISPID dispId, WORD flags, VARTYPE resultType, DISPPARAMS* params,
                                      VARIANT* result) {
  EXCEPINFO excep{};
  UINT argError = 0;
  HRESULT hr = CvComBoundary(
      [&] {
        return target_->Invoke(dispId, IID_NULL, 0, flags, params, resultType != VT_EMPTY ? result : nullptr,
                               &excep, &argError);
      },
      E_FAIL, E_FAIL);
  if (hr == DISP_E_EXCEPTION) {
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    // A target that reports an exception without a failure code still failed.
    HRESULT code = FAILED(excep.scode) ? excep.scode : DISP_E_EXCEPTION;
    excep.scode = code;
    Error().SetFromExcepInfo(excep);
    hr = code;
  } else if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, target_);
    Error().LogIfListed(hr);
  }
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

HRESULT CKSDispatchDriver::StoreResult(VARTYPE resultType, VARIANT* value, void* result) {
  if (resultType == VT_EMPTY) {
    VariantClear(value);
    return S_OK;
  }
  if (resultType != VT_VARIANT) {
    HRESULT hr = VariantChangeType(value, value, 0, resultType);
    if (FAILED(hr)) {
      VariantClear(value);
      return Error().Raise(hr);
    }
  }
  if (!result) {
    VariantClear(value);
    return S_OK;
  }
  switch (resultType) {
    case VT_I2: std::memcpy(result, &value->iVal, 2); break;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: std::memcpy(result, &value->lVal, 4); break;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: std::memcpy(result, &value->llVal, 8); break;  // ownership goes to the caller
    case VT_BOOL: *static_cast<int*>(result) = value->boolVal ? 1 : 0; break;
    case VT_VARIANT: std::memcpy(result, static_cast<const void*>(value), sizeof(VARIANT)); break;
    case VT_UI1: *static_cast<BYTE*>(result) = value->bVal; break;
    default: VariantClear(value); break;  // a type the driver does not store
  }
  return S_OK;
}
