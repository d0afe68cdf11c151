#include "RemoteLayerLoader.h"

#include <Modules/Modules.h>

#include <mutex>

namespace {

// The remote layer's module, found beside the program or the platform's libraries as any module is. It stays
// loaded: its hooks and the connections it holds live as long as the process.
constexpr char16_t kRemoteLayerModule[] = u"libcv_rpc.so";

void LoadRemoteLayer() {
  if (CvGetRemoteHooks()) return;  // linked into the program, or loaded already
  LoadLibraryW(kRemoteLayerModule);
}

}  // namespace

const CvRemoteHooks* CvRemoteHooksLoadingTheLayer() {
  if (const CvRemoteHooks* hooks = CvGetRemoteHooks()) return hooks;
  static std::once_flag loaded;
  std::call_once(loaded, &LoadRemoteLayer);
  return CvGetRemoteHooks();
}
