// A waitable kernel object (event, mutex, semaphore, thread) over a CvSyncState, which is either private
// to the object or a named object's shared page (then the object keeps the mapping alive).
#pragma once

#include "NamedMapping.h"
#include "SyncState.h"

#include <memory>

namespace cvsync {

class CvSyncObject : public CvKernelObject {
 public:
  // An unnamed object with its own zeroed, initialised state.
  CvSyncObject(CvObjectType kind, bool manualReset, int32_t count, int32_t maxCount);
  // A named object over mapping's page.
  explicit CvSyncObject(std::shared_ptr<CvNamedMapping> mapping);
  ~CvSyncObject() override;

  CvObjectType Type() const override { return static_cast<CvObjectType>(state_->kind); }
  CvSyncState* WaitState() override { return state_; }
  CvSyncState* State() const { return state_; }
  // Lock order for wait-all: the file's inode for named objects, the state's address otherwise (user
  // addresses stay below 2^47, so the two ranges never meet).
  uint64_t OrderKey() const;
  // The thread tid of this process as the state records owners.
  CvCaller Caller(int32_t pid, int32_t tid) const {
    return {pid, tid, mapping_ ? mapping_->Slot() : 0u, mapping_.get()};
  }
  // The calling thread.
  CvCaller CurrentCaller() const;

 private:
  CvSyncState* state_;
  std::unique_ptr<unsigned char[]> private_;  // unnamed objects: the state's storage
  std::shared_ptr<CvNamedMapping> mapping_;   // named objects
};

}  // namespace cvsync
