#include "KsProgramFolderLibrary.h"

namespace {

// The folder of the running program, with a trailing separator.
std::u16string ProgramFolder() {
  OLECHAR path[1024] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, length);
  const size_t slash = folder.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

}  // namespace

KsProgramFolderLibrary::KsProgramFolderLibrary(const std::u16string& fileName) {
  if (fileName.empty() || fileName.find_first_of(u"/\\") != std::u16string::npos) return;
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module_ = LoadLibraryW((ProgramFolder() + fileName).c_str());
  SetErrorMode(previous);
}

KsProgramFolderLibrary::~KsProgramFolderLibrary() {
  if (module_) FreeLibrary(module_);
}
