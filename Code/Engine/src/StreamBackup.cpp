#include "StreamBackup.h"

#include "DataServerFiles.h"
#include "DataServerProgress.h"

#include <Base/Utf.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".streams";
constexpr char kFrozenFolder[] = "~backup";  // the '~' keeps it out of the stream listings

std::atomic<void (*)()> g_linkedProbe{nullptr};  // StreamBackupSetLinkedProbe

HRESULT FileError(const std::error_code& ec, const std::string& path) {
  return DataServerFiles::FileFailure(ec, path, u"The content streams cannot be copied: ");
}

// The root's own folders (staging, frozen backups) begin with '~'; they hold no committed streams.
bool IsOwnFolder(const fs::path& relative) {
  const std::string first = relative.empty() ? std::string() : relative.begin()->string();
  return !first.empty() && first[0] == '~';
}

// path relative to root; empty when it lies outside root.
fs::path Below(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return {};
  return relative;
}

// Makes `to` name the file `from`: a hard link, else (a file system without them) a flushed copy.
HRESULT LinkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return FileError(ec, to.parent_path().string());
  fs::remove(to, ec);
  fs::create_hard_link(from, to, ec);
  return ec ? DataServerFiles::CopyDurably(from.string(), to.string()) : S_OK;
}

// Copies every file below source into target (made here), each flushed, and then flushes every folder made.
// The number of files below folder (0 when it cannot be read: the copy then reports that error).
long CountFiles(const fs::path& folder) {
  long files = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    files += it->is_directory(ec) ? 0 : 1;
  }
  return files;
}

// Copies the tree source into target; progress (may be null) is told the files copied of all and of after steps
// that follow; *count (may be null) takes how many files were copied.
HRESULT CopyTree(const fs::path& source, const fs::path& target, DataServerProgress* progress = nullptr,
                 long after = 0, long* count = nullptr) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return FileError(ec, target.string());
  const long files = progress ? CountFiles(source) : 0;
  if (files + after == 0) progress = nullptr;  // nothing to show
  if (progress) progress->SetTotal(files + after);
  long copied = 0;
  if (count) *count = 0;
  std::vector<fs::path> folders{target};
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path to = target / it->path().lexically_relative(source);
    if (it->is_directory(ec)) {
      if (!ec) fs::create_directories(to, ec);
      if (ec) return FileError(ec, to.string());
      folders.push_back(to);
      continue;
    }
    HRESULT hr = DataServerFiles::CopyDurably(it->path().string(), to.string());
    ++copied;
    if (count) *count = copied;
    if (SUCCEEDED(hr) && progress) hr = progress->Step(copied);
    if (FAILED(hr)) return hr;
  }
  if (ec) return FileError(ec, source.string());
  for (const fs::path& folder : folders) {
    const HRESULT hr = DataServerFiles::Flush(folder.string());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Puts the whole folder ready in target's place; an earlier target is removed once ready is there, and comes
// back when the rename fails.
HRESULT Replace(const fs::path& ready, const fs::path& target) {
  std::error_code ec;
  const fs::path old = target.string() + ".old";
  fs::remove_all(old, ec);
  const bool had = fs::exists(target, ec);
  if (had) fs::rename(target, old, ec);
  if (ec) return FileError(ec, target.string());
  fs::rename(ready, target, ec);
  if (ec) {
    const HRESULT hr = FileError(ec, target.string());
    std::error_code back;
    if (had) fs::rename(old, target, back);
    return hr;
  }
  HRESULT hr = DataServerFiles::Flush(target.parent_path().string());
  fs::remove_all(old, ec);
  return hr;
}

bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Frozen folders that a backup of a process that died left under the root.
void SweepAbandoned(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const pid_t pid = static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
    std::error_code removeError;
    if (pid != ::getpid() && !ProcessRuns(pid)) fs::remove_all(entry.path(), removeError);
  }
}

}  // namespace

void StreamBackupSetLinkedProbe(void (*probe)()) { g_linkedProbe = probe; }

StreamBackup::StreamBackup(std::string root) : root_(std::move(root)) {}

StreamBackup::~StreamBackup() {
  if (frozen_.empty()) return;
  std::error_code ec;
  fs::remove_all(frozen_, ec);
  fs::remove(fs::path(frozen_).parent_path(), ec);  // only when no other backup runs
}

std::string StreamBackup::FolderFor(const std::string& database) { return database + kSuffix; }

