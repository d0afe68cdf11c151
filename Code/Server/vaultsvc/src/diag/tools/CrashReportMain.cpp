// vaultsvc_crashreport: the crash-report writer a vault server spawns when it installs its crash handlers. It
// waits on the socket it was given as standard input for one crash record, writes the report while the crashed
// process waits, answers with one byte, and ends when the server closes the socket (at its exit).
// Usage: vaultsvc_crashreport <server pid> <event source>
#include "diag/CKsCrashReportWriter.h"
#include "diag/CKsDiagReporter.h"

#include <Base/Utf.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // Ctrl-C reaches the server's whole process group; the writer must outlive it to report a crash on the way
  // down, and ends by itself when the server's socket closes.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  const pid_t server = static_cast<pid_t>(std::atoi(argv[1]));
  CKsDiagReporter::Instance().SetEventSource(Utf8ToWide(argv[2]));
  static KsCrashRecord record;
  for (;;) {
    const ssize_t n = recv(STDIN_FILENO, &record, sizeof record, 0);
    if (n <= 0) return 0;
    if (n == sizeof record && record.magic == KS_CRASH_RECORD_MAGIC && record.processId == server) {
      try {
        CKsCrashReportWriter::Write(record, server);
      } catch (...) {
        // The answer below still lets the server end.
      }
    }
    const char done = 1;
    send(STDIN_FILENO, &done, 1, MSG_NOSIGNAL);
  }
}
