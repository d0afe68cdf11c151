// What a vault makes once (its schema version stamp, its root folder) is made by the first of any number of
// sections that ask for it at once: each maker holds its data store's first-use lock, looks again under it
// (sections read what others committed) and makes the thing only when it is still missing, committed before the
// lock is let go. The vault server is the only process that opens its data stores, so a lock of the process is
// enough.
//
// Threads: any. An apartment thread that waits for the lock serves calls to its apartment meanwhile, so a holder
// that calls into that apartment is not stalled by it. A lock is held while its maker makes and commits, never
// across a client's calls.
#pragma once

#include <Base/Errors.h>

class KsVaultFirstUse {
 public:
  // Takes the lock of the data store of that name (names that differ in letter case only share one).
  explicit KsVaultFirstUse(const OLECHAR* dataStore);
  ~KsVaultFirstUse();
  KsVaultFirstUse(const KsVaultFirstUse&) = delete;
  KsVaultFirstUse& operator=(const KsVaultFirstUse&) = delete;
  // S_OK once held; the wait's failure otherwise (the thing is then not made).
  HRESULT Held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;  // owned by the process's table; not closed here
  HRESULT held_ = E_FAIL;
};
