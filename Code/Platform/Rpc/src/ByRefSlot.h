// By-reference arguments of late-bound calls across processes: the value referred to travels to the callee,
// which works on storage of its own, and the value it leaves there travels back to the caller's variable.
#pragma once

#include "WireValue.h"

// Caller's thread: the value v (VT_BYREF | type) refers to, as a wire value marked by-reference.
// DISP_E_BADVARTYPE for a type the wire does not carry.
HRESULT WireFromByRef(const VARIANT& v, WireValue* out);
// Caller's thread: stores the value the callee left (w) in the variable v refers to, letting go of what was
// there. False when w does not fit v's type (v is left as it was then).
bool WriteBackByRef(const WireValue& w, const VARIANT& v);

// The callee's side: storage for one by-reference argument, and the VARIANT that refers to it.
class ByRefSlot {
 public:
  ByRefSlot();
  ByRefSlot(const ByRefSlot&) = delete;
  ByRefSlot& operator=(const ByRefSlot&) = delete;
  ~ByRefSlot();
  // Fills the storage from w (by-reference) and *arg with a reference to it.
  HRESULT Make(const WireValue& w, VARIANT* arg);
  // The value the callee left, as a by-reference wire value.
  HRESULT Result(WireValue* out);

 private:
  VARIANT storage_;
  VARTYPE type_ = VT_EMPTY;  // of the value referred to
  bool variant_ = false;
};
