#include <Base/Errors.h>
#include <Base/SystemInfo.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

TEST(SystemInfo, DescribesTheProcessorsAndPagesOfThisProcess) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
#if defined(__x86_64__)
  const WORD architecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
  const WORD architecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  const WORD architecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  for (auto get : {&GetNativeSystemInfo, &GetSystemInfo}) {
    SYSTEM_INFO info;
    std::memset(&info, 0xCC, sizeof info);
    get(&info);
    EXPECT_EQ(architecture, info.wProcessorArchitecture);
    EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_PAGESIZE)), info.dwPageSize);
    EXPECT_EQ(static_cast<DWORD>(CPU_COUNT(&set)), info.dwNumberOfProcessors);
    EXPECT_NE(0u, info.dwActiveProcessorMask);
    EXPECT_EQ(0x10000u, info.dwAllocationGranularity);
  }
  EXPECT_EQ(48u, sizeof(SYSTEM_INFO));
}

TEST(SystemInfo, NoProcessRunsUnderEmulation) {
  BOOL wow64 = TRUE;
  EXPECT_TRUE(IsWow64Process(nullptr, &wow64));
  EXPECT_FALSE(wow64);
  SetLastError(0);
  EXPECT_FALSE(IsWow64Process(nullptr, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}
