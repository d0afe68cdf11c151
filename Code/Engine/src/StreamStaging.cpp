#include "StreamStaging.h"

#include "StoreRows.h"

#include <Com/ErrorInfo.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kStagingFolder[] = "~staging";  // the '~' keeps it out of the stream listings

std::string StagingFolder(const StreamFolder& folder) { return folder.Root() + "/" + kStagingFolder; }

// "<pid>-<serial>": the process that staged it, so that a sweep leaves the files of running processes alone.
std::string NewStagedPath(const StreamFolder& folder) {
  static std::atomic<uint64_t> serial{0};
  return StagingFolder(folder) + "/" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

StreamStaging& StreamStaging::Of(StoreTransaction& t, const std::string& streamRoot) {
  if (auto* staging = dynamic_cast<StreamStaging*>(t.CommitHook())) return *staging;
  auto made = std::make_unique<StreamStaging>(StreamFolder(streamRoot));
  StreamStaging& staging = *made;
  t.SetCommitHook(std::move(made));
  return staging;
}

bool StreamStaging::IsRemoved(const GUID& id, const std::u16string& name) const {
  return removedItems_.count(id) != 0 || removed_.count({id, name}) != 0;
}

HRESULT StreamStaging::ReadPath(const GUID& id, const std::u16string& name, std::string* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = staged_.find({id, name});
  if (it != staged_.end()) {
    *path = it->second;
    return S_OK;
  }
  *path = folder_.StreamPath(id, name);
  std::error_code ec;
  if (IsRemoved(id, name) || !fs::is_regular_file(*path, ec)) return StreamFolder::ErrnoResult(ENOENT, *path, false);
  return S_OK;
}

HRESULT StreamStaging::StagedPath(const GUID& id, const std::u16string& name, std::string* path,
                                  const std::string* from) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = staged_.find({id, name});
  if (it != staged_.end() && !from) {
    *path = it->second;
    return S_OK;
  }
  // The item's folder is not made here: it would be shared with every other transaction staging streams of the
  // item, and none of them could tell at its abort whether the folder is its own to remove. The rename that
  // publishes the stream makes it (StoreFileStep); what would keep it from doing so fails the staging already.
  HRESULT hr = folder_.CheckItemFolder(id);
  if (FAILED(hr)) return hr;
  const std::string committed = folder_.StreamPath(id, name);
  const std::string staged = it != staged_.end() ? it->second : NewStagedPath(folder_);
  std::error_code probe, ec;
  fs::create_directories(StagingFolder(folder_), ec);
  const std::string source = from ? *from : (IsRemoved(id, name) ? std::string() : committed);
  if (!source.empty() && fs::is_regular_file(source, probe)) {
    fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
  } else {
    std::FILE* f = std::fopen(staged.c_str(), "wb");
    if (!f) ec.assign(errno, std::generic_category());
    if (f) std::fclose(f);
  }
  if (ec) {
    fs::remove(staged, ec);
    return StreamFolder::ErrnoResult(ec.value(), staged, true);
  }
  staged_[{id, name}] = staged;
  removed_.erase({id, name});
  *path = staged;
  return S_OK;
}

HRESULT StreamStaging::Remove(const GUID& id, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = staged_.find({id, name});
  std::error_code ec;
  const bool committed = !IsRemoved(id, name) && fs::is_regular_file(folder_.StreamPath(id, name), ec);
  if (it == staged_.end() && !committed) return StreamFolder::ErrnoResult(ENOENT, folder_.StreamPath(id, name), true);
  if (it != staged_.end()) {
    fs::remove(it->second, ec);
    staged_.erase(it);
  }
  removed_.insert({id, name});
  return S_OK;
}

void StreamStaging::RemoveAll(const GUID& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  for (auto it = staged_.lower_bound({id, u""}); it != staged_.end() && std::get<0>(it->first) == id;) {
    fs::remove(it->second, ec);
    it = staged_.erase(it);
  }
  removedItems_.insert(id);
}

