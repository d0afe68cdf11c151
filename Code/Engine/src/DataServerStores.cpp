#include "DataServerStores.h"

#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<std::string, std::weak_ptr<Store>>& Table() {  // guarded by g_mutex
  static auto* table = new std::map<std::string, std::weak_ptr<Store>>();
  return *table;
}

}  // namespace

HRESULT DataServerStores::Acquire(const std::string& path, bool create, std::shared_ptr<Store>* out) {
  return AcquireWith(path, [&](std::shared_ptr<Store>* made) { return Store::Open(path, create, made); }, out);
}

HRESULT DataServerStores::AcquireWith(const std::string& key,
                                      const std::function<HRESULT(std::shared_ptr<Store>*)>& open,
                                      std::shared_ptr<Store>* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& table = Table();
  auto it = table.find(key);
  if (it != table.end()) {
    if ((*out = it->second.lock())) return S_OK;
    table.erase(it);
  }
  HRESULT hr = open(out);
  if (SUCCEEDED(hr)) table[key] = *out;
  return hr;
}

bool DataServerStores::IsOpen(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Table().find(path);
  return it != Table().end() && !it->second.expired();
}

HRESULT DataServerStores::RefuseIfOpen(const std::string& path) {
  if (!IsOpen(path)) return S_OK;
  return CvSetErrorInfo(KSCI_E_DB_LOCKED, u"Engine data server",
                        (u"The database '" + Utf8ToWide(path) + u"' is open in this process.").c_str());
}
