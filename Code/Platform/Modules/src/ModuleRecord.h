// What the module table keeps per module. An HMODULE points at one of these; the table owns them all and
// guards every field with its loader lock.
#pragma once

#include <Base/Types.h>

#include <map>
#include <string>
#include <vector>

using FARPROC = INT_PTR (*)();

struct ModuleRecord {
  enum class Kind {
    Program,   // the executable; dl is dlopen(null); never unloaded
    Loaded,    // a shared object dlopen'ed by LoadLibrary (or found loaded by the system loader: pinned)
    Data,      // a file read for its resources only; no code of it runs
    Platform,  // a platform module name; exports from a table, resources from the system message module
  };
  using EntryPoint = BOOL (*)(HMODULE, DWORD, LPVOID);

  Kind kind = Kind::Loaded;
  std::string path;               // real path (Platform: the platform folder and the name)
  std::u16string platformName;    // lower case, Platform only
  void* dl = nullptr;             // dlopen handle, Program and Loaded
  int references = 0;             // LoadLibrary references not yet freed
  bool pinned = false;            // never unloaded (loaded by the system loader, or pinned on request)
  bool threadCalls = true;        // DisableThreadLibraryCalls clears it
  bool attached = false;          // DllMain has returned TRUE for process attach and no detach followed
  EntryPoint entryPoint = nullptr;
  std::map<std::string, FARPROC> exports;  // Platform only

  bool resourcesKnown = false;    // resources below are resolved
  const BYTE* resources = nullptr;
  SIZE_T resourceSize = 0;
  std::vector<BYTE> resourceCopy; // Data and Platform (and a program without the exported symbol)

  HMODULE handle() { return reinterpret_cast<HMODULE>(this); }
};
