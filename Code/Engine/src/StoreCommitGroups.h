// StoreCommitGroups: commits of one Store that come at the same moment share one transaction of the back end (an
// SQLite transaction, or a server transaction with its lock) and one flush to the disk. A commit queues itself;
// when no group is being written, the first thread to see that (the leader) first lets the store pace its commits
// (waits, holding no lock, until the next commit moment is due), then takes every commit queued so far, those that
// came during that wait included, and writes them as one group, while those that come meanwhile queue for the next
// group; each thread returns once the group that held its commit is written, with its own outcome. So the flushes,
// not the commits, follow each other, and the rate grows with the writers.
//
// How a group is written is the writer's (Store::WriteGroup): each commit stays atomic and isolated inside the
// group, and a commit the writer defers (one that failed behind another of its group, which it may have met) is
// queued again at the front, to be written first of the next group.
#pragma once

#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

using Moment = double;  // OLE DATE, UTC (as Store.h)

class StoreTransaction;
struct StoreFileStep;

class StoreCommitGroups {
 public:
  // One commit in a group: what the writer needs, and what it answers.
  struct Member {
    StoreTransaction* transaction = nullptr;
    const std::vector<StoreFileStep>* steps = nullptr;
    // Answers: the outcome with its error information, the commit moment and the rowids of its recorded steps.
    HRESULT hr = S_OK;
    ComPtr<IErrorInfo> error;
    Moment commit = 0;
    int64_t firstStep = 0, lastStep = -1;
    bool deferred = false;  // set by the writer: queue again, first of the next group
    bool done = false;      // guarded by the groups' mutex
  };
  using Pacer = std::function<void()>;
  using Writer = std::function<void(const std::vector<Member*>& group)>;

  // Queues member and returns when a group that held it has been written (by this thread or another); the member
  // then holds its answers, and the calling thread the error information of a failure. Before each group, its
  // leader runs pace with no lock of the groups held.
  HRESULT Commit(Member& member, const Pacer& pace, const Writer& write);
  // The commits queued for the next group (tests wait for them to form one).
  size_t Queued();

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::deque<Member*> queued_;
  bool writing_ = false;
};
