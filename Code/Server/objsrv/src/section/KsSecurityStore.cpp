#include "KsSecurityStore.h"

#include <Base/Boundary.h>
#include <Base/CvLockGuard.h>
#include <Base/ThreadSafety.h>
#include <Base/WideString.h>
#include <Sync/KernelObject.h>

#include <memory>
#include <new>

namespace {

std::vector<std::unique_ptr<KsSecurityStoreRecord>>& Records() {
  static auto* records = new std::vector<std::unique_ptr<KsSecurityStoreRecord>>();  // kept for the process
  return *records;
}

KsSecurityStoreRecord* Find(const OLECHAR* name) {
  for (const auto& record : Records()) {
    if (CvIEquals(record->name, name)) return record.get();
  }
  return nullptr;
}

}  // namespace

void KsIdentityEntry::Empty() {
  if (token) CloseHandle(token);
  *this = KsIdentityEntry();
}

bool KsIdentityEntry::MaskOf(REFGUID id, DWORD* mask) const {
  for (const KsDescriptorMask& entry : masks) {
    if (IsEqualGUID(entry.id, id)) {
      *mask = entry.mask;
      return true;
    }
  }
  return false;
}

long KsSecurityStoreRecord::FindIdentity(const std::vector<BYTE>& sid, const std::vector<BYTE>& groups) const {
  for (long index = static_cast<long>(identities.size()) - 1; index >= 0; --index) {
    const KsIdentityEntry& entry = identities[index];
    if (entry.useCount > 0 && entry.sid == sid && entry.groups == groups) return index;
  }
  return -1;
}

long KsSecurityStoreRecord::FreeIdentitySlot() {
  for (size_t index = 0; index < identities.size(); ++index) {
    if (identities[index].useCount == 0 && !identities[index].token) return static_cast<long>(index);
  }
  identities.emplace_back();
  return static_cast<long>(identities.size()) - 1;
}

HRESULT KsSecurityStoreRecord::Watch(REFGUID id) {
  CvLockGuard guard(watchLock);
  for (const GUID& known : watched) {
    if (IsEqualGUID(known, id)) return S_OK;
  }
  // The lambda runs here, under the guard; the analysis does not follow a lock into a lambda.
  return CvComBoundary([&]() CV_NO_THREAD_SAFETY_ANALYSIS {
    watched.push_back(id);
    return S_OK;
  }, E_OUTOFMEMORY);
}

void KsSecurityStoreRecord::NoteDescriptorWrite(const GUID* id) {
  CvLockGuard guard(watchLock);
  if (watched.empty()) return;
  bool hit = !id;
  for (const GUID& known : watched) hit = hit || IsEqualGUID(known, *id);
  if (!hit) return;
  ++watchedWrites;
  watched.clear();
}

CRWLock& KsSecurityStoreListLock() {
  static auto* lock = new CRWLock();  // kept for the process
  return *lock;
}

HRESULT KsFindOrAddSecurityStoreRecord(const OLECHAR* name, KsSecurityStoreRecord** record) {
  *record = nullptr;
  if (!name) return E_INVALIDARG;
  {
    CReaderLock shared(KsSecurityStoreListLock());
    *record = Find(name);
  }
  if (*record) return S_OK;
  CWriterLock exclusive(KsSecurityStoreListLock());
  *record = Find(name);
  if (*record) return S_OK;
  try {
    auto added = std::make_unique<KsSecurityStoreRecord>();
    added->name = name;
    Records().push_back(std::move(added));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *record = Records().back().get();
  return S_OK;
}

void KsForgetSecurityStoreRecords() {
  CWriterLock list(KsSecurityStoreListLock());
  for (const auto& record : Records()) {
    {
      CWriterLock descriptors(record->descriptorLock);
      record->loaded = false;
      record->descriptors.clear();
    }
    {
      CWriterLock identities(record->identityLock);
      for (KsIdentityEntry& entry : record->identities) {
        if (entry.useCount == 0) entry.Empty();
      }
    }
    record->NoteDescriptorWrite(nullptr);
  }
}