std::string StreamBackup::FolderIn(const std::string& folder, const std::string& database) {
  const std::string named = folder + "/" + fs::path(FolderFor(database)).filename().string();
  std::error_code ec;
  if (fs::is_directory(named, ec)) return named;
  std::string only;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != kSuffix || !entry.is_directory(ec)) continue;
    if (!only.empty()) return std::string();
    only = entry.path().string();
  }
  return only;
}

HRESULT StreamBackup::Freeze(const std::vector<StoreFileStep>& pending) {
  static std::atomic<uint64_t> serial{0};
  const fs::path frozenFolders = fs::path(root_) / kFrozenFolder;
  SweepAbandoned(frozenFolders);
  frozen_ = (frozenFolders / (std::to_string(::getpid()) + "-" + std::to_string(++serial))).string();
  HRESULT hr = LinkTree();
  if (auto probe = g_linkedProbe.load()) probe();
  for (size_t i = 0; SUCCEEDED(hr) && i < pending.size(); ++i) hr = Apply(pending[i]);
  return hr;
}

HRESULT StreamBackup::LinkTree() {
  std::error_code ec;
  fs::create_directories(frozen_, ec);
  if (ec) return FileError(ec, frozen_);
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(root_);
    if (IsOwnFolder(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    const HRESULT hr = LinkOrCopy(it->path(), fs::path(frozen_) / relative);
    if (FAILED(hr)) return hr;
  }
  return ec ? FileError(ec, root_) : S_OK;
}

// A step as the commit runs it (Store's file steps), done to the frozen files instead of the root's.
HRESULT StreamBackup::Apply(const StoreFileStep& step) {
  const fs::path relative = Below(root_, step.target);
  if (relative.empty() || IsOwnFolder(relative)) return S_OK;
  const fs::path target = fs::path(frozen_) / relative;
  std::error_code ec;
  if (step.source.empty()) {
    fs::remove(target, ec);
    return !ec || ec == std::errc::directory_not_empty ? S_OK : FileError(ec, target.string());
  }
  if (fs::exists(step.source, ec)) {
    const HRESULT hr = LinkOrCopy(step.source, target);
    if (SUCCEEDED(hr) || fs::exists(step.source, ec)) return hr;
  }
  // The step ran: its commit's thread runs it without waiting for the hold, so it may have run after LinkTree
  // passed its folder. The root's target holds its file then (or a later pending step's, which comes after).
  if (!fs::exists(step.target, ec)) return S_OK;  // a later pending step removed it
  const HRESULT hr = LinkOrCopy(step.target, target);
  return SUCCEEDED(hr) || !fs::exists(step.target, ec) ? S_OK : hr;
}

HRESULT StreamBackup::CopyTo(const std::string& target, DataServerProgress* progress) const {
  const std::string part = target + ".part";
  std::error_code ec;
  fs::remove_all(part, ec);
  HRESULT hr = CopyTree(frozen_, part, progress);
  if (SUCCEEDED(hr)) hr = Replace(part, target);
  if (FAILED(hr)) fs::remove_all(part, ec);
  return hr;
}

HRESULT StreamBackup::Stage(const std::string& source, const std::string& root, std::string* staged,
                            DataServerProgress* progress, long after, long* files) {
  *staged = root + ".restoring";
  std::error_code ec;
  fs::remove_all(*staged, ec);
  const HRESULT hr = CopyTree(source, *staged, progress, after, files);
  if (FAILED(hr)) Discard(*staged);
  return hr;
}

HRESULT StreamBackup::PutInPlace(const std::string& staged, const std::string& root) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(staged, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec)) files.push_back(it->path().lexically_relative(staged));
  }
  HRESULT hr = ec ? FileError(ec, staged) : S_OK;
  std::set<std::string> folders;
  for (size_t i = 0; SUCCEEDED(hr) && i < files.size(); ++i) {
    const fs::path target = fs::path(root) / files[i];
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::rename(fs::path(staged) / files[i], target, ec);
    if (ec) hr = FileError(ec, target.string());
    folders.insert(target.parent_path().string());
  }
  for (const std::string& folder : folders) {
    const HRESULT flushed = DataServerFiles::Flush(folder);
    if (SUCCEEDED(hr)) hr = flushed;
  }
  Discard(staged);
  return hr;
}

void StreamBackup::Discard(const std::string& staged) {
  std::error_code ec;
  if (!staged.empty()) fs::remove_all(staged, ec);
}
