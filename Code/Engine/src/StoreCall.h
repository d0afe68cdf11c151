// The engine's COM boundary: runs a method body so that no C++ exception crosses a vtable. std::bad_alloc
// becomes E_OUTOFMEMORY, anything else E_UNEXPECTED, both with error information.
#pragma once

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>

#include <new>

template <typename Body>
HRESULT StoreCall(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return CvSetErrorInfo(E_OUTOFMEMORY, u"Engine", u"Out of memory.");
  } catch (...) {
    return CvSetErrorInfo(E_UNEXPECTED, u"Engine", u"Unexpected failure in the engine.");
  }
}
