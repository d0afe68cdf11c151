// The boundaries where this platform's C++ meets its callers: exported C functions and interface methods. No C++
// exception may cross one, so such a function runs its body through one member of this family, which turns an
// escaping exception into the failure that kind of function reports:
//
//   the function reports                        member               std::bad_alloc            anything else
//   an HRESULT                                  CvComBoundary        E_OUTOFMEMORY             onException
//   a Win32 error code (DWORD, LONG, LSTATUS)   CvErrorCodeBoundary  ERROR_NOT_ENOUGH_MEMORY   onException
//   a failure value and the thread's last error CvLastErrorBoundary  last error ERROR_NOT_ENOUGH_MEMORY, or
//                                                                    onException; returns `failure`
//   BOOL and the thread's last error            CvBoolBoundary       as CvLastErrorBoundary with FALSE
//   nothing (void: debug output, final release) CvSilentBoundary     dropped                   dropped
//
// `onException` is the module's own code for a fault it did not foresee; the Win32 members take their codes first
// and the body last, so that a long body reads as the function's own. When the body returns, its result
// passes through unchanged and the last error is left as the body set it. All of them rest on CvCatchAtBoundary,
// the one place that catches, which a layer with its own way of failing (error information, say) can use too.
#pragma once

#include <Base/Errors.h>

#include <new>

// Returns body(); when body throws, returns fail(outOfMemory) for std::bad_alloc and fail(otherwise) for
// anything else. fail must not throw.
template <class Fail, class Code, class Body>
auto CvCatchAtBoundary(Fail&& fail, Code outOfMemory, Code otherwise, Body&& body) noexcept
    -> decltype(fail(outOfMemory)) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail(outOfMemory);
  } catch (...) {
    return fail(otherwise);
  }
}

// An interface method or a function returning HRESULT: body returns HRESULT. Body first, so that the codes can
// default; onOutOfMemory differs from E_OUTOFMEMORY only where a caller counts every failure of a foreign object
// alike.
template <class Body>
HRESULT CvComBoundary(Body&& body, HRESULT onException = E_UNEXPECTED, HRESULT onOutOfMemory = E_OUTOFMEMORY) noexcept {
  return CvCatchAtBoundary([](HRESULT hr) noexcept { return hr; }, onOutOfMemory, onException, body);
}

// The same for an object that reports its failures through an error object: the code an escaping exception
// becomes (E_OUTOFMEMORY for std::bad_alloc, else onException) is handed to report, a callable HRESULT(HRESULT)
// that must not throw (an error object's raise), and its answer is returned. A code the body returns is
// returned as it is.
template <class Body, class Report>
HRESULT CvComBoundaryReporting(Body&& body, Report&& report, HRESULT onException = E_UNEXPECTED) noexcept {
  return CvCatchAtBoundary(report, E_OUTOFMEMORY, onException, body);
}

// A function returning a Win32 error code: the result has the type body returns (DWORD, LONG).
template <class Body>
auto CvErrorCodeBoundary(DWORD onException, Body&& body) noexcept {
  using Result = decltype(body());
  auto fail = [](DWORD code) noexcept { return static_cast<Result>(code); };
  return CvCatchAtBoundary(fail, ERROR_NOT_ENOUGH_MEMORY, onException, body);
}

// A function that fails by returning `failure` with the reason in the thread's last error.
template <class T, class Body>
T CvLastErrorBoundary(T failure, DWORD onException, Body&& body) noexcept {
  auto fail = [failure](DWORD error) noexcept -> T {
    SetLastError(error);
    return failure;
  };
  return CvCatchAtBoundary(fail, ERROR_NOT_ENOUGH_MEMORY, onException, [&]() -> T { return body(); });
}

// A function returning BOOL, FALSE with the last error on failure.
template <class Body>
BOOL CvBoolBoundary(DWORD onException, Body&& body) noexcept {
  return CvLastErrorBoundary<BOOL>(FALSE, onException, body);
}

// A function that can report nothing: an exception is dropped and the caller goes on.
template <class Body>
void CvSilentBoundary(Body&& body) noexcept {
  CvCatchAtBoundary([](int) noexcept {}, 0, 0, [&] { body(); });
}
