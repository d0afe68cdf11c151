// Where the console program of a scheduled task is: the installed copy beside the snap-in or in the product's
// folder comes before anything the executable search path offers, since the task runs it later under a stored
// account and a program of the same name planted earlier on the search path must not be run in its place.
#pragma once

#include <Base/CString.h>

class ConsoleProgramLocator {
 public:
  // The full path of programFile: beside this library, else beside the product's "PathName" (environment
  // variables expanded), else found on the search path; the bare name when none of them has it.
  static CString Locate(const char16_t* programFile);

 private:
  // folder's file programFile when it exists; empty otherwise.
  static CString InFolderOf(const CString& path, const char16_t* programFile);
  static CString ProductPathName();
  static CString OnSearchPath(const char16_t* programFile);
};
