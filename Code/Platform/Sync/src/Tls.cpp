// Thread-local slots. A slot's generation changes at TlsAlloc and TlsFree, and a thread's stored value
// counts only while its recorded generation matches, so a new slot reads null in every thread without
// visiting them.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Sync/Thread.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr DWORD kSlots = 1088;

std::mutex g_mutex;
bool g_used[kSlots];                          // guarded by g_mutex
std::atomic<uint32_t> g_generation[kSlots];  // odd while allocated

struct Value {
  uint32_t generation = 0;
  void* value = nullptr;
};
thread_local std::vector<Value> t_values;

bool InUse(DWORD index) { return index < kSlots && (g_generation[index].load() & 1); }

}  // namespace

extern "C" {

DWORD TlsAlloc() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (!g_used[i]) {
      g_used[i] = true;
      g_generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (index >= kSlots || !g_used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_used[index] = false;
  g_generation[index].fetch_add(1);
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (!InUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  if (index >= t_values.size()) return nullptr;
  const Value& v = t_values[index];
  return v.generation == g_generation[index].load() ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (!InUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CvBoolBoundary(ERROR_NOT_ENOUGH_MEMORY, [&] {
    if (index >= t_values.size()) t_values.resize(index + 1);
    t_values[index] = Value{g_generation[index].load(), value};
    return TRUE;
  });
}

}  // extern "C"
