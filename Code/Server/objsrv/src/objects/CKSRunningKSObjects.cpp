#include "CKSRunningKSObjects.h"

#include "KsErrorTable.h"
#include "KsProductRoot.h"

#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <objsrv/KsomCore.h>

#include <cstdlib>
#include <cstring>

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

// Grows the bucket's array by one entry; the new entry is the last. False when it cannot.
template <typename B>
bool GrowByOne(B& bucket) {
  using T = std::remove_pointer_t<decltype(bucket.entries)>;
  auto* grown = static_cast<T*>(std::realloc(bucket.entries, (bucket.count + 1) * sizeof(T)));
  if (!grown) return false;
  bucket.entries = grown;
  ++bucket.count;
  return true;
}

template <typename B>
void RemoveAt(B& bucket, ULONG index) {
  using T = std::remove_pointer_t<decltype(bucket.entries)>;
  std::memmove(bucket.entries + index, bucket.entries + index + 1, (bucket.count - index - 1) * sizeof(T));
  if (--bucket.count == 0) {
    std::free(bucket.entries);
    bucket.entries = nullptr;
  }
}

}  // namespace

CKSRunningKSObjects::CKSRunningKSObjects() : limit_(ReadLimit()) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IUnknown);
}

CKSRunningKSObjects::~CKSRunningKSObjects() {
  Flush();
  for (auto& bucket : ids_) {
    for (ULONG i = 0; i < bucket.count; ++i) bucket.entries[i].member->SetRunningObjects(nullptr);
    std::free(bucket.entries);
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
  auto& bucket = ids_[BucketOf(id)];
  if (!GrowByOne(bucket)) return Error().Raise(E_OUTOFMEMORY);
  bucket.entries[bucket.count - 1] = Entry{id, persistent.Get(), member.Get(), hold};
  if (hold) persistent->AddRef();
  member->SetRunningObjects(this);
  ++count_;
  return S_OK;
}

HRESULT CKSRunningKSObjects::Find(REFGUID id, IKSObject** object) {
  if (!object) return Error().Raise(E_POINTER);
  const auto& bucket = ids_[BucketOf(id)];
  for (ULONG i = 0; i < bucket.count; ++i) {
    if (bucket.entries[i].id == id) {
      *object = bucket.entries[i].object;
      (*object)->AddRef();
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
  for (ULONG i = 0; i < bucket.count; ++i) {
    if (bucket.entries[i].id == id) {
      RemoveAt(bucket, i);
      --count_;
      return S_OK;
    }
  }
  return E_FAIL;
}

// Releases the first held entry of bucket; false when none is left. The release may destroy the object, which
// then removes its own entry (and possibly others), so the caller scans again from the start: entries already
// released are not held any more and are passed over.
bool CKSRunningKSObjects::ReleaseOneHeld(Bucket<Entry>& bucket) {
  for (ULONG i = 0; i < bucket.count; ++i) {
    Entry& entry = bucket.entries[i];
    if (!entry.held) continue;
    entry.held = 0;
    entry.object->Release();
    return true;
  }
  return false;
}

HRESULT CKSRunningKSObjects::Flush() {
  for (auto& bucket : keyed_) {
    KeyedEntry* entries = bucket.entries;
    ULONG count = bucket.count;
    bucket.entries = nullptr;
    bucket.count = 0;
    for (ULONG i = 0; i < count; ++i) {
      if (entries[i].object) entries[i].object->Release();
    }
    std::free(entries);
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
  IUnknown* existing = nullptr;
  if (FindKeyed(id, key, &existing) == S_OK) {
    if (existing) existing->Release();
    return Error().Raise(E_UNEXPECTED);
  }
  auto& bucket = keyed_[BucketOf(id)];
  if (!GrowByOne(bucket)) return Error().Raise(E_OUTOFMEMORY);
  bucket.entries[bucket.count - 1] = KeyedEntry{id, key, object};
  if (object) object->AddRef();
  return S_OK;
}

HRESULT CKSRunningKSObjects::FindKeyed(REFGUID id, REFGUID key, IUnknown** object) {
  if (!object) return Error().Raise(E_POINTER);
  const auto& bucket = keyed_[BucketOf(id)];
  for (ULONG i = 0; i < bucket.count; ++i) {
    const KeyedEntry& entry = bucket.entries[i];
    if (entry.id == id && entry.key == key) {
      *object = entry.object;
      if (*object) (*object)->AddRef();
      return S_OK;
    }
  }
  return S_FALSE;
}