void StreamStaging::RemoveFolder(const GUID& id) {
  RemoveAll(id);
  std::lock_guard<std::mutex> lock(mutex_);
  removedFolders_.insert(id);
}

std::set<std::u16string> StreamStaging::Names(const GUID& id) {
  std::set<std::u16string> names;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::u16string& name : folder_.Names(id)) {
    if (!IsRemoved(id, name)) names.insert(name);
  }
  for (auto it = staged_.lower_bound({id, u""}); it != staged_.end() && std::get<0>(it->first) == id; ++it) {
    names.insert(std::get<1>(it->first));
  }
  return names;
}

HRESULT StreamStaging::Steps(std::vector<StoreFileStep>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> replaced;  // a rename replaces its target: no removal of it first, so that running
  for (const auto& [key, staged] : staged_) {  // the steps once more never removes published content
    replaced.insert(folder_.StreamPath(std::get<0>(key), std::get<1>(key)));
  }
  auto remove = [&](const GUID& id, const std::u16string& name) {
    const std::string path = folder_.StreamPath(id, name);
    if (!replaced.count(path)) out->push_back({std::string(), path});
    out->push_back({std::string(), path + StreamFolder::kCompressedSuffix});
  };
  for (const GUID& id : removedItems_) {
    for (const std::u16string& name : folder_.Names(id)) remove(id, name);
  }
  for (const auto& [id, name] : removed_) remove(id, name);
  // A removed folder goes file by file (the markers too), then itself once empty: the steps name only files
  // present at the commit, so a step run again later touches nothing a newer state made.
  std::error_code ec;
  for (const GUID& id : removedFolders_) {
    for (const auto& entry : fs::directory_iterator(folder_.ItemFolder(id), ec)) {
      std::error_code kind;
      if (entry.is_regular_file(kind) && !replaced.count(entry.path().string())) {
        out->push_back({std::string(), entry.path().string()});
      }
    }
  }
  for (const auto& [key, staged] : staged_) {
    out->push_back({staged, folder_.StreamPath(std::get<0>(key), std::get<1>(key))});
  }
  for (const GUID& id : removedFolders_) out->push_back({std::string(), folder_.ItemFolder(id)});
  // An item whose streams went loses its folder too once nothing is left in it (a step that finds it still
  // holding files leaves it), so that a folder without streams always means lost content.
  std::set<GUID> emptied(removedItems_.begin(), removedItems_.end());
  for (const auto& [id, name] : removed_) emptied.insert(id);
  for (const GUID& id : emptied) {
    if (!removedFolders_.count(id)) out->push_back({std::string(), folder_.ItemFolder(id)});
  }
  return S_OK;
}

void StreamStaging::Published() {
  std::lock_guard<std::mutex> lock(mutex_);
  staged_.clear();
  removed_.clear();
  removedItems_.clear();
  removedFolders_.clear();
}

void StreamStaging::SweepAbandoned(const std::string& streamRoot, Store& store) {
  // A staged file that a recorded file step still names is committed content waiting to be published (its step
  // could not run yet): it stays. Without the records nothing can be told apart, and nothing is removed.
  std::vector<StoreRows::RecordedStep> recorded;
  if (FAILED(store.Rows().ListSteps(&recorded))) return;
  std::set<fs::path> named;
  for (const StoreRows::RecordedStep& r : recorded) {
    if (!r.step.source.empty()) named.insert(fs::path(r.step.source).lexically_normal());
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(StagingFolder(StreamFolder(streamRoot)), ec)) {
    const std::string file = entry.path().filename().string();
    const pid_t pid = static_cast<pid_t>(std::strtol(file.c_str(), nullptr, 10));
    if (pid == ::getpid() || ProcessRuns(pid) || named.count(entry.path().lexically_normal())) continue;
    std::error_code removeError;
    fs::remove(entry.path(), removeError);
  }
}

void StreamStaging::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  // Only the staged files are this transaction's: the item folders belong to the committed content.
  for (const auto& [key, staged] : staged_) fs::remove(staged, ec);
  staged_.clear();
  removed_.clear();
  removedItems_.clear();
  removedFolders_.clear();
}
