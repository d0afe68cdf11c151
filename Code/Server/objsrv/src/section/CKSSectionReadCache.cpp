#include "CKSSectionReadCache.h"

#include <Base/Boundary.h>

void CKSSectionReadCache::Use(const KsSectionReadKey& key) {
  if (key == key_) return;
  outcomes_.clear();
  contextOwner_.Reset();
  key_ = key;
}

HRESULT CKSSectionReadCache::CreationOutcome(const KsSectionReadKey& key, REFGUID classId) {
  Use(key);
  for (const auto& [id, outcome] : outcomes_) {
    if (IsEqualGUID(id, classId)) return outcome;
  }
  return S_FALSE;
}

void CKSSectionReadCache::KeepCreationOutcome(const KsSectionReadKey& key, REFGUID classId, HRESULT outcome) {
  if (outcome != S_OK && outcome != E_ACCESSDENIED) return;
  Use(key);
  // Not kept when there is no room: the check is made again next time.
  CvComBoundary([&] {
    outcomes_.emplace_back(classId, outcome);
    return S_OK;
  }, E_OUTOFMEMORY);
}

IUnknown* CKSSectionReadCache::ContextOwner(const KsSectionReadKey& key) {
  Use(key);
  return contextOwner_.Get();
}

void CKSSectionReadCache::KeepContextOwner(const KsSectionReadKey& key, IUnknown* owner) {
  Use(key);
  contextOwner_ = owner;
}
