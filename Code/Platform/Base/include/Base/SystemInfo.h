// System information: the processor and memory facts a process asks of the platform. Every process here is
// native to its processor (there is no 32-bit emulation layer), so the native and the process's own view agree
// and IsWow64Process always answers FALSE.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;

// x64 layout: 48 bytes.
struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;  // the processor the code was built for: AMD64 or ARM64
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;  // the CPUs the process may run on (the first 64)
  DWORD dwNumberOfProcessors;       // how many CPUs the process may run on
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

extern "C" {
// Fill *info (a null info is ignored, as the platform gives no way to fail).
void GetSystemInfo(LPSYSTEM_INFO info);
void GetNativeSystemInfo(LPSYSTEM_INFO info);
// *wow64 = FALSE for any process: TRUE; a null wow64 fails with ERROR_INVALID_PARAMETER.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
}

CV_END_EXPORTS
