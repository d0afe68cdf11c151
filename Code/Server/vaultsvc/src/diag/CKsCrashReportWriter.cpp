#include "CKsCrashReportWriter.h"

#include "diag/CKsDiagReporter.h"
#include "CKsStackSymbolizer.h"
#include "KsFaultDescription.h"

#include <Base/Utf.h>

#include <cstring>

namespace {

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StackDump(const KsCrashRecord& record, const CKsStackSymbolizer& symbols) {
  std::string dump = "---< stack >" + std::string(78, '-') + "\n";
  const unsigned count = std::min(record.frameCount, KS_CRASH_MAX_FRAMES);
  for (unsigned i = 0; i < count; ++i) {
    // The first frame of a fault is the faulting instruction itself; the others are return addresses.
    const bool returnAddress = i > 0 || record.signal == 0;
    dump += symbols.FrameLine(record.frames[i], returnAddress);
  }
  return dump;
}

std::string Heading(const KsCrashRecord& record) {
  std::string text = record.signal ? "fatal signal " + std::to_string(record.signal) + " (" +
                                         (sigabbrev_np(record.signal) ? std::string("SIG") +
                                                                            sigabbrev_np(record.signal)
                                                                      : std::string("?")) +
                                         ")"
                                   : std::string("uncaught C++ exception");
  text += " in process " + std::to_string(record.processId) + ", thread " + std::to_string(record.threadId);
  return text;
}

}  // namespace

std::string CKsCrashReportWriter::ReportText(const KsCrashRecord& record, pid_t pid) {
  const CKsStackSymbolizer symbols(pid);
  std::string text = Heading(record);
  if (record.signal) {
    KsFaultRecord fault;
    fault.code = record.code;
    fault.address = record.address;
    fault.params[0] = record.params[0];
    fault.params[1] = record.params[1];
    std::string description = KsDescribeFault(fault, symbols.ModuleOf(record.address),
                                              FileName(symbols.ProgramPath()), symbols.ProgramBase());
    if (KsFaultWantsStackDump(record.code)) description += StackDump(record, symbols);
    text += "  [SE ERROR] " + description;
  } else {
    text += ": " + std::string(record.text, strnlen(record.text, KS_CRASH_TEXT_SIZE)) + "\n" +
            StackDump(record, symbols);
  }
  return text;
}

void CKsCrashReportWriter::Write(const KsCrashRecord& record, pid_t pid) {
  CKsDiagReporter::Instance().ReportDiagnostic(ReportText(record, pid));
}
