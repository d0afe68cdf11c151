// The library's lock count: objects alive and notifications still running keep the module loaded.
#pragma once

namespace idxsignal {

void ModuleLock();
void ModuleUnlock();
long ModuleLockCount();

}  // namespace idxsignal
