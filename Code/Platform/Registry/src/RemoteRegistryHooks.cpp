// The installed remote-registry hooks: one process-wide pointer, read on every key call, so it is atomic.
#include <Registry/RemoteRegistryHooks.h>

#include <atomic>

namespace {
std::atomic<const CvRemoteRegistryHooks*> g_hooks{nullptr};
}  // namespace

void CvSetRemoteRegistryHooks(const CvRemoteRegistryHooks* hooks) { g_hooks.store(hooks); }

const CvRemoteRegistryHooks* CvGetRemoteRegistryHooks() { return g_hooks.load(); }

const CvRemoteRegistryHooks* CvRemoteRegistryHooksFor(HKEY key) {
  const CvRemoteRegistryHooks* hooks = g_hooks.load();
  return hooks && key && hooks->ownsKey(key) ? hooks : nullptr;
}
