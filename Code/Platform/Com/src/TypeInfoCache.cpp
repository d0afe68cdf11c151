// Process-wide cache of the type information that CvDispatchImpl objects use, one per (table, IID).
#include <Base/Boundary.h>
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Entries hold one reference each, and through it their module (see TypeLibFromTable): an entry stays until
// the runtime is about to unload its module (CvForgetTypeInfoOfModule), so a module whose objects used late
// binding can still unload, and a later module loaded at the same address never finds a stale entry.
struct Entry {
  ITypeInfo* info;
  const void* moduleBase;  // the load address of the module holding the table
};
using Key = std::pair<const CvTypeLibTable*, GUID>;

std::mutex gLock;
std::map<Key, Entry>& Cache() {
  static auto* cache = new std::map<Key, Entry>();
  return *cache;
}

const void* ModuleBaseOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace

extern "C" HRESULT CvGetTypeInfoOfTable(const CvTypeLibTable* table, REFIID iid, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (!table) return E_NOTIMPL;
  return CvComBoundary([&]() -> HRESULT {
    std::lock_guard<std::mutex> guard(gLock);
    auto key = std::make_pair(table, iid);
    auto it = Cache().find(key);
    if (it == Cache().end()) {
      ITypeLib* lib = nullptr;
      HRESULT hr = CvCreateTypeLibFromTable(table, &lib);
      if (FAILED(hr)) return hr;
      ITypeInfo* info = nullptr;
      hr = lib->GetTypeInfoOfGuid(iid, &info);
      lib->Release();
      if (FAILED(hr)) return hr;
      it = Cache().emplace(key, Entry{info, ModuleBaseOf(table)}).first;
    }
    it->second.info->AddRef();
    *ppTInfo = it->second.info;
    return S_OK;
  }, E_OUTOFMEMORY);
}

extern "C" void CvForgetTypeInfoOfModule(const void* addressInModule) {
  const void* base = ModuleBaseOf(addressInModule);
  if (!base) return;
  std::vector<ITypeInfo*> forgotten;
  {
    std::lock_guard<std::mutex> guard(gLock);
    for (auto it = Cache().begin(); it != Cache().end();) {
      if (it->second.moduleBase == base) {
        forgotten.push_back(it->second.info);
        it = Cache().erase(it);
      } else {
        ++it;
      }
    }
  }
  // Released outside the lock: the last release of a type library lets go of its module.
  for (ITypeInfo* info : forgotten) info->Release();
}
