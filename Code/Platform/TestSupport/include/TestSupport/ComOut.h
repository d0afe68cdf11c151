// The out-parameter slot of a ComPtr for calls that hand over a reference through a void** (QueryInterface,
// class factories, Open calls with an IID): the held reference is released first, and the new one is held.
#pragma once

#include <Com/ComPtr.h>

template <typename T>
void** Out(ComPtr<T>& held) {
  return reinterpret_cast<void**>(held.ReleaseAndGetAddressOf());
}
