// The database engine's libraries as the object layer knows them: engine id, library file name and display
// name. The server uses the table to tell which engine a configured library belongs to. Every lookup scans all
// rows in order; the closing row (id 0) repeats the first library, so a name lookup finds id 1 before it.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct KsEngineLibrary {
  int32_t engineId;
  const OLECHAR* libraryName;
  const OLECHAR* displayName;
};

// The table (ten rows, the last one id 0); *count receives the row count.
const KsEngineLibrary* KsGetEngineLibraryTable(uint32_t* count);

// The engine id of a library path: its file name (after the last "\" or "/") compared without case with the
// library names; when none matches, the "OriginalFileName" of its version resource compared the same way.
// 0 when unknown, when the file has no version resource, or for a null path.
int32_t KsGetEngineLibraryType(const OLECHAR* libraryPath);
// The "OriginalFileName" of the file's version resource (first translation) as a new BSTR that the caller
// frees; null when the file, its version resource or the value is missing.
BSTR KsGetOriginalFileName(const OLECHAR* path);
// The id of the first row whose display name matches without case; 0 when none (or a null name).
int32_t KsGetEngineIdByName(const OLECHAR* displayName);
// Display name or library name of the first row with that id (static text); null when none.
const OLECHAR* KsGetEngineName(int32_t engineId);
const OLECHAR* KsGetEngineLibraryName(int32_t engineId);
// In a native 64-bit process on a 64-bit processor (GetNativeSystemInfo and IsWow64Process, looked up in
// "kernel32" at run time) the first-generation engines 1, 2 and 3 map to their 64-bit successors 7, 8 and 9;
// every other case returns engineId unchanged (also when either function is missing).
int32_t KsMapEngineIdForProcess(int32_t engineId);
