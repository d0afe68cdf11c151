// CKSAssignmentRemoval: the observer of the collection an enclosure's GetAssignments hands out (IKSCollection of
// its role assignments), so that the collection is the enclosure's list and not a copy: an item removed from it is
// an assignment taken out of the enclosure (CKSObject::RemoveAssignment, which checks the caller first; a refusal
// leaves the collection as it was), and an item added to it is refused (E_NOTIMPL: AddAssignment gives
// assignments, a collection of wrappers has no role or user to give).
//
// Lifetime: the collection holds the observer (as its creator and as its observer) and the observer holds the
// enclosure, so the enclosure lives as long as a client holds the collection. Threads: the enclosure's apartment.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSObject;

class CKSAssignmentRemoval final : public CKSObjectCounter, public IKSCollectionObserver {
 public:
  // enclosure: counted for the observer's life.
  explicit CKSAssignmentRemoval(CKSObject* enclosure);

  KS_FORWARD_TO_CKSBASE

  // IKSCollectionObserver. A failure (taken over from the enclosure) vetoes the change.
  HRESULT ItemAdding(LONG cookie, IDispatch* object) override;
  HRESULT ItemRemoving(LONG cookie, IDispatch* object) override;

 protected:
  ~CKSAssignmentRemoval() override;
  void* GetInterface(REFIID iid) override;

 private:
  CKSObject* enclosure_;  // counted
};
