// How the user database's hosts call the provider object they wrap. Every output is checked and cleared before anything
// else (E_POINTER for a null one), a host without its object answers E_UNEXPECTED, and a slot of a later interface
// version is called through that version's interface, asked of the object for the call and released after it. A failure
// comes back as the provider gave it, with the error information it set.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <Com/InterfaceTraits.h>
#include <Com/OleAuto.h>

#include <type_traits>

// Clears one argument when it is an output; false for a null output. Inputs pass untouched.
inline bool KsClearOutput(BSTR* out) { return out ? (*out = nullptr, true) : false; }
inline bool KsClearOutput(VARIANT* out) { return out ? (VariantInit(out), true) : false; }
inline bool KsClearOutput(LONG* out) { return out ? (*out = 0, true) : false; }
inline bool KsClearOutput(SHORT* out) { return out ? (*out = 0, true) : false; }
inline bool KsClearOutput(DATE* out) { return out ? (*out = 0, true) : false; }
template <class T>
bool KsClearOutput(T** out) {
  return out ? (*out = nullptr, true) : false;
}
template <class T>
bool KsClearOutput(const T&) {
  return true;
}

// Calls method (a slot of interface I) on the wrapped object with args.
template <class I, class Wrapped, class... P, class... A>
HRESULT KsForward(Wrapped* wrapped, HRESULT (I::*method)(P...), A... args) {
  if (!(KsClearOutput(args) & ... & true)) return E_POINTER;
  if (!wrapped) return E_UNEXPECTED;
  if constexpr (std::is_base_of_v<I, Wrapped>) {
    return (wrapped->*method)(args...);
  } else {
    ComPtr<I> version;
    const HRESULT hr = wrapped->QueryInterface(CvIidOf<I>(), reinterpret_cast<void**>(&version));
    if (FAILED(hr)) return hr;
    return (version.Get()->*method)(args...);
  }
}

// Calls a slot whose last argument gives out a provider object, and hands out instead a new Host around it (its
// interface Out, the one Host is handed out with). Host::Create(ComPtr<Out>, REFIID, void**) makes the host.
template <class Host, class Out, class I, class Wrapped, class... P, class... A>
HRESULT KsForwardWrapped(Wrapped* wrapped, HRESULT (I::*method)(P...), Out** out, A... args) {
  if (!KsClearOutput(out)) return E_POINTER;
  ComPtr<Out> provided;
  HRESULT hr = KsForward(wrapped, method, args..., &provided);
  if (FAILED(hr)) return hr;
  if (!provided) return E_UNEXPECTED;
  return Host::Create(std::move(provided), CvIidOf<Out>(), reinterpret_cast<void**>(out));
}
