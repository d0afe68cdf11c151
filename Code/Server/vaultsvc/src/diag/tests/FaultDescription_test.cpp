// How fatal signals are named under the server's exception codes, and the text a fault is described by.
#include "diag/KsFaultDescription.h"
#include "diag/KsSignalFaults.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SignalCase {
  const char* what;
  int signo;
  int code;
  DWORD expected;
};

siginfo_t Info(int signo, int code, void* address) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = signo;
  info.si_code = code;
  info.si_addr = address;
  return info;
}

TEST(SignalFaultsTest, SignalsMapToTheirExceptionCodes) {
  const SignalCase cases[] = {
      {"misaligned bus access", SIGBUS, BUS_ADRALN, 0x80000002},
      {"bus error of a mapped file", SIGBUS, BUS_ADRERR, 0xC0000006},
      {"illegal opcode", SIGILL, ILL_ILLOPC, 0xC000001D},
      {"privileged opcode", SIGILL, ILL_PRVOPC, 0xC0000096},
      {"integer divide", SIGFPE, FPE_INTDIV, 0xC0000094},
      {"integer overflow", SIGFPE, FPE_INTOVF, 0xC0000095},
      {"float divide", SIGFPE, FPE_FLTDIV, 0xC000008E},
      {"float overflow", SIGFPE, FPE_FLTOVF, 0xC0000091},
      {"float underflow", SIGFPE, FPE_FLTUND, 0xC0000093},
      {"float inexact", SIGFPE, FPE_FLTRES, 0xC000008F},
      {"float invalid", SIGFPE, FPE_FLTINV, 0xC0000090},
      {"subscript out of range", SIGFPE, FPE_FLTSUB, 0xC000008C},
      {"breakpoint", SIGTRAP, TRAP_BRKPT, KS_FAULT_BREAKPOINT},
      {"single step", SIGTRAP, TRAP_TRACE, 0x80000004},
      {"abort", SIGABRT, SI_TKILL, KS_FAULT_FATAL_APP_EXIT},
      {"segmentation fault sent by kill", SIGSEGV, SI_USER, KS_FAULT_ACCESS_VIOLATION},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const siginfo_t info = Info(c.signo, c.code, nullptr);
    EXPECT_EQ(c.expected, KsFaultForSignal(c.signo, &info, nullptr).code);
  }
}

#if defined(__x86_64__)
TEST(SignalFaultsTest, SegmentationFaultsTellAccessKindAndExhaustedStack) {
  struct Case {
    const char* what;
    unsigned long long address;
    long long error;
    DWORD code;
    ULONGLONG kind;
  };
  const unsigned long long sp = 0x7ffff0000000ull;
  const Case cases[] = {
      {"read", 0, 0x4, KS_FAULT_ACCESS_VIOLATION, 0},
      {"write", 0x10, 0x6, KS_FAULT_ACCESS_VIOLATION, 1},
      {"instruction fetch", 0x5000, 0x14, KS_FAULT_ACCESS_VIOLATION, 8},
      {"push into the guard page", sp - 8, 0x6, 0xC00000FD, 0},
      {"probe far below the stack", sp - 1024 * 1024, 0x6, KS_FAULT_ACCESS_VIOLATION, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ucontext_t context;
    std::memset(&context, 0, sizeof context);
    context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(sp);
    context.uc_mcontext.gregs[REG_ERR] = c.error;
    context.uc_mcontext.gregs[REG_RIP] = 0x401000;
    const siginfo_t info = Info(SIGSEGV, SEGV_MAPERR, reinterpret_cast<void*>(c.address));
    const KsFaultRecord fault = KsFaultForSignal(SIGSEGV, &info, &context);
    EXPECT_EQ(c.code, fault.code);
    EXPECT_EQ(0x401000u, fault.address);
    if (c.code == KS_FAULT_ACCESS_VIOLATION) {
      EXPECT_EQ(c.kind, fault.params[0]);
      EXPECT_EQ(c.address, fault.params[1]);
    }
  }
}
#endif

TEST(FaultDescriptionTest, AccessViolationInsideTheProgram) {
  KsFaultRecord fault;
  fault.code = KS_FAULT_ACCESS_VIOLATION;
  fault.address = 0x401234;
  fault.params[0] = 0;
  fault.params[1] = 0;
  KsFaultModule program{true, "/opt/bin/vaultsvc", 0x400000};
  EXPECT_EQ(
      "\nEXCEPTION_ACCESS_VIOLATION at address 0x401234 (offset=0x1234) The thread attempted to read the "
      "inaccessible data at memory location 0x0 \nvaultsvc loaded at address 0x400000 \n",
      KsDescribeFault(fault, program, "vaultsvc", 0x400000));
}

TEST(FaultDescriptionTest, ModuleLineUnknownModuleAndUnknownCode) {
  KsFaultRecord fault;
  fault.code = 0xC0000094;
  fault.address = 0x7f0000001010;
  KsFaultModule library{true, "/usr/lib/libx.so", 0x7f0000000000};
  EXPECT_EQ(
      "an exception occurred inside module /usr/lib/libx.so loaded at address 0x7F0000000000 ; \n"
      "EXCEPTION_INT_DIVIDE_BY_ZERO at address 0x7F0000001010 (offset=0x1010) The thread attempts to divide an "
      "integer value by an integer divisor of 0 (zero).\nvaultsvc loaded at address 0x400000 \n",
      KsDescribeFault(fault, library, "vaultsvc", 0x400000));

  // An address in no module has no offset; a code outside the table is named by its number.
  fault.code = KS_FAULT_FATAL_APP_EXIT;
  fault.address = 0x10;
  EXPECT_EQ(
      "\n<< unknown structural exception >>, exception code = 0x40000015 at address 0x10 \nvaultsvc loaded at "
      "address 0x400000 \n",
      KsDescribeFault(fault, KsFaultModule{}, "vaultsvc", 0x400000));
}

TEST(FaultDescriptionTest, ExhaustedStackAndMemoryLeaveTheDumpOut) {
  for (DWORD code : {0xC00000FDu, 0xC0000409u, 0xC0000017u, 0xC0000092u}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(KsFaultWantsStackDump(code));
  }
  for (DWORD code : {0xC0000005u, 0xC0000094u, 0x40000015u}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(KsFaultWantsStackDump(code));
  }
}

}  // namespace
