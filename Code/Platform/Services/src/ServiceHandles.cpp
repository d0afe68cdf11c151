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
std::map<uint64_t, size_t> gSessionHandles;  // open handles per session; gMutex

}  // namespace

SC_HANDLE ServiceHandles::Add(ServiceHandle handle) {
  std::lock_guard lock(gMutex);
  const uintptr_t value = (++gNext) << 2;
  if (handle.session) ++gSessionHandles[handle.session];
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

bool ServiceHandles::Remove(SC_HANDLE handle, uint64_t* lastOfSession) {
  std::lock_guard lock(gMutex);
  *lastOfSession = 0;
  const auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Table().end()) return false;
  const uint64_t session = found->second.session;
  Table().erase(found);
  if (session && --gSessionHandles[session] == 0) {
    gSessionHandles.erase(session);
    *lastOfSession = session;
  }
  return true;
}
