#include "diag/CKsDiagReporter.h"

#include "diag/KsHResultText.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>

CKsDiagReporter& CKsDiagReporter::Instance() {
  // Never destroyed: reports may come from threads that outlive static destruction.
  static CKsDiagReporter* reporter = new CKsDiagReporter();
  return *reporter;
}

void CKsDiagReporter::SetEventSource(std::u16string source) {
  std::lock_guard<std::mutex> hold(lock_);
  source_ = std::move(source);
}

void CKsDiagReporter::ReportDiagnostic(const std::string& text) {
  std::u16string message = Utf8ToWide(text);
  std::lock_guard<std::mutex> hold(lock_);
  if (!pending_.empty()) {
    message += pending_;
    pending_.clear();
  }
  message += u"\n";
  WriteEvent(message);
}

void CKsDiagReporter::ReportHandled(HRESULT code, std::string text, const std::string& signature) {
  if (!text.empty()) text += "; handled in ";
  text += signature;
  ReportDiagnostic(text + "; " + WideToUtf8(KsFormatHResult(code, true)));
}

void CKsDiagReporter::AppendPending(const std::u16string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!pending_.empty()) pending_ += u"\n";
  pending_ += u"  [SE ERROR] " + text;
}

void CKsDiagReporter::WriteEvent(const std::u16string& message) {
  // An event source that cannot be registered loses the event-log copy; the debug output is still written.
  if (HANDLE source = RegisterEventSourceW(nullptr, source_.c_str())) {
    LPCWSTR strings[] = {message.c_str()};
    ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, KS_DIAG_EVENT_ID, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
  }
  OutputDebugStringW(message.c_str());
}
