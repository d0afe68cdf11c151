// OutputDebugStringW/A: the platform's debugger channel becomes stderr for people watching the process, and
// the journal otherwise.
#include <EventLog/EventLog.h>

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Utf.h>

#include "SyslogSink.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool ToStderr() {
  const char* forced = getenv("CORVANA_DEBUG_OUTPUT");
  return (forced && *forced) || isatty(STDERR_FILENO);
}

void Output(const std::string& text) {
  if (text.empty()) return;
  if (ToStderr()) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
    return;
  }
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) SyslogSink::Send(LOG_DAEMON | LOG_DEBUG, "", line);
}

// Debug output must not disturb the caller's last error, which it is often reporting.
void OutputKeepingLastError(const std::string& text) noexcept {
  DWORD saved = GetLastError();
  CvSilentBoundary([&] { Output(text); });
  SetLastError(saved);
}

}  // namespace

extern "C" void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  CvSilentBoundary([&] { OutputKeepingLastError(WideToUtf8(text)); });
}

extern "C" void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  CvSilentBoundary([&] { OutputKeepingLastError(text); });
}
