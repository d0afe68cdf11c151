#include "VaultServerLock.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// What the holder wrote: its pid and whether it serves.
bool ReadHolder(int fd, pid_t* pid, bool* serving) {
  char text[64] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  long number = 0;
  char state[16] = {};
  if (got <= 0 || std::sscanf(text, "%ld %15s", &number, state) != 2) return false;
  *pid = static_cast<pid_t>(number);
  *serving = std::strcmp(state, "serving") == 0;
  return true;
}

}  // namespace

VaultServerLock::~VaultServerLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

VaultServerLock::Outcome VaultServerLock::Take(const std::function<void(pid_t starting)>& onWait, pid_t* holder) {
  *holder = 0;
  bool told = false;
  std::string run;
  if (CvStateDir("run", &run) != ERROR_SUCCESS) return Outcome::kFailed;
  path_ = run + "/vaultsvc.lock";
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return Outcome::kFailed;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Write("starting") ? Outcome::kTaken : Outcome::kFailed;
    bool serving = false;
    const bool said = ReadHolder(fd_, holder, &serving);
    if (said && serving) {
      close(fd_);
      fd_ = -1;
      return Outcome::kServedElsewhere;
    }
    if (said && !told && onWait) onWait(*holder);
    told = told || said;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void VaultServerLock::MarkServing() {
  if (fd_ >= 0) Write("serving");
}

bool VaultServerLock::Write(const char* state) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%ld %s\n", static_cast<long>(getpid()), state);
  return ftruncate(fd_, 0) == 0 && pwrite(fd_, text, static_cast<size_t>(length), 0) == length;
}
