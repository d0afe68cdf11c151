#include "KsProgramFolderLibrary.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// The folder of the running program, with a trailing separator.
std::u16string ProgramFolder() {
  OLECHAR path[1024] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, length);
  const size_t slash = folder.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// The libraries found so far, held loaded; never destroyed, so that no library is let go while the process
// ends with other libraries still using it.
struct FoundLibraries {
  std::mutex mutex;
  std::map<std::u16string, std::unique_ptr<KsProgramFolderLibrary>> held;
};

FoundLibraries& Found() {
  static FoundLibraries* const found = new FoundLibraries;
  return *found;
}

}  // namespace

bool KsProgramFolderLibrary::Present(const std::u16string& fileName) {
  FoundLibraries& found = Found();
  std::lock_guard<std::mutex> lock(found.mutex);
  if (found.held.count(fileName)) return true;
  auto library = std::make_unique<KsProgramFolderLibrary>(fileName);
  if (!library->Loaded()) return false;
  found.held.emplace(fileName, std::move(library));
  return true;
}

KsProgramFolderLibrary::KsProgramFolderLibrary(const std::u16string& fileName) {
  if (fileName.empty() || fileName.find_first_of(u"/\\") != std::u16string::npos) return;
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module_ = LoadLibraryW((ProgramFolder() + fileName).c_str());
  SetErrorMode(previous);
}

KsProgramFolderLibrary::~KsProgramFolderLibrary() {
  if (module_) FreeLibrary(module_);
}
