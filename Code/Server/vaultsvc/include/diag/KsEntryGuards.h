// The guards that keep exceptions from crossing the vault server's COM methods and the entry points of its
// threads: the platform's boundary (CvCatchAtBoundary, Base/Boundary.h) with the server's own description and
// report of what was caught. A guard runs the body and turns a thrown exception into the HRESULT its kind maps to
// (out of memory E_OUTOFMEMORY, standard library E_UNEXPECTED, the server's own exception its code, anything else
// E_UNEXPECTED), reporting it while the reporter is enabled. Processor faults are not exceptions here: they end the
// process through the crash report (CKsCrashReporter), since a Linux thread cannot safely resume after one.
#pragma once

#include "CKsDiagReporter.h"
#include "KsExceptionTexts.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Types.h>

#include <string>

// For thread entries, the class factory's creation, the module's steps around the message loop, service start:
// reports "<text>; handled in <signature>; <code described>".
template <class Body>
HRESULT KsGuardEntryPoint(const char* signature, Body&& body) noexcept {
  auto report = [signature](HRESULT) noexcept {
    std::string text;
    // The exception the boundary caught is still in flight here.
    const HRESULT hr = KsDescribeCurrentException(&text);
    CKsDiagReporter& reporter = CKsDiagReporter::Instance();
    // The reporter does not report its own failures: a report that cannot be made is left out.
    CvSilentBoundary([&] {
      if (FAILED(hr) && reporter.Enabled()) reporter.ReportHandled(hr, text, signature);
    });
    return hr;
  };
  return CvCatchAtBoundary(report, E_OUTOFMEMORY, E_UNEXPECTED, body);
}

// For the body of a COM method: reports "intercepted in <signature>" with the exception's description.
template <class Body>
HRESULT KsGuardComMethod(const char* signature, Body&& body) noexcept {
  auto report = [signature](HRESULT) noexcept {
    std::string text;
    // The exception the boundary caught is still in flight here.
    const HRESULT hr = KsDescribeCurrentException(&text);
    CKsDiagReporter& reporter = CKsDiagReporter::Instance();
    CvSilentBoundary([&] {
      if (reporter.Enabled()) reporter.ReportDiagnostic(std::string("intercepted in ") + signature + "; " + text);
    });
    return hr;
  };
  return CvCatchAtBoundary(report, E_OUTOFMEMORY, E_UNEXPECTED, body);
}
