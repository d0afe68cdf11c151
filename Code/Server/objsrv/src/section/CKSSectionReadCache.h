// CKSSectionReadCache: what a section keeps of its reads of committed rows that it would otherwise repeat for
// every object it makes: the outcome of the creation check per class, and the owner object of its current context
// (which keeps the context's secondary descriptor). Everything is kept under one KsSectionReadKey; every call
// names the key in force, and a key other than the kept one drops everything first, so nothing outlives a change
// of what it was read under.
//
// Owned by its section and used on the section's thread only.
#pragma once

#include "KsSectionReadKey.h"

#include <Com/ComPtr.h>

#include <utility>
#include <vector>

class CKSSectionReadCache {
 public:
  // The creation check's kept outcome for classId: S_OK (allowed) or E_ACCESSDENIED (refused); S_FALSE when none
  // is kept.
  HRESULT CreationOutcome(const KsSectionReadKey& key, REFGUID classId);
  // Keeps outcome for classId; key is the one in force before the check read anything, so that a change during the
  // check drops the outcome at the next call. Only the two outcomes above are kept.
  void KeepCreationOutcome(const KsSectionReadKey& key, REFGUID classId, HRESULT outcome);

  // The kept owner of the current context (not counted for the caller), or null.
  IUnknown* ContextOwner(const KsSectionReadKey& key);
  void KeepContextOwner(const KsSectionReadKey& key, IUnknown* owner);

 private:
  // The one place that decides whether what is kept is still valid.
  void Use(const KsSectionReadKey& key);

  KsSectionReadKey key_;
  std::vector<std::pair<GUID, HRESULT>> outcomes_;
  ComPtr<IUnknown> contextOwner_;
};
