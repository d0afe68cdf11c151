// CKSDocumentRepositoryCounter: the object counter of one repository's objects. Every section the repository opens
// gets it as its parent counter (unless the section has one already), so the objects of all its sections count
// with the repository; a clone gets a counter of its own. It keeps the repository's module object.
#pragma once

#include "CKSObjectCounter.h"

#include <Com/ComPtr.h>

class CKSDocumentRepositoryCounter : public CKSObjectCounter {
 public:
  // module: the repository's module object (one reference kept; may be null).
  explicit CKSDocumentRepositoryCounter(IUnknown* module);

 private:
  ~CKSDocumentRepositoryCounter() override = default;
  void* GetInterface(REFIID iid) override;
  ComPtr<IUnknown> module_;
};
