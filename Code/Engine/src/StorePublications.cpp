// Store: the file steps that publish a commit's work outside the database (content streams). They are recorded
// in the commit's own SQLite transaction, so that the rows and the intention to publish are durable together;
// the committing process runs them right after, and the next open runs those of a process that died first.
//
// A record is owned by its process, named by pid and start time (a pid alone may be reused), the machine's host
// name and its boot (pids and start times repeat after a restart): an open runs only records whose owner is gone,
// never those of a process that is still publishing them. Several vault servers on several machines may share a
// store on a database server: a record of another machine is left to that machine, whose processes this one cannot
// see (its next open runs it). Records without host and boot (older ones) count as this machine's.
#include "Store.h"
#include "StoreRows.h"

#include <Com/ErrorInfo.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::atomic<void (*)()> g_probe{nullptr};
std::atomic<void (*)()> g_commitProbe{nullptr};

// "<pid> <start time in clock ticks since boot>" of a running process; empty when there is none.
std::string ProcessOwner(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::string();
  const size_t close = line.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return std::string();
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int k = 3; k <= 22 && fields >> field; ++k) {
    if (k == 22) return std::to_string(pid) + " " + field;
  }
  return std::string();
}

// "<host> <boot ID>" of this machine (no field holds a blank: host names cannot, and the boot ID is a UUID).
const std::string& OwnMachine() {
  static const std::string machine = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    return std::string(host) + " " + (boot.empty() ? "-" : boot);
  }();
  return machine;
}

bool OwnerAlive(const std::string& owner) {
  std::istringstream fields(owner);
  std::string pid, start, host, boot;
  fields >> pid >> start >> host >> boot;
  if (!host.empty()) {
    const std::string& machine = OwnMachine();
    const size_t blank = machine.find(' ');
    if (host != machine.substr(0, blank)) return true;  // another machine's process: not ours to judge
    if (boot != machine.substr(blank + 1)) return false;  // from before this machine restarted
  }
  const long number = std::strtol(pid.c_str(), nullptr, 10);
  return number > 0 && ProcessOwner(static_cast<pid_t>(number)) == pid + " " + start;
}

// Flushes a file or folder to the disk; 0 or the errno.
int SyncPath(const std::string& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// Runs one step; true when it is done (a rename whose source is gone ran before; a folder that is not empty
// holds files a later state named, which stay with it). A rename makes its target's folder: staging makes none
// (StreamStaging), and the step of another commit that removes an item's emptied folder may take a folder just
// made before the file reaches it, so a rename that finds its folder gone makes it again, a few times.
bool RunStep(const StoreFileStep& step) {
  std::error_code ec;
  if (step.source.empty()) {
    fs::remove(step.target, ec);
    return !ec || ec == std::errc::directory_not_empty;
  }
  if (!fs::exists(step.source, ec)) return !ec;
  const fs::path folder = fs::path(step.target).parent_path();
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::error_code made;
    if (fs::create_directories(folder, made)) SyncPath(folder.parent_path().string(), true);
    fs::rename(step.source, step.target, ec);
    if (ec != std::errc::no_such_file_or_directory || !fs::exists(step.source, made)) break;
  }
  return !ec;
}

// Runs the steps in order and makes their folders durable; true when every step is done.
bool RunAll(const std::vector<StoreFileStep>& steps) {
  bool done = true;
  std::set<std::string> folders;
  for (const StoreFileStep& step : steps) {
    done = RunStep(step) && done;
    folders.insert(fs::path(step.target).parent_path().string());
  }
  for (const std::string& folder : folders) SyncPath(folder, true);
  return done;
}

}  // namespace

void StoreSetPublishProbe(void (*probe)()) { g_probe = probe; }
void StoreSetCommitProbe(void (*probe)()) { g_commitProbe = probe; }

const std::string& StoreOwnOwner() {
  static const std::string owner = ProcessOwner(::getpid()) + " " + OwnMachine();
  return owner;
}

HRESULT StoreSyncSources(const std::vector<StoreFileStep>& steps) {
  for (const StoreFileStep& step : steps) {
    if (step.source.empty()) continue;
    if (int err = SyncPath(step.source, false)) {
      std::string text = "A staged file cannot be flushed to the disk: " + step.source + ": " + std::strerror(err);
      return CvSetErrorInfo(err == ENOSPC ? KSCI_E_STREAMSTOREFULL : KSCI_E_FILE_ERROR, u"Engine",
                            std::u16string(text.begin(), text.end()).c_str());
    }
  }
  return S_OK;
}

HRESULT Store::RecordSteps(const std::vector<StoreFileStep>& steps, int64_t* first, int64_t* last) {
  if (auto probe = g_commitProbe.load()) probe();
  return rows_->RecordSteps(StoreOwnOwner(), steps, first, last);
}

void Store::RunSteps(const std::vector<StoreFileStep>& steps, int64_t first, int64_t last) {
  if (auto probe = g_probe.load()) probe();
  if (steps.empty()) return;
  // A step that cannot run now keeps the record, so that the next open tries again.
  if (!RunAll(steps)) return;
  auto lock = Lock();
  rows_->ForgetSteps(first, last);
}

HRESULT Store::RollForward() {
  auto lock = Lock();
  std::vector<StoreRows::RecordedStep> recorded;
  HRESULT hr = rows_->ListSteps(&recorded);
  if (FAILED(hr)) return hr;
  std::vector<StoreFileStep> steps;
  std::vector<int64_t> seqs;
  for (const StoreRows::RecordedStep& r : recorded) {
    if (OwnerAlive(r.owner)) continue;
    seqs.push_back(r.seq);
    steps.push_back(r.step);
  }
  if (steps.empty() || !RunAll(steps)) return S_OK;
  for (int64_t seq : seqs) {
    hr = rows_->ForgetSteps(seq, seq);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
