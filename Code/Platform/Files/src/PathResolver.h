// Turns a path of the platform's form into a Linux path (rules in <Files/Paths.h>).
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

struct ResolvedPath {
  std::string linuxPath;
  bool traceDevice = false;  // "\\.\MONO": writes append to $CORVANA_TRACE_FILE
};

class PathResolver {
 public:
  struct Options {
    bool lookup = true;    // consult the file system (case-insensitive names, ".dll"/".exe" endings)
    bool validate = true;  // refuse reserved and ill-formed names
  };
  // ERROR_SUCCESS or the Win32 error. Thread-safe.
  static DWORD Resolve(std::u16string_view winPath, const Options& options, ResolvedPath* out);
  // A single name (no separators): reserved device names, < > : " | ? * and characters 1-31 are invalid.
  // allowWildcards lets * and ? through (search patterns).
  static bool IsValidName(std::u16string_view name, bool allowWildcards);

 private:
  static DWORD ResolveDepth(std::u16string_view winPath, const Options& options, int depth, ResolvedPath* out);
  static DWORD DriveTarget(char16_t letter, int depth, std::string* target);
};
