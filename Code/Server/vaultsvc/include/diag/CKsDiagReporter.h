// The vault server's diagnostic reporter, one per process: writes diagnostic texts to the event log (event 7,
// type error, the text as its one insert) and to the debug output, one report at a time, so that reports from
// different apartment threads never interleave. It is enabled from static initialisation until the server's run
// has returned; while disabled the guards report nothing.
#pragma once

#include <Base/Types.h>

#include <atomic>
#include <mutex>
#include <string>

constexpr DWORD KS_DIAG_EVENT_ID = 7;

class CKsDiagReporter {
 public:
  static CKsDiagReporter& Instance();

  // Names the event source the reports are written under (the server's service name by default).
  void SetEventSource(std::u16string source);
  bool Enabled() const { return enabled_.load(); }
  void SetEnabled(bool enabled) { enabled_.store(enabled); }

  // Writes text, followed by whatever description waits to be reported, and a line feed.
  void ReportDiagnostic(const std::string& text);
  // Reports a failure caught at an entry point: "<text>; handled in <signature>; <code described>".
  void ReportHandled(HRESULT code, std::string text, const std::string& signature);
  // Keeps a description for the next report (of any thread).
  void AppendPending(const std::u16string& text);

 private:
  CKsDiagReporter() = default;
  void WriteEvent(const std::u16string& message);

  std::atomic<bool> enabled_{true};
  std::mutex lock_;
  std::u16string pending_;
  std::u16string source_ = u"DAV_Service";  // the vault server's service name
};

// The reporter's calls as the rest of the server names them.
inline void KsReportDiagnostic(const std::string& text) { CKsDiagReporter::Instance().ReportDiagnostic(text); }
inline void KsReportHandled(HRESULT code, const std::string& text, const std::string& signature) {
  CKsDiagReporter::Instance().ReportHandled(code, text, signature);
}
