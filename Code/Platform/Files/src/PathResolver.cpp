#include "PathResolver.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxDriveDepth = 8;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool StartsWithI(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && CvIEquals(s.substr(0, prefix.size()), prefix);
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsReservedDeviceName(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  static constexpr std::u16string_view kPlain[] = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (auto reserved : kPlain) {
    if (CvIEquals(stem, reserved)) return true;
  }
  if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9') {
    return CvIEquals(stem.substr(0, 3), u"COM") || CvIEquals(stem.substr(0, 3), u"LPT");
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The one entry of folder equal to name ignoring case; empty when none or several match.
std::string UniqueMatch(const std::string& folder, std::u16string_view name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return {};
  std::string found;
  int matches = 0;
  while (dirent* entry = readdir(dir)) {
    if (CvIEquals(Utf8ToWide(entry->d_name), name)) {
      found = entry->d_name;
      ++matches;
    }
  }
  closedir(dir);
  return matches == 1 ? found : std::string();
}

// folder/name as it exists: exact case first, else the single case-insensitive match. Empty when missing.
std::string FindEntry(const std::string& folder, std::u16string_view name) {
  std::string exact = WideToUtf8(name);
  if (Exists(folder + "/" + exact)) return exact;
  return UniqueMatch(folder, name);
}

// A missing final name: "x.dll" is the file "x.so", "x.exe" the program "x".
std::string FindModuleEnding(const std::string& folder, std::u16string_view name) {
  if (name.size() <= 4) return {};
  std::u16string_view ending = name.substr(name.size() - 4);
  std::u16string_view stem = name.substr(0, name.size() - 4);
  if (CvIEquals(ending, u".dll")) return FindEntry(folder, std::u16string(stem) + u".so");
  if (CvIEquals(ending, u".exe")) return FindEntry(folder, stem);
  return {};
}

std::string Join(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path;
}

std::vector<std::string> SplitLinux(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The drive table's newest target for valueName ("X:"): the first string of its REG_MULTI_SZ (or REG_SZ)
// value; empty when undefined.
std::u16string ReadDriveValue(const std::u16string& valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCvDriveTableKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::vector<char16_t> data;
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_MULTI_SZ || type == REG_EXPAND_SZ)) {
    data.resize(size / sizeof(char16_t) + 1);
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS) {
      data.clear();
    }
  }
  RegCloseKey(key);
  std::u16string text(data.begin(), data.end());
  return text.substr(0, text.find(u'\0'));
}


// Splits rest at "\", applying "." and ".." (which may climb out of a relative path's base but never above a
// drive's root).
void SplitNames(std::u16string_view rest, bool relative, std::vector<std::string>* base,
                std::vector<std::u16string>* names) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string_view name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (!names->empty()) {
        names->pop_back();
      } else if (relative && !base->empty()) {
        base->pop_back();
      }
      continue;
    }
    names->emplace_back(name);
  }
}

// Whether names, past the first found ones, are valid. A name that is there already was made by whoever made it and
// is taken as it is (a Linux folder named "con" on the way to a state root); only the names a path would make are
// held to the rules.
bool NewNamesAreValid(const std::vector<std::u16string>& names, size_t found) {
  for (size_t i = found; i < names.size(); ++i) {
    if (!PathResolver::IsValidName(names[i], false)) return false;
  }
  return true;
}

// base (Linux, taken as it is) joined with names, each looked up in the file system while lookup is set and
// the folders on the way exist; *found: how many names were found so.
std::string LookUp(const std::vector<std::string>& base, const std::vector<std::u16string>& names, bool lookup,
                   size_t* found) {
  std::string path = Join(base);
  if (path == "/") path.clear();
  bool missing = !lookup;
  *found = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string entry;
    if (!missing) {
      entry = FindEntry(path, names[i]);
      if (entry.empty() && i + 1 == names.size()) entry = FindModuleEnding(path, names[i]);
      missing = entry.empty();
      *found += missing ? 0 : 1;
    }
    if (entry.empty()) entry = WideToUtf8(names[i]);
    path += "/" + entry;
  }
  return path;
}

}  // namespace

