// The server side of a call: runs method `method` of interface iid on object (on the object's apartment)
// with the wire arguments, filling the wire results. The runtime's own interfaces are served here:
// IUnknown (QueryInterface), IClassFactory and IDispatch; every other interface through the wire stub its module
// generated from its IDL.
#pragma once

#include "WireValue.h"

struct WireError {
  bool present = false;
  EXCEPINFO info{};  // strings owned here; freed by WireErrorClear
  // The error object the callee left on its thread (its texts in objectInfo, owned here).
  bool object = false;
  GUID objectGuid{};
  EXCEPINFO objectInfo{};
};
void WireErrorClear(WireError* error);
// Callee's thread, after the call: takes the thread's error object into error (when the call failed).
void WireErrorTakeObject(HRESULT hr, WireError* error);
// Caller's thread: makes the carried error object the thread's error object.
void WireErrorPublishObject(HRESULT hr, const WireError& error);

// E_NOINTERFACE for an interface the wire does not serve, kBadStubData for arguments that do not fit
// the method, else the method's own result. The arguments' strings move out of args to the callee.
HRESULT StubDispatch(IUnknown* object, REFIID iid, uint16_t method, WireValues& args, WireValues* results,
                     WireError* error);

// Method numbers (vtable slots) the wire uses.
constexpr uint16_t kMethodQueryInterface = 0;
constexpr uint16_t kMethodCreateInstance = 3;
constexpr uint16_t kMethodLockServer = 4;
constexpr uint16_t kMethodGetTypeInfoCount = 3;
// Type information crosses as where to find it: the library's ID, major and minor version and locale, then the
// type's GUID; the caller loads that library as registered on its own computer.
constexpr uint16_t kMethodGetTypeInfo = 4;
constexpr uint16_t kMethodGetIDsOfNames = 5;
constexpr uint16_t kMethodInvoke = 6;
