#include "StoreCommitGroups.h"

#include <Com/StdInterfaces.h>

HRESULT StoreCommitGroups::Commit(Member& member, const Pacer& pace, const Writer& write) {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_.push_back(&member);
  while (!member.done) {
    if (writing_) {
      written_.wait(lock);
      continue;
    }
    writing_ = true;
    lock.unlock();
    pace();
    lock.lock();
    std::vector<Member*> group(queued_.begin(), queued_.end());
    queued_.clear();
    lock.unlock();
    for (Member* m : group) m->deferred = false;
    write(group);
    lock.lock();
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
      if ((*it)->deferred) {
        queued_.push_front(*it);
      } else {
        (*it)->done = true;
      }
    }
    writing_ = false;
    written_.notify_all();
  }
  lock.unlock();
  if (FAILED(member.hr)) SetErrorInfo(0, member.error.Get());
  return member.hr;
}

size_t StoreCommitGroups::Queued() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.size();
}
