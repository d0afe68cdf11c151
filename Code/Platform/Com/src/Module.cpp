#include <Com/Module.h>

#include <atomic>

namespace {
std::atomic<LONG> g_moduleLocks{0};
}  // namespace

LONG CvModuleLock() { return g_moduleLocks.fetch_add(1, std::memory_order_relaxed) + 1; }
LONG CvModuleUnlock() { return g_moduleLocks.fetch_sub(1, std::memory_order_acq_rel) - 1; }
LONG CvModuleLockCount() { return g_moduleLocks.load(std::memory_order_acquire); }
HRESULT CvDllCanUnloadNow() { return CvModuleLockCount() == 0 ? S_OK : S_FALSE; }
