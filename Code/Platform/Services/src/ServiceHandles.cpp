#include "ServiceHandles.h"

#include <map>
#include <mutex>

namespace {

std::mutex gMutex;
std::map<uintptr_t, ServiceHandle>& Table() {
  static auto* table = new std::map<uintptr_t, ServiceHandle>;  // outlives static destruction
  return *table;
}
uintptr_t gNext = 0x5C0000;

}  // namespace

SC_HANDLE ServiceHandles::Add(ServiceHandle handle) {
  std::lock_guard lock(gMutex);
  const uintptr_t value = (++gNext) << 2;
  Table().emplace(value, std::move(handle));
  return reinterpret_cast<SC_HANDLE>(value);
}

bool ServiceHandles::Get(SC_HANDLE handle, ServiceHandle* out) {
  std::lock_guard lock(gMutex);
  const auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Table().end()) return false;
  *out = found->second;
  return true;
}

bool ServiceHandles::Remove(SC_HANDLE handle) {
  std::lock_guard lock(gMutex);
  return Table().erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}
