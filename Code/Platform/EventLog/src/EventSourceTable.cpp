#include "EventSourceTable.h"

#include <mutex>
#include <unordered_map>

namespace {

// Guards every field below.
std::mutex gLock;
// Handle values are counted up in steps of 4, from an odd-looking base, and never reused, so a stale handle
// stays invalid.
uintptr_t gNext = 0x7E500000;
std::unordered_map<uintptr_t, std::u16string> gSources;

}  // namespace

HANDLE EventSourceTable::Add(std::u16string source) {
  std::lock_guard<std::mutex> lock(gLock);
  gNext += 4;
  gSources.emplace(gNext, std::move(source));
  return reinterpret_cast<HANDLE>(gNext);
}

bool EventSourceTable::Find(HANDLE handle, std::u16string* source) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gSources.find(reinterpret_cast<uintptr_t>(handle));
  if (it == gSources.end()) return false;
  *source = it->second;
  return true;
}

bool EventSourceTable::Remove(HANDLE handle) {
  std::lock_guard<std::mutex> lock(gLock);
  return gSources.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}
