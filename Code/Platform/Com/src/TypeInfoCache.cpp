// Process-wide cache of the type information that CvDispatchImpl objects use, one per (table, IID).
#include <Base/Boundary.h>
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

// Entries hold one reference each for the life of the process: tables are static data of loaded modules, so
// the type information stays valid as long as anything can ask for it.
std::mutex gLock;
std::map<std::pair<const CvTypeLibTable*, GUID>, ITypeInfo*>& Cache() {
  static auto* cache = new std::map<std::pair<const CvTypeLibTable*, GUID>, ITypeInfo*>();
  return *cache;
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
      it = Cache().emplace(key, info).first;
    }
    it->second->AddRef();
    *ppTInfo = it->second;
    return S_OK;
  }, E_OUTOFMEMORY);
}
