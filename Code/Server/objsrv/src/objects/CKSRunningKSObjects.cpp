#include "CKSRunningKSObjects.h"

#include "KsErrorTable.h"
#include "KsProductRoot.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <objsrv/KsomCore.h>

namespace {

ULONG ReadLimit() {
  HKEY key = nullptr;
  DWORD limit = 0;
  if (SUCCEEDED(KsOpenProductKey(u"\\OML", &key)) && key) {
    DWORD size = sizeof(limit);
    if (RegQueryValueExW(key, u"ObjectsCacheDepth", nullptr, nullptr, reinterpret_cast<BYTE*>(&limit), &size) !=
        ERROR_SUCCESS) {
      limit = 0;
    }
    RegCloseKey(key);
  }
  return limit == 0 ? 0xFFFFFFFF : limit;
}

// Appends entry to bucket; E_OUTOFMEMORY when the bucket cannot grow (entry is then dropped).
template <typename T>
HRESULT Append(std::vector<T>& bucket, T entry) {
  return CvComBoundary(
      [&] {
        bucket.push_back(std::move(entry));
        return S_OK;
      },
      E_OUTOFMEMORY);
}

}  // namespace

CKSRunningKSObjects::CKSRunningKSObjects() : limit_(ReadLimit()) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IUnknown);
}

CKSRunningKSObjects::~CKSRunningKSObjects() {
  Flush();
  for (auto& bucket : ids_) {
    for (Entry& entry : bucket) entry.member->SetRunningObjects(nullptr);
  }
}

int CKSRunningKSObjects::BucketOf(REFGUID id) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
  unsigned char x = 0;
  for (size_t i = 0; i < sizeof(GUID); ++i) x ^= bytes[i];
  return x;
}

HRESULT CKSRunningKSObjects::Add(IUnknown* object, LONG hold) {
  if (count_ >= limit_) Flush();
  if (!object) return E_INVALIDARG;
  ComPtr<IKSObject> persistent;
  HRESULT hr = object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent));
  if (FAILED(hr)) return hr;
  ComPtr<IKSRunningObjectsMember> member;
  hr = object->QueryInterface(IID_IKSRunningObjectsMember, reinterpret_cast<void**>(&member));
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = persistent->GetID(&id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> held;
  if (hold) held = persistent;
  hr = Append(ids_[BucketOf(id)], Entry{id, persistent.Get(), member.Get(), std::move(held)});
  if (FAILED(hr)) return Error().Raise(hr);
  member->SetRunningObjects(this);
  ++count_;
  return S_OK;
}

HRESULT CKSRunningKSObjects::Find(REFGUID id, IKSObject** object) {
  if (!object) return Error().Raise(E_POINTER);
  for (const Entry& entry : ids_[BucketOf(id)]) {
    if (entry.id == id) {
      *object = ComPtr<IKSObject>(entry.object).Detach();  // a reference for the caller
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CKSRunningKSObjects::Remove(IKSObject* object) {
  if (!object) return E_INVALIDARG;
  GUID id{};
  HRESULT hr = object->GetID(&id);
  if (FAILED(hr)) return hr;
  auto& bucket = ids_[BucketOf(id)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->id == id) {
      it->held.Detach();  // the object is dying: a reference still counted as held is not released again
      bucket.erase(it);
      --count_;
      return S_OK;
    }
  }
  return E_FAIL;
}

// Releases the first held entry of bucket; false when none is left. The release may destroy the object, which
// then removes its own entry (and possibly others), so the caller scans again from the start: entries already
// released are not held any more and are passed over.
bool CKSRunningKSObjects::ReleaseOneHeld(std::vector<Entry>& bucket) {
  for (Entry& entry : bucket) {
    if (!entry.held) continue;
    // Taken out of the entry first: the release may change the bucket under it.
    ComPtr<IKSObject> dropped = std::move(entry.held);
    dropped = nullptr;
    return true;
  }
  return false;
}

HRESULT CKSRunningKSObjects::Flush() {
  for (auto& bucket : keyed_) {
    // Emptied before anything is released: a release may reach the cache again.
    std::vector<KeyedEntry> entries;
    entries.swap(bucket);
    for (KeyedEntry& entry : entries) entry.object = nullptr;
  }
  for (auto& bucket : ids_) {
    while (ReleaseOneHeld(bucket)) {
    }
  }
  return S_OK;
}

void CKSRunningKSObjects::FlushIfFull() {
  if (count_ >= limit_) Flush();
}

HRESULT CKSRunningKSObjects::AddKeyed(REFGUID id, REFGUID key, IUnknown* object) {
  ComPtr<IUnknown> existing;
  if (FindKeyed(id, key, &existing) == S_OK) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = Append(keyed_[BucketOf(id)], KeyedEntry{id, key, ComPtr<IUnknown>(object)});
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSRunningKSObjects::FindKeyed(REFGUID id, REFGUID key, IUnknown** object) {
  if (!object) return Error().Raise(E_POINTER);
  for (const KeyedEntry& entry : keyed_[BucketOf(id)]) {
    if (entry.id == id && entry.key == key) return entry.object.CopyTo(object);  // a reference for the caller
  }
  return S_FALSE;
}
