#include "DataServerStores.h"

#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <map>
#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::map<std::string, std::weak_ptr<Store>>& Table() {  // guarded by g_mutex
  static auto* table = new std::map<std::string, std::weak_ptr<Store>>();
  return *table;
}
std::set<std::string>& Held() {  // guarded by g_mutex
  static auto* held = new std::set<std::string>();
  return *held;
}

HRESULT Locked(const std::string& key, const char16_t* why) {
  return CvSetErrorInfo(KSCI_E_DB_LOCKED, u"Engine data server",
                        (u"The database '" + Utf8ToWide(key) + u"' " + why).c_str());
}

// Called with g_mutex held.
bool OpenOrHeld(const std::string& key) {
  auto it = Table().find(key);
  return Held().count(key) != 0 || (it != Table().end() && !it->second.expired());
}

}  // namespace

HRESULT DataServerStores::Acquire(const std::string& path, bool create, std::shared_ptr<Store>* out) {
  return AcquireWith(path, [&](std::shared_ptr<Store>* made) { return Store::Open(path, create, made); }, out);
}

HRESULT DataServerStores::AcquireWith(const std::string& key,
                                      const std::function<HRESULT(std::shared_ptr<Store>*)>& open,
                                      std::shared_ptr<Store>* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Held().count(key)) return Locked(key, u"is being restored, deleted, renamed or checked; it cannot be opened now.");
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
  return OpenOrHeld(path);
}

HRESULT DataServerStores::HoldClosed(const std::string& key, std::unique_ptr<ClosedHold>* hold) {
  hold->reset();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (OpenOrHeld(key)) return Locked(key, u"is open in this process.");
  Held().insert(key);
  try {
    *hold = std::make_unique<ClosedHold>(key);
  } catch (...) {
    Held().erase(key);
    throw;
  }
  return S_OK;
}

HRESULT DataServerStores::HoldClosedToo(const std::string& key, ClosedHolds* holds) {
  for (const auto& held : *holds)
    if (held->Key() == key) return S_OK;
  std::unique_ptr<ClosedHold> hold;
  HRESULT hr = HoldClosed(key, &hold);
  if (SUCCEEDED(hr)) holds->push_back(std::move(hold));
  return hr;
}

DataServerStores::ClosedHold::~ClosedHold() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Held().erase(key_);
}
