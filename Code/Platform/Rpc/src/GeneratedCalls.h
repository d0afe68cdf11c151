// The calls of interfaces whose modules compiled their IDL (the generated wire proxies and stubs of
// <Com/WireAbi.h>): their value lists to and from the wire's values.
#pragma once

#include "WireValue.h"

#include <Com/WireAbi.h>

// Apartment thread: the [in] values of a generated proxy's call as wire values. kCvWxBadData for a value the
// wire does not carry.
HRESULT ValuesToWire(const VARIANT* args, unsigned count, WireValues* out);
// Apartment thread: wire values as a generated list (interfaces get one more reference each; strings move out
// of in).
HRESULT WireToValues(WireValues& in, CvWxValues* out);
// The object's apartment: runs method `method` of iid through the stub registered for iid (the arguments'
// strings move out of args). E_NOINTERFACE when no module of this process registered one.
HRESULT GeneratedStubDispatch(IUnknown* object, REFIID iid, uint16_t method, WireValues& args,
                              WireValues* results);
