// The engine's COM boundary: runs a method body so that no C++ exception crosses a vtable. std::bad_alloc
// becomes E_OUTOFMEMORY, anything else `unexpected` (E_UNEXPECTED unless the caller names its own code), both with
// error information from `source`.
#pragma once

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Com/ErrorInfo.h>

template <typename Body>
HRESULT StoreCall(Body&& body, const char16_t* source = u"Engine", HRESULT unexpected = E_UNEXPECTED,
                  const char16_t* unexpectedText = u"Unexpected failure in the engine.") noexcept {
  auto fail = [&](HRESULT code) noexcept {
    return CvSetErrorInfo(code, source, code == E_OUTOFMEMORY ? u"Out of memory." : unexpectedText);
  };
  return CvCatchAtBoundary(fail, E_OUTOFMEMORY, unexpected, body);
}
