#include "ConsoleProgramLocator.h"

#include "SnapinStrings.h"

#include <KsTools/KsToolsUtilities.h>

#include <Ccl/Text.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <Base/Utf.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kMostPathCharacters = 260;

}  // namespace

CString ConsoleProgramLocator::Locate(const char16_t* programFile) {
  for (const CString& found : {InFolderOf(SnapinModulePath(), programFile), InFolderOf(ProductPathName(), programFile),
                               OnSearchPath(programFile)}) {
    if (!found.IsEmpty()) return found;
  }
  return CString(programFile);
}

CString ConsoleProgramLocator::InFolderOf(const CString& path, const char16_t* programFile) {
  const int last = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  if (last < 0) return CString();
  const CString candidate = path.Left(last + 1) + programFile;
  return PathFileExistsW(candidate.GetString()) ? candidate : CString();
}

CString ConsoleProgramLocator::ProductPathName() {
  HKEY key = nullptr;
  if (FAILED(KsToolsOpenProductKey(nullptr, TRUE, nullptr, &key))) return CString();
  char16_t value[kMostPathCharacters + 1] = {};
  DWORD type = 0;
  DWORD size = kMostPathCharacters * sizeof(char16_t);
  const LONG read = RegQueryValueExW(key, u"PathName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  return type == REG_EXPAND_SZ ? CcExpandEnvStrings(value) : CString(value);
}

CString ConsoleProgramLocator::OnSearchPath(const char16_t* programFile) {
  const char* search = std::getenv("PATH");
  if (!search) return CString();
  std::string folders = search;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry would mean the current folder, which is no place to take a task's program from.
    if (end > start) {
      const CString found = InFolderOf(CString(Utf8ToWide(folders.substr(start, end - start) + "/").c_str()), programFile);
      if (!found.IsEmpty()) return found;
    }
    start = end + 1;
  }
  return CString();
}
