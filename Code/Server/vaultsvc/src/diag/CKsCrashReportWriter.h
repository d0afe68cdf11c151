// The crash-report writer's side: turns a crash record of a waiting process into the diagnostic event (the fault
// described as the server's reports describe structured exceptions, with the program's load address and a
// symbolised stack) and writes it through the diagnostic reporter.
#pragma once

#include "KsCrashRecord.h"

#include <sys/types.h>

#include <string>

class CKsCrashReportWriter {
 public:
  // The full text of the event for record, read against the process that sent it.
  static std::string ReportText(const KsCrashRecord& record, pid_t pid);
  static void Write(const KsCrashRecord& record, pid_t pid);
};