bool PathResolver::IsValidName(std::u16string_view name, bool allowWildcards) {
  for (char16_t c : name) {
    if (c < 32) return false;
    if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return false;
    if (!allowWildcards && (c == u'?' || c == u'*')) return false;
  }
  return !IsReservedDeviceName(name);
}

DWORD PathResolver::DriveTarget(char16_t letter, int depth, std::string* target) {
  char16_t upper = static_cast<char16_t>(towupper(letter));
  std::u16string valueName{upper, u':'};
  std::u16string first = ReadDriveValue(valueName);
  if (first.empty()) {
    if (upper != u'C') return ERROR_PATH_NOT_FOUND;
    *target = "/";
    return ERROR_SUCCESS;
  }
  // A raw device ("\Device\...") is no folder; anything else is a path of either form.
  if (StartsWithI(first, u"\\Device\\") || depth >= kMaxDriveDepth) return ERROR_PATH_NOT_FOUND;
  ResolvedPath resolved;
  DWORD error = ResolveDepth(first, Options{false, false}, depth + 1, &resolved);
  if (error != ERROR_SUCCESS || resolved.traceDevice) return ERROR_PATH_NOT_FOUND;
  *target = resolved.linuxPath;
  return ERROR_SUCCESS;
}

DWORD PathResolver::Resolve(std::u16string_view winPath, const Options& options, ResolvedPath* out) {
  return ResolveDepth(winPath, options, 0, out);
}

DWORD PathResolver::ResolveDepth(std::u16string_view winPath, const Options& options, int depth,
                                 ResolvedPath* out) {
  std::u16string s(winPath);
  for (char16_t& c : s) {
    if (c == u'/') c = u'\\';
  }
  if (s.empty()) return ERROR_PATH_NOT_FOUND;
  if (StartsWithI(s, u"\\\\?\\UNC\\")) {
    s = u"\\\\" + s.substr(8);
  } else if (StartsWithI(s, u"\\\\?\\") || StartsWithI(s, u"\\??\\")) {
    s = s.substr(4);
  }
  if (StartsWithI(s, u"\\\\.\\")) {
    const char* trace = getenv("CORVANA_TRACE_FILE");
    if (!CvIEquals(s.substr(4), u"MONO") || !trace || !*trace) return ERROR_FILE_NOT_FOUND;
    out->linuxPath = trace;
    out->traceDevice = true;
    return ERROR_SUCCESS;
  }
  // Shares of this computer come with the share table; until then every UNC path is unreachable.
  if (StartsWithI(s, u"\\\\")) return ERROR_BAD_NETPATH;

  std::vector<std::string> base;
  std::u16string_view rest = s;
  bool relative = false;
  if (s.size() >= 2 && s[1] == u':' && IsAsciiLetter(s[0])) {
    std::string target;
    DWORD error = DriveTarget(s[0], depth, &target);
    if (error != ERROR_SUCCESS) return error;
    base = SplitLinux(target);
    rest = std::u16string_view(s).substr(2);
  } else if (IsSeparator(s[0])) {
    rest = std::u16string_view(s).substr(1);
  } else {
    base = SplitLinux(CurrentDirectory());
    relative = true;
  }

  std::vector<std::u16string> names;
  SplitNames(rest, relative, &base, &names);
  size_t found = 0;
  std::string path = LookUp(base, names, options.lookup || options.validate, &found);
  if (options.validate && !NewNamesAreValid(names, found)) return ERROR_INVALID_NAME;
  // Names looked up only to be validated: the path is the one the caller asked for, with the names as given.
  if (options.validate && !options.lookup) path = LookUp(base, names, false, &found);
  out->linuxPath = path.empty() ? "/" : path;
  out->traceDevice = false;
  return ERROR_SUCCESS;
}

DWORD CvResolvePath(const char16_t* winPath, std::string* linuxPath) {
  if (!winPath || !linuxPath) return ERROR_INVALID_PARAMETER;
  return CvErrorCodeBoundary(ERROR_NOT_ENOUGH_MEMORY, [&] {
    ResolvedPath resolved;
    DWORD error = PathResolver::Resolve(winPath, PathResolver::Options{}, &resolved);
    if (error == ERROR_SUCCESS) *linuxPath = resolved.linuxPath;
    return error;
  });
}
