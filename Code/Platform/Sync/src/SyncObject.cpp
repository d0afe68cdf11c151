#include "SyncObject.h"

#include <Sync/Thread.h>

#include <cstring>
#include <unistd.h>

namespace cvsync {

CvSyncObject::CvSyncObject(CvObjectType kind, bool manualReset, int32_t count, int32_t maxCount)
    : private_(new unsigned char[sizeof(CvSyncState)]) {
  std::memset(private_.get(), 0, sizeof(CvSyncState));
  state_ = new (private_.get()) CvSyncState;
  InitState(state_, kind, manualReset, count, maxCount);
}

CvSyncObject::CvSyncObject(std::shared_ptr<CvNamedMapping> mapping)
    : state_(mapping->State()), mapping_(std::move(mapping)) {}

CvSyncObject::~CvSyncObject() {
  if (private_) pthread_mutex_destroy(&state_->lock);
}

uint64_t CvSyncObject::OrderKey() const {
  return mapping_ ? (mapping_->Inode() | (1ull << 63)) : reinterpret_cast<uint64_t>(state_);
}

}  // namespace cvsync

namespace cvsync {

CvCaller CvSyncObject::CurrentCaller() const {
  return Caller(static_cast<int32_t>(getpid()), static_cast<int32_t>(GetCurrentThreadId()));
}

}  // namespace cvsync
