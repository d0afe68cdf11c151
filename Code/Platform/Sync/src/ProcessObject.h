// The object behind a handle of OpenProcess: which process it names (pid, the start time that tells a reused pid
// apart, its effective uid), fixed when it is opened.
#pragma once

#include <Sync/KernelObject.h>

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace cvsync {

struct ProcessFacts {
  uint64_t startTime = 0;  // clock ticks after boot, from /proc/<pid>/stat
  uid_t uid = 0;           // effective uid
};

// The facts of a live (not zombie) process; nothing when it is gone or cannot be read.
std::optional<ProcessFacts> ReadProcessFacts(pid_t pid);

class ProcessObject : public CvKernelObject {
 public:
  ProcessObject(pid_t pid, ProcessFacts facts) : pid_(pid), facts_(facts) {}
  CvObjectType Type() const override { return CvObjectType::Process; }
  pid_t Pid() const { return pid_; }
  const ProcessFacts& Facts() const { return facts_; }

 private:
  const pid_t pid_;
  const ProcessFacts facts_;
};

}  // namespace cvsync
