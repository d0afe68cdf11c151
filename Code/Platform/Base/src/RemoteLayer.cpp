#include <Base/RemoteLayer.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr char kRemoteLayerFile[] = "libcv_rpc.so";

// The platform's libraries are installed together: the remote layer lives in the folder of this one.
std::string RemoteLayerPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&CvLoadRemoteLayer), &info) || !info.dli_fname) return kRemoteLayerFile;
  char resolved[PATH_MAX];
  std::string self = realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(kRemoteLayerFile) : self.substr(0, slash + 1) + kRemoteLayerFile;
}

// It stays loaded: its hooks and the connections it holds live as long as the process. Opening it when the
// program links it only counts one more reference.
bool Load() { return dlopen(RemoteLayerPath().c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr; }

}  // namespace

bool CvLoadRemoteLayer() {
  static std::once_flag tried;
  static bool loaded = false;
  std::call_once(tried, [] { loaded = Load(); });
  return loaded;
}
