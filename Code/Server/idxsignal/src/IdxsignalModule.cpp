#include "IdxsignalModule.h"

#include <atomic>

namespace idxsignal {

namespace {
std::atomic<long> g_locks{0};
}

void ModuleLock() { ++g_locks; }
void ModuleUnlock() { --g_locks; }
long ModuleLockCount() { return g_locks.load(); }

}  // namespace idxsignal
