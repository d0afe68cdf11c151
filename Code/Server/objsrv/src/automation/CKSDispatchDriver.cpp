#include "CKSDispatchDriver.h"

#include "KsErrorTable.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Base/Locale.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// The arguments of one call, last-first. The arguments only borrow their values: the strings the driver copied
// for the call are held in copies_ and freed when it goes; a VARIANT passed with the VT_VARIANT type byte is the
// caller's, and stays the caller's.
class CallArguments {
 public:
  explicit CallArguments(UINT count)
      : count_(count),
        args_(new (std::nothrow) VARIANTARG[count ? count : 1]()),
        copies_(new (std::nothrow) BStr[count ? count : 1]) {}
  bool Ok() const { return args_ && copies_; }
  VARIANTARG* At(UINT position) { return &args_[count_ - 1 - position]; }
  // Where the string copied for the argument at `position` is kept for the call.
  BStr* CopyOf(UINT position) { return copies_.get() + (count_ - 1 - position); }
  VARIANTARG* Array() { return args_.get(); }

 private:
  UINT count_;
  std::unique_ptr<VARIANTARG[]> args_;
  std::unique_ptr<BStr[]> copies_;
};

bool IsByRefType(BYTE type) { return (type >= 0x42 && type <= 0x4D) || type == 0x51; }

// Takes one argument of type `type` from args into *arg; a string is copied into *copy, which *arg borrows.
// E_OUTOFMEMORY when a string cannot be copied.
HRESULT TakeArgument(BYTE type, VARIANTARG* arg, BStr* copy, va_list& args) {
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
      *copy = BStr(text);
      arg->bstrVal = copy->Get();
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

CKSDispatchDriver::CKSDispatchDriver(IDispatch* target, bool ownsTarget) : target_(target) {
  if (ownsTarget) ownedTarget_.Attach(target);
  Error().SetErrorTable(KsGetModuleErrorTable());
}

CKSDispatchDriver::CKSDispatchDriver(REFIID eventIid) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(eventIid);
}

CKSDispatchDriver::~CKSDispatchDriver() = default;

void CKSDispatchDriver::SetTarget(IDispatch* target, bool ownsTarget) {
  ComPtr<IDispatch> owned;
  if (ownsTarget) owned.Attach(target);
  ownedTarget_ = std::move(owned);  // an owned old target is released here
  target_ = target;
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
  BStr member(name);
  if (!member.Get()) return Error().Raise(E_OUTOFMEMORY);
  LPOLESTR names[1] = {member.Get()};  // borrowed from member
  DISPID dispId = DISPID_UNKNOWN;
  HRESULT hr = CvComBoundary(
      [&] { return target_->GetIDsOfNames(IID_NULL, names, 1, GetUserDefaultLCID(), &dispId); }, E_FAIL, E_FAIL);
  if (FAILED(hr)) {
    Error().TakeOver(hr, target_);
    hr = Error().Raise(hr, 0, member.Get());
  } else {
    va_list args;
    va_start(args, paramTypes);
    hr = InvokeHelperV(dispId, flags, resultType, result, paramTypes, args);
    va_end(args);
  }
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
    hr = TakeArgument(paramTypes[i], arguments.At(i), arguments.CopyOf(i), list);
  }
  va_end(list);
  if (FAILED(hr)) return Error().Raise(hr);
  DISPID putId = DISPID_PROPERTYPUT;
  bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{arguments.Array(), put ? &putId : nullptr, count, put ? 1u : 0u};
  VariantValue value;
  hr = CallTarget(dispId, flags, resultType, &params, value.Ptr());
  if (FAILED(hr)) return hr;
  return StoreResult(resultType, value, result);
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
  if (hr == DISP_E_EXCEPTION && excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
  // The strings the target filled in are ours to free: held until the call returns.
  BStr source;
  BStr description;
  BStr helpFile;
  source.Attach(excep.bstrSource);
  description.Attach(excep.bstrDescription);
  helpFile.Attach(excep.bstrHelpFile);
  if (hr == DISP_E_EXCEPTION) {
    // A target that reports an exception without a failure code still failed.
    HRESULT code = FAILED(excep.scode) ? excep.scode : DISP_E_EXCEPTION;
    excep.scode = code;
    Error().SetFromExcepInfo(excep);
    hr = code;
  } else if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, target_);
    Error().LogIfListed(hr);
  }
  return hr;
}

// Stores value at result as the header describes; a value that is not handed to the caller is cleared with
// value.
HRESULT CKSDispatchDriver::StoreResult(VARTYPE resultType, VariantValue& value, void* result) {
  if (resultType == VT_EMPTY) return S_OK;
  if (resultType != VT_VARIANT) {
    HRESULT hr = VariantChangeType(value.Ptr(), value.Ptr(), 0, resultType);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  if (!result) return S_OK;
  const VARIANT& stored = value.Get();
  switch (resultType) {
    case VT_I2: std::memcpy(result, &stored.iVal, 2); break;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: std::memcpy(result, &stored.lVal, 4); break;
    case VT_R8:
    case VT_CY:
    case VT_DATE: std::memcpy(result, &stored.llVal, 8); break;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_VARIANT: {
      // Ownership of the string, interface or whole value goes to the caller.
      VARIANT handed;
      value.Detach(&handed);
      if (resultType == VT_VARIANT) {
        std::memcpy(result, static_cast<const void*>(&handed), sizeof(VARIANT));
      } else {
        std::memcpy(result, &handed.llVal, 8);
      }
      break;
    }
    case VT_BOOL: *static_cast<int*>(result) = stored.boolVal ? 1 : 0; break;
    case VT_UI1: *static_cast<BYTE*>(result) = stored.bVal; break;
    default: break;  // a type the driver does not store
  }
  return S_OK;
}
