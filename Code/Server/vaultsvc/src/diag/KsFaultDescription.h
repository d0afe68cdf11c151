// The description of a processor fault (a fatal signal, under the exception codes the server's reports name) as
// the crash report writes it: the fault's name and text, its address relative to the module it happened in, and
// the program's own load address.
#pragma once

#include <Base/Types.h>

#include <string>

struct KsFaultRecord {
  DWORD code = 0;           // exception code (0xC0000005 access violation, ...)
  ULONGLONG address = 0;    // the instruction that faulted
  ULONGLONG params[2] = {}; // access violation: access kind (0 read, 1 write, 8 execute) and memory location
};

struct KsFaultModule {
  bool known = false;
  std::string path;
  ULONGLONG base = 0;
};

struct KsFaultCodeInfo {
  DWORD code;
  const char* name;  // null for the breakpoint, which is never described
  const char* text;
  bool withDump;
};

constexpr DWORD KS_FAULT_BREAKPOINT = 0x80000003;
constexpr DWORD KS_FAULT_ACCESS_VIOLATION = 0xC0000005;

// The row of code in the exception-code table, or null for a code the table does not hold.
const KsFaultCodeInfo* KsFindFaultCode(DWORD code);
// Whether a report of code carries a stack dump (the exhausted-stack and out-of-memory codes do not).
bool KsFaultWantsStackDump(DWORD code);
// The description, without the stack: a module line when the fault lies outside the program, then a line feed,
// the name, address, offset and text, then the program's own load address on a line of its own.
std::string KsDescribeFault(const KsFaultRecord& fault, const KsFaultModule& module,
                            const std::string& programName, ULONGLONG programBase);
