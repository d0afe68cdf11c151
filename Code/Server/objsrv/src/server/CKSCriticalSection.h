// CKSCriticalSection: holds a critical section for the lifetime of a block (entered on construction, left on
// destruction). The reader/writer guards of the layer are CReaderLock and CWriterLock (CRWLock.h).
#pragma once

#include <Sync/CriticalSection.h>

class CKSCriticalSection {
 public:
  explicit CKSCriticalSection(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~CKSCriticalSection() { LeaveCriticalSection(section_); }
  CKSCriticalSection(const CKSCriticalSection&) = delete;
  CKSCriticalSection& operator=(const CKSCriticalSection&) = delete;

 private:
  CRITICAL_SECTION* section_;
};
