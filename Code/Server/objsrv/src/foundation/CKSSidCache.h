// CKSSidCache: account names of security identifiers, cached for "SidCacheTimeOut" minutes (HKLM\<root>\OML,
// default 30, 0 = no caching). KsLookupAccountSid serves the whole process from one cache.
//
// An entry is valid while (now - inserted) / 60000 < timeout, with unsigned 32-bit tick arithmetic, so the
// wrap of the tick count is harmless. Expired entries are dropped when a new one is added, so the cache holds
// only names looked up within the last timeout.
//
// Threads: any thread; lookups share the lock, insertions take it exclusively.
#pragma once

#include "CRWLock.h"

#include <Base/Types.h>
#include <Security/Sid.h>

#include <atomic>
#include <string>
#include <vector>

using KsSidLookupFunction = BOOL (*)(LPCWSTR system, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                                     LPDWORD domainLength, PSID_NAME_USE use);
using KsTickFunction = DWORD (*)();

class CKSSidCache {
 public:
  // lookup and tick: the system's account lookup and tick count (replaceable for tests).
  CKSSidCache(KsSidLookupFunction lookup, KsTickFunction tick);

  // The minutes an entry stays valid. Set once (the first KsLookupAccountSid reads the registry).
  void SetTimeout(DWORD minutes) { timeout_ = minutes; }
  DWORD Timeout() const { return timeout_; }

  // As LookupAccountSidW on the local computer: TRUE with the names (each cut to its buffer's size in
  // characters, the rest of the buffer zeroed) and the use; FALSE with the system's last error. A name that
  // cannot be cached is still returned.
  BOOL Lookup(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize, PSID_NAME_USE use);
  size_t EntryCount();
  // Drops every entry.
  void Clear();

 private:
  struct Entry {
    DWORD inserted;
    std::vector<BYTE> sid;
    SID_NAME_USE use;
    std::u16string name;
    std::u16string domain;
  };
  bool FindValid(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize, PSID_NAME_USE use);
  void Store(PSID sid, const OLECHAR* name, const OLECHAR* domain, SID_NAME_USE use);
  bool Expired(const Entry& entry, DWORD now) const { return (now - entry.inserted) / 60000 >= timeout_; }

  KsSidLookupFunction lookup_;
  KsTickFunction tick_;
  std::atomic<DWORD> timeout_{30};  // set while other threads may look up (a forget)
  CRWLock lock_;
  std::vector<Entry> entries_;
};

// The process's SID cache over LookupAccountSidW. Reads "SidCacheTimeOut" at the first call.
BOOL KsLookupAccountSid(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize, PSID_NAME_USE use);
// Empties the process's SID cache; the next lookup reads "SidCacheTimeOut" again (a process that switches state
// roots: the names, and the computer name in their domain, belong to the root they were looked up in).
void KsForgetSidCache();
