#include "ModulePath.h"

#include <Base/Errors.h>
#include <Files/Paths.h>

#include <Base/Utf.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The entry of folder whose name equals file: exactly, else ignoring ASCII case. Empty when none.
std::string MatchInFolder(const std::string& folder, const std::string& file) {
  std::string dir = folder.empty() ? "." : folder;
  if (IsFile(dir + "/" + file)) return RealPath(dir + "/" + file);
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, file) && IsFile(dir + "/" + e->d_name)) {
      found = RealPath(dir + "/" + e->d_name);
      break;
    }
  }
  closedir(d);
  return found;
}

// A ".dll" ending names the ".so" file; other names are taken as they are.
std::string FileNameFor(const std::string& name) {
  return EndsWithDll(name) ? name.substr(0, name.size() - 4) + ".so" : name;
}

void AppendList(std::vector<std::string>& out, const char* list) {
  if (!list) return;
  std::string all(list);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string ModulePath::ToNative(const std::u16string& name) {
  // A path (separator or drive letter) follows the file system's path rules; a bare name keeps its form so the
  // module search order below applies to it.
  bool isPath = name.find_first_of(u"\\/") != std::u16string::npos ||
                (name.size() >= 2 && name[1] == u':');
  if (isPath) {
    std::string resolved;
    if (CvResolvePath(name.c_str(), &resolved) == ERROR_SUCCESS) return resolved;
  }
  std::string path = WideToUtf8(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string ModulePath::FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string ModulePath::ProgramPath() { return RealPath("/proc/self/exe"); }

std::vector<std::string> ModulePath::PlatformFolders() {
  std::vector<std::string> folders;
  AppendList(folders, getenv("CORVANA_MODULE_PATH"));
  if (folders.empty()) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath::PlatformFolders), &info) && info.dli_fname) {
      folders.push_back(FolderOf(RealPath(info.dli_fname)));
    }
  }
  return folders;
}

std::string ModulePath::Find(const std::u16string& name, const std::string& callerFolder) {
  std::string native = ToNative(name);
  if (native.find('/') != std::string::npos) {
    std::string folder = FolderOf(native);
    return MatchInFolder(folder, FileNameFor(native.substr(native.rfind('/') + 1)));
  }
  std::string file = FileNameFor(native);
  std::vector<std::string> folders{FolderOf(ProgramPath())};
  if (!callerFolder.empty()) folders.push_back(callerFolder);
  for (const std::string& f : PlatformFolders()) folders.push_back(f);
  AppendList(folders, getenv("LD_LIBRARY_PATH"));
  for (const std::string& folder : folders) {
    std::string found = MatchInFolder(folder, file);
    if (!found.empty()) return found;
  }
  return {};
}
