#include <TestSupport/ReachableTree.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At most this many folders are mounted back: Apply() keeps their handles in a fixed array, as a child between fork
// and exec may not allocate.
constexpr size_t kMostMounts = 16;

std::string Canonical(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return path != "/";
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool OthersMayPass(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0;
}

// The folders above path, outermost first ("/" left out).
std::vector<std::string> Ancestors(const std::string& path) {
  std::vector<std::string> ancestors;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ancestors.push_back(path.substr(0, slash));
  }
  return ancestors;
}

// The topmost folder above path that other accounts cannot pass; empty when there is none.
std::string TopmostClosedAncestor(const std::string& path) {
  for (const std::string& ancestor : Ancestors(path)) {
    if (!OthersMayPass(ancestor)) return ancestor;
  }
  return std::string();
}

// The paths each once, none below another.
std::vector<std::string> Outermost(const std::vector<std::string>& paths) {
  std::vector<std::string> outermost;
  for (const std::string& path : paths) {
    bool inside = false;
    for (const std::string& other : paths) inside = inside || IsBelow(path, other);
    bool seen = false;
    for (const std::string& kept : outermost) seen = seen || kept == path;
    if (!inside && !seen) outermost.push_back(path);
  }
  return outermost;
}

// The wanted folders as they really are, each once, none below another.
std::vector<std::string> OutermostFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> canonical;
  for (const std::string& folder : folders) {
    const std::string path = folder.empty() ? std::string() : Canonical(folder);
    if (!path.empty()) canonical.push_back(path);
  }
  return Outermost(canonical);
}

bool IsBelowACover(const std::string& folder, const std::vector<std::string>& covers) {
  for (const std::string& cover : covers) {
    if (IsBelow(folder, cover)) return true;
  }
  return false;
}

void WriteDecimal(char* out, int number) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
}

bool MakePassableFolder(const char* path) {
  if (mkdir(path, 0755) != 0 && errno != EEXIST) return false;
  return chmod(path, 0755) == 0;  // whatever the umask took away
}

}  // namespace

CvReachableTree::CvReachableTree(const std::vector<std::string>& folders, const std::vector<std::string>& kept) {
  std::vector<std::string> closed;
  std::vector<std::string> wanted;
  for (const std::string& folder : OutermostFolders(folders)) {
    const std::string cover = TopmostClosedAncestor(folder);
    if (cover.empty()) continue;
    if (!OthersMayPass(folder) && obstacle_.empty()) obstacle_ = folder + " cannot be entered by other accounts";
    closed.push_back(cover);
    wanted.push_back(folder);
  }
  covers_ = Outermost(closed);
  // Only the kept folders a cover hides are mounted back. One that holds a cover (the checkout below /tmp, and /tmp
  // kept) stays as it is around the cover, and must not stand in for the wanted folders below it.
  std::vector<std::string> both = wanted;
  for (const std::string& folder : kept) {
    const std::string path = folder.empty() ? std::string() : Canonical(folder);
    if (!path.empty() && IsBelowACover(path, covers_)) both.push_back(path);
  }
  for (const std::string& folder : OutermostFolders(both)) {
    if (mounts_.size() == kMostMounts) break;
    Mount mount{folder, {}};
    for (const std::string& cover : covers_) {
      if (!IsBelow(folder, cover)) continue;
      for (const std::string& ancestor : Ancestors(folder)) {
        if (IsBelow(ancestor, cover)) mount.parents.push_back(ancestor);
      }
      mount.parents.push_back(folder);
    }
    if (mount.parents.empty()) continue;  // a kept folder no cover hides
    mounts_.push_back(std::move(mount));
  }
}

bool CvReachableTree::Apply() const {
  if (!Needed()) return true;
  char current[PATH_MAX];
  const bool hasCurrent = getcwd(current, sizeof current) != nullptr;
  // A private copy of the mount table whose changes never reach the machine's.
  bool made = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  // The folders are held before they are covered, in the new table (a mount of another table's folder is refused).
  int handles[kMostMounts];
  size_t held = 0;
  for (; made && held < mounts_.size(); ++held) {
    handles[held] = open(mounts_[held].folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handles[held] < 0) {
      made = false;
      break;
    }
  }
  size_t covered = 0;
  for (; made && covered < covers_.size(); ++covered) {
    made = mount("tmpfs", covers_[covered].c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
    if (!made) break;
  }
  for (size_t i = 0; made && i < mounts_.size(); ++i) {
    for (size_t p = 0; made && p < mounts_[i].parents.size(); ++p) {
      made = MakePassableFolder(mounts_[i].parents[p].c_str());
    }
    char source[32] = "/proc/self/fd/";
    WriteDecimal(source + 14, handles[i]);
    made = made && mount(source, mounts_[i].folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  const int error = errno;
  for (size_t i = 0; i < held; ++i) close(handles[i]);
  // A view only half made would hide the folders it was to show: the covers mounted here go again.
  for (size_t i = 0; !made && i < covered; ++i) umount2(covers_[i].c_str(), MNT_DETACH);
  // The current folder is looked up again, in the new view.
  if (made && hasCurrent && chdir(current) != 0) {
    // It lay in a covered folder and was not mounted back: the process keeps the one it had.
  }
  errno = error;
  return made;
}
