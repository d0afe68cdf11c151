// Crash reports of the vault server: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and uncaught C++
// exceptions write the diagnostic event with the fault described and a symbolised stack, then the process ends
// as the signal's default action ends it.
//
// Signal safety: the handler allocates nothing, takes no lock and writes no file. It collects the raw return
// addresses with libunwind's local unwinder (safe in a signal handler) into a static record, sends that record in
// one datagram over a socket pair opened at installation, and waits (poll, bounded) for one byte back. A helper
// process spawned at installation (vaultsvc_crashreport, beside the program) does everything else: it reads the
// crashed process's mappings and symbols with libdw while that process waits, formats the description and writes
// the event. The handler runs on an alternate stack, so a thread that has exhausted its own stack is reported too;
// every thread that should survive that case calls KsPrepareThreadForCrashReports once. The terminate handler
// describes the exception once: when describing it fails (a rethrow that cannot unwind calls the handler again),
// the second call reports without a description and the process ends; it never recurses.
#pragma once

#include <Base/Types.h>

#include <string>

class CKsCrashReporter {
 public:
  // Spawns the writer and installs the handlers; helperPath empty means vaultsvc_crashreport beside the program.
  // Calling it again does nothing. Fails (and installs nothing) when the writer cannot be started.
  static HRESULT Install(const std::string& helperPath, const std::u16string& eventSource);
  // Gives the calling thread an alternate signal stack (the installing thread gets one from Install).
  static HRESULT PrepareThread();
};

inline HRESULT KsPrepareThreadForCrashReports() { return CKsCrashReporter::PrepareThread(); }
