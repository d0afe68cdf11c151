// Turns a module name as the platform writes it into a file on disk: the ".dll" -> ".so" mapping, the
// case-insensitive match in a folder, and the search order for bare names.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class ModulePath {
 public:
  // The one place where a module path of the platform's form becomes a native one. Today "\" becomes "/";
  // drive letters ("C:\...") are left for the Files area's path resolution to plug in here.
  static std::string ToNative(const std::u16string& name);
  // The file a name designates: a path (it has a separator) is used as given, a bare name is searched for
  // (program folder, caller's folder, platform folders, LD_LIBRARY_PATH). Returns the real path, or an
  // empty string when no file matches. callerFolder may be empty.
  static std::string Find(const std::u16string& name, const std::string& callerFolder);
  // Folders holding the platform's own modules: $CORVANA_MODULE_PATH (colon-separated), else the folder
  // of this library.
  static std::vector<std::string> PlatformFolders();
  static std::string ProgramPath();
  static std::string FolderOf(const std::string& path);
};
