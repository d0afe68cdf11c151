#include "KsContentIndexConnections.h"

#include <Base/Errors.h>
#include <ComRuntime/Apartments.h>
#include <Sync/Sync.h>

#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Key = std::tuple<DWORD, bool, std::u16string>;

struct Kept {
  std::mutex mutex;
  std::map<Key, ComPtr<IContentIndexSearch>> entries;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: proxies are not released after the runtime ended
  return *kept;
}

// 0 for the multi-threaded apartment, else the single-threaded apartment's thread.
DWORD ApartmentKey() {
  APTTYPE type = APTTYPE_STA;
  APTTYPEQUALIFIER qualifier{};
  if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA) return 0;
  return GetCurrentThreadId();
}

}  // namespace

HRESULT KsContentIndexConnections::Get(bool selector, const std::u16string& server, const Connect& connect,
                                       ComPtr<IContentIndexSearch>& search, bool* made) {
  *made = false;
  search.Reset();
  Key key{ApartmentKey(), selector, server};
  Kept& kept = TheKept();
  {
    std::lock_guard lock(kept.mutex);
    if (auto found = kept.entries.find(key); found != kept.entries.end()) {
      search = found->second;
      return S_OK;
    }
  }
  // Connected outside the lock: an activation may take long and must not hold up other apartments' searches.
  *made = true;
  ComPtr<IContentIndexSearch> fresh;
  const HRESULT hr = connect(&fresh);
  if (FAILED(hr)) return hr;
  if (!fresh) return E_POINTER;
  std::map<Key, ComPtr<IContentIndexSearch>> dropped;
  {
    std::lock_guard lock(kept.mutex);
    if (kept.entries.size() >= kMaxKept) dropped.swap(kept.entries);
    kept.entries[std::move(key)] = fresh;
  }
  search = std::move(fresh);
  return S_OK;
}

void KsContentIndexConnections::Drop(bool selector, const std::u16string& server, IContentIndexSearch* dead) {
  ComPtr<IContentIndexSearch> released;
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  auto found = kept.entries.find(Key{ApartmentKey(), selector, server});
  if (found == kept.entries.end() || found->second.Get() != dead) return;
  released = std::move(found->second);
  kept.entries.erase(found);
}

bool KsContentIndexConnections::IsLostConnection(HRESULT hr) {
  return hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED || hr == RPC_E_WRONG_THREAD ||
         hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
}

void KsContentIndexConnections::Clear() {
  std::map<Key, ComPtr<IContentIndexSearch>> dropped;
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  dropped.swap(kept.entries);
}

size_t KsContentIndexConnections::Count() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  return kept.entries.size();
}
