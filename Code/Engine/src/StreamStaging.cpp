#include "StreamStaging.h"

#include <Com/ErrorInfo.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string NewStagedPath(const std::string& committed) {
  static std::atomic<uint64_t> serial{0};
  return committed + "~t" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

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
  HRESULT hr = folder_.MakeItemFolder(id);
  if (FAILED(hr)) return hr;
  const std::string committed = folder_.StreamPath(id, name);
  const std::string staged = it != staged_.end() ? it->second : NewStagedPath(committed);
  std::error_code probe, ec;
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

void StreamStaging::Publish() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removals first: a stream removed and then written again in the transaction is staged, not removed.
  for (const GUID& id : removedItems_) {
    for (const std::u16string& name : folder_.Names(id)) folder_.Remove(id, name);
  }
  for (const auto& [id, name] : removed_) folder_.Remove(id, name);
  for (const auto& [key, staged] : staged_) {
    std::error_code ec;
    fs::rename(staged, folder_.StreamPath(std::get<0>(key), std::get<1>(key)), ec);
  }
  staged_.clear();
  removed_.clear();
  removedItems_.clear();
}

void StreamStaging::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  for (const auto& [key, staged] : staged_) {
    fs::remove(staged, ec);
    fs::remove(folder_.ItemFolder(std::get<0>(key)), ec);  // only when it is empty: an item new to this transaction
  }
  staged_.clear();
  removed_.clear();
  removedItems_.clear();
}
