// The server side of a call: runs method `method` of interface iid on object (on the object's apartment)
// with the wire arguments, filling the wire results. The runtime's own interfaces are served here:
// IUnknown (QueryInterface), IClassFactory and IDispatch.
#pragma once

#include "WireValue.h"

struct WireError {
  bool present = false;
  EXCEPINFO info{};  // strings owned here; freed by WireErrorClear
};
void WireErrorClear(WireError* error);

// E_NOINTERFACE for an interface the wire does not serve, RPC_X_BAD_STUB_DATA for arguments that do not fit
// the method, else the method's own result.
HRESULT StubDispatch(IUnknown* object, REFIID iid, uint16_t method, const WireValues& args, WireValues* results,
                     WireError* error);

// Method numbers (vtable slots) the wire uses.
constexpr uint16_t kMethodQueryInterface = 0;
constexpr uint16_t kMethodCreateInstance = 3;
constexpr uint16_t kMethodLockServer = 4;
constexpr uint16_t kMethodGetTypeInfoCount = 3;
constexpr uint16_t kMethodGetIDsOfNames = 5;
constexpr uint16_t kMethodInvoke = 6;
