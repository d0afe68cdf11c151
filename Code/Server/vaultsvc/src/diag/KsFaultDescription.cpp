#include "KsFaultDescription.h"

#include <cstdio>

namespace {

const KsFaultCodeInfo kCodes[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE", "The thread accessed memory allocated with the PAGE_GUARD modifier.", true},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT",
     "The thread attempts to read or write data that is misaligned on hardware that does not provide alignment. "
     "For example, 16-bit values must be aligned on 2-byte boundaries, 32-bit values on 4-byte boundaries, and so "
     "on.",
     true},
    {KS_FAULT_BREAKPOINT, nullptr, "", false},
    {0x80000004, "EXCEPTION_SINGLE_STEP",
     "A trace trap or other single instruction mechanism signals that one instruction is executed.", true},
    {0x80000029, "STATUS_UNWIND_CONSOLIDATE", "A frame consolidation has been executed.", true},
    {KS_FAULT_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION", "", true},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR",
     "The thread tries to access a page that is not present, and the system is unable to load the page. For "
     "example, this exception might occur if a network connection is lost while running a program over a network.",
     true},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE",
     "The thread used a handle to a kernel object that was invalid (probably because it had been closed).", true},
    {0xC0000017, "STATUS_NO_MEMORY",
     "Not enough virtual memory or paging file quota is available to complete the specified operation.", false},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION", "The thread tries to execute an invalid instruction.", true},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION",
     "The thread attempts to continue execution after a non-continuable exception occurs.", true},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION",
     "An exception handler returns an invalid disposition to the exception dispatcher. Programmers using a "
     "high-level language such as C should never encounter this exception.",
     true},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
     "The thread attempts to access an array element that is out of bounds, and the underlying hardware supports "
     "bounds checking.",
     true},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND",
     "One of the operands in a floating point operation is denormal. A denormal value is one that is too small to "
     "represent as a standard floating point value.",
     true},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO",
     "The thread attempts to divide a floating point value by a floating point divisor of 0 (zero).", true},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT",
     "The result of a floating point operation cannot be represented exactly as a decimal fraction.", true},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION", "A floating point exception that is not included in this list.",
     true},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW",
     "The exponent of a floating point operation is greater than the magnitude allowed by the corresponding type.",
     true},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK",
     "The stack has overflowed or underflowed, because of a floating point operation.", false},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW",
     "The exponent of a floating point operation is less than the magnitude allowed by the corresponding type.",
     true},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO",
     "The thread attempts to divide an integer value by an integer divisor of 0 (zero).", true},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW",
     "The result of an integer operation creates a value that is too large to be held by the destination register. "
     "In some cases, this will result in a carry out of the most significant bit of the result. Some operations do "
     "not set the carry flag.",
     true},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION",
     "The thread attempts to execute an instruction with an operation that is not allowed in the current computer "
     "mode.",
     true},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW", "The thread uses up its stack.", false},
    {0xC0000374, "STATUS_HEAP_CORRUPTION", "The heap is corrupted.", true},
    {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN", "The thread overruns its stack.", false},
};

std::string Format(const char* format, ULONGLONG value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string AccessViolationText(const KsFaultRecord& fault) {
  std::string text;
  switch (fault.params[0]) {
    case 0: text = "The thread attempted to read the inaccessible data"; break;
    case 1: text = "The thread attempted to write to an inaccessible address"; break;
    case 8: text = "The thread causes a user-mode data execution prevention (DEP) violation"; break;
    default: break;
  }
  return text + Format(" at memory location 0x%llX ", fault.params[1]);
}

}  // namespace

const KsFaultCodeInfo* KsFindFaultCode(DWORD code) {
  for (const KsFaultCodeInfo& info : kCodes) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

bool KsFaultWantsStackDump(DWORD code) {
  const KsFaultCodeInfo* info = KsFindFaultCode(code);
  return !info || info->withDump;
}

std::string KsDescribeFault(const KsFaultRecord& fault, const KsFaultModule& module,
                            const std::string& programName, ULONGLONG programBase) {
  std::string text;
  const bool inProgram = module.known && module.base == programBase;
  if (module.known && !inProgram) {
    text += "an exception occurred inside module " + module.path.substr(0, 261) +
            Format(" loaded at address 0x%llX ", module.base) + "; ";
  }
  text += "\n";
  const KsFaultCodeInfo* info = KsFindFaultCode(fault.code);
  if (info && info->name) {
    text += info->name;
  } else {
    text += Format("<< unknown structural exception >>, exception code = 0x%llX", fault.code);
  }
  text += Format(" at address 0x%llX ", fault.address);
  if (module.known) text += Format("(offset=0x%llX) ", fault.address - module.base);
  if (fault.code == KS_FAULT_ACCESS_VIOLATION) {
    text += AccessViolationText(fault);
  } else if (info) {
    text += info->text;
  }
  text += "\n" + programName + Format(" loaded at address 0x%llX ", programBase) + "\n";
  return text;
}
