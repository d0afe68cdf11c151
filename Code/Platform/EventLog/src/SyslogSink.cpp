#include "SyslogSink.h"

#include <syslog.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gSyslogLock;
std::atomic<CvSyslogHook> gHook{nullptr};

}  // namespace

void SyslogSink::Send(int priority, std::string_view identity, std::string_view line) {
  std::string ident(identity);
  std::string text(line);
  if (CvSyslogHook hook = gHook.load()) {
    hook(priority, ident, text);
    return;
  }
  // openlog keeps the identity pointer, so it must outlive the syslog call; closelog forgets it again.
  std::lock_guard<std::mutex> lock(gSyslogLock);
  openlog(ident.empty() ? nullptr : ident.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
  syslog(priority, "%s", text.c_str());
  closelog();
}

void SyslogSink::SetHookForTests(CvSyslogHook hook) { gHook.store(hook); }
