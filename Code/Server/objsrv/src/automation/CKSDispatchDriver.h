// CKSDispatchDriver: late-bound calls on one outside IDispatch target, by dispatch ID or by member name, with the
// arguments described by a type string (one VARTYPE byte per argument, in the order of the arguments).
//
//   driver.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, kTypes, section);   // kTypes = {VT_DISPATCH, 0}
//
// Type bytes: VT_I2, VT_I4, VT_ERROR, VT_R4 (passed as VT_R8), VT_R8, VT_DATE, VT_DISPATCH, VT_UNKNOWN, VT_CY
// (pointer to the value), VT_BSTR (wide string, copied for the call and freed after it), VT_BOOL (int, non-zero =
// true), VT_VARIANT (pointer; passed as it is and left to the caller), VT_UI1; a byte with 0x40 set is a pointer
// passed VT_BYREF (0x42..0x4D, 0x51); any other byte takes no argument and passes an empty value of that type.
// Arguments reach the target last-first.
//
// Result types: VT_EMPTY asks for none; otherwise the result is converted (VariantChangeType) unless VT_VARIANT and
// stored at the result location as: VT_I2 16 bits; VT_I4, VT_R4, VT_ERROR 32 bits; VT_R8, VT_CY, VT_DATE, VT_BSTR,
// VT_DISPATCH, VT_UNKNOWN 64 bits (the caller owns a string or interface); VT_BOOL an int 1 or 0; VT_VARIANT
// the whole VARIANT (the caller clears it); VT_UI1 one byte.
//
// Failures leave error information on the driver's error object and the thread. Exceptions thrown by the target
// never pass the driver: they become E_FAIL.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>

#include <cstdarg>

class VariantValue;

class CKSDispatchDriver : public CKSBase {
 public:
  // No target, not owning.
  CKSDispatchDriver();
  // target (may be null); with ownsTarget the driver takes over the caller's reference and releases it when it
  // goes, otherwise it never releases it.
  CKSDispatchDriver(IDispatch* target, bool ownsTarget);
  // The event-source form: no target; errors are reported with eventIid.
  explicit CKSDispatchDriver(REFIID eventIid);

  IDispatch* Target() const { return target_; }
  // Replaces the target (the old one is released when owned).
  void SetTarget(IDispatch* target, bool ownsTarget);

  // The late-bound call. E_UNEXPECTED raised without a target.
  HRESULT InvokeHelperV(DISPID dispId, WORD flags, VARTYPE resultType, void* result, const BYTE* paramTypes,
                        va_list args);
  // E_FAIL (no error information) without a target, else InvokeHelperV.
  HRESULT InvokeHelper(DISPID dispId, WORD flags, VARTYPE resultType, void* result, const BYTE* paramTypes, ...);
  // Looks the member up by name (GetIDsOfNames, the user's default locale) and calls it. E_FAIL without a
  // target; a failed lookup is raised with the name as first insert ("Unknown method '%s'.").
  HRESULT InvokeByName(const OLECHAR* name, WORD flags, VARTYPE resultType, void* result, const BYTE* paramTypes,
                       ...);

 protected:
  ~CKSDispatchDriver() override;

 private:
  HRESULT CallTarget(DISPID dispId, WORD flags, VARTYPE resultType, DISPPARAMS* params, VARIANT* result);
  HRESULT StoreResult(VARTYPE resultType, VariantValue& value, void* result);

  IDispatch* target_ = nullptr;     // owned or borrowed
  ComPtr<IDispatch> ownedTarget_;  // the reference on target_ when the driver owns it; empty when borrowed
};
