#include <Base/SystemInfo.h>

#include <Base/Errors.h>

#include <sched.h>
#include <unistd.h>

namespace {

constexpr WORD BuiltArchitecture() {
#if defined(__x86_64__)
  return PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
  return PROCESSOR_ARCHITECTURE_ARM64;
#else
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
}

// The CPUs the process may run on: their count and the mask of the first 64. The whole machine when the
// affinity cannot be read.
void ReadAffinity(DWORD* count, DWORD_PTR* mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    *count = online > 0 ? static_cast<DWORD>(online) : 1;
    *mask = *count >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << *count) - 1;
    return;
  }
  *count = static_cast<DWORD>(CPU_COUNT(&set));
  *mask = 0;
  for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) *mask |= DWORD_PTR{1} << cpu;
  }
}

}  // namespace

extern "C" void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  info->wProcessorArchitecture = BuiltArchitecture();
  const long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  // The bounds and granularity the platform gives a 64-bit process.
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFFFFFEFFFF});
  info->dwAllocationGranularity = 0x10000;
  info->dwProcessorType = BuiltArchitecture() == PROCESSOR_ARCHITECTURE_AMD64 ? PROCESSOR_AMD_X8664 : 0;
  ReadAffinity(&info->dwNumberOfProcessors, &info->dwActiveProcessorMask);
}

extern "C" void GetSystemInfo(LPSYSTEM_INFO info) { GetNativeSystemInfo(info); }

extern "C" BOOL IsWow64Process(HANDLE, BOOL* wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *wow64 = FALSE;
  return TRUE;
}
