#include "KsVaultFirstUse.h"

#include <Base/WideString.h>
#include <ComRuntime/MessageFilters.h>
#include <Sync/Mutex.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// The mutex of a data store, made at its first use and kept for the process's life; null when none can be made.
HANDLE MutexOf(const OLECHAR* dataStore) {
  static std::mutex guard;  // guards mutexes
  static auto* mutexes = new std::map<std::u16string, HANDLE>;
  std::lock_guard<std::mutex> held(guard);
  HANDLE& slot = (*mutexes)[CvToUpper(dataStore ? dataStore : u"")];
  if (!slot) slot = CreateMutexW(nullptr, FALSE, nullptr);
  return slot;
}

}  // namespace

KsVaultFirstUse::KsVaultFirstUse(const OLECHAR* dataStore) : mutex_(MutexOf(dataStore)) {
  if (!mutex_) {
    held_ = E_OUTOFMEMORY;
    return;
  }
  DWORD index = 0;
  held_ = CoWaitForMultipleHandles(0, INFINITE, 1, &mutex_, &index);
}

KsVaultFirstUse::~KsVaultFirstUse() {
  if (held_ == S_OK) ReleaseMutex(mutex_);
}
