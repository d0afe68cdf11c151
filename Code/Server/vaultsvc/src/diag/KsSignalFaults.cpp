#include "KsSignalFaults.h"

namespace {

// x86-64 page-fault error bits the kernel leaves in the context: the access was a write; it was an instruction
// fetch.
constexpr unsigned long long kPageFaultWrite = 0x2;
constexpr unsigned long long kPageFaultFetch = 0x10;
// A fault this close below the stack pointer is the guard page under an exhausted stack.
constexpr unsigned long long kStackGuardReach = 64 * 1024;

DWORD SegmentationCode(const siginfo_t* info, const ucontext_t* context, KsFaultRecord* fault) {
  const auto address = reinterpret_cast<unsigned long long>(info->si_addr);
#if defined(__x86_64__)
  if (context) {
    const auto sp = static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RSP]);
    if (address + kStackGuardReach >= sp && address < sp + 4096) return 0xC00000FD;
    const auto error = static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_ERR]);
    fault->params[0] = (error & kPageFaultFetch) ? 8 : (error & kPageFaultWrite) ? 1 : 0;
  }
#else
  (void)context;
#endif
  fault->params[1] = address;
  return KS_FAULT_ACCESS_VIOLATION;
}

DWORD FloatingPointCode(int code) {
  switch (code) {
    case FPE_INTDIV: return 0xC0000094;
    case FPE_INTOVF: return 0xC0000095;
    case FPE_FLTDIV: return 0xC000008E;
    case FPE_FLTOVF: return 0xC0000091;
    case FPE_FLTUND: return 0xC0000093;
    case FPE_FLTRES: return 0xC000008F;
    case FPE_FLTSUB: return 0xC000008C;
    default: return 0xC0000090;
  }
}

}  // namespace

KsFaultRecord KsFaultForSignal(int signo, const siginfo_t* info, const ucontext_t* context) {
  KsFaultRecord fault;
#if defined(__x86_64__)
  if (context) fault.address = static_cast<ULONGLONG>(context->uc_mcontext.gregs[REG_RIP]);
#endif
  const int code = info ? info->si_code : 0;
  // Signals sent by kill() or raise() carry no fault: they are named by the signal alone.
  const bool fromProcess = code <= 0;
  switch (signo) {
    case SIGSEGV:
      fault.code = fromProcess || !info ? KS_FAULT_ACCESS_VIOLATION : SegmentationCode(info, context, &fault);
      break;
    case SIGBUS:
      fault.code = code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
      break;
    case SIGILL:
      fault.code = code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
      break;
    case SIGFPE:
      fault.code = FloatingPointCode(code);
      break;
    case SIGTRAP:
      fault.code = code == TRAP_TRACE ? 0x80000004 : KS_FAULT_BREAKPOINT;
      break;
    default:
      fault.code = KS_FAULT_FATAL_APP_EXIT;
      break;
  }
  return fault;
}
