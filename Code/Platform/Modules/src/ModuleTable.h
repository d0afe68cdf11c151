// The process's module table: every module handle handed out, its references and entry point.
//
// States of a Loaded record: created by Load (dlopen done) -> attached (DllMain returned TRUE, or the
// module has none) -> references 0 at FreeLibrary: detached (DllMain DLL_PROCESS_DETACH), dlclose'd and
// retired (its memory kept, so a stale handle never aliases a later module). Invariants: a record is in
// records_ exactly while its handle is valid; byPath_ / dataByPath_ map a real path to its Loaded / Data
// record; Program and Platform records live until exit.
// Every member is guarded by lock_, the loader lock, which is recursive so entry points may load modules.
#pragma once

#include "ModuleRecord.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ModuleTable {
 public:
  static ModuleTable& Instance();

  // See LoadLibraryExW. caller is a code address of the module that asked (for the search order).
  HMODULE Load(const std::u16string& name, DWORD flags, const void* caller);
  BOOL Free(HMODULE module);
  FARPROC Export(HMODULE module, const char* name);
  // No reference added; null with ERROR_MOD_NOT_FOUND.
  HMODULE Find(const std::u16string& name, const void* caller);
  HMODULE FromAddress(const void* address);
  HMODULE Program();
  BOOL AddReference(HMODULE module, bool pin);
  // Copies the path into out; FALSE with ERROR_INVALID_HANDLE.
  BOOL Path(HMODULE module, std::string& out);
  BOOL DisableThreadCalls(HMODULE module);
  void NotifyThreads(DWORD reason);
  BOOL RegisterExport(const std::u16string& module, const char* name, FARPROC function);
  BOOL Resources(HMODULE module, const BYTE** data, SIZE_T* size);
  // DLL_PROCESS_DETACH for every attached module when the process exits (entry points, reserved non-null).
  void DetachAll();

 private:
  ModuleTable();
  ModuleRecord* Lookup(HMODULE module);  // null (ERROR_INVALID_HANDLE) for an unknown handle
  ModuleRecord* PlatformRecord(const std::u16string& name);
  ModuleRecord* RecordForLoadedObject(void* linkMap);
  HMODULE LoadData(const std::string& path);
  HMODULE LoadCode(const std::string& path);
  bool Attach(ModuleRecord* record);
  void Unload(ModuleRecord* record);
  void ResolveResources(ModuleRecord* record);
  void* OwnSymbol(ModuleRecord* record, const char* name, SIZE_T* size);

  std::recursive_mutex lock_;
  std::set<ModuleRecord*> records_;
  std::map<std::string, ModuleRecord*> byPath_;      // Loaded records
  std::map<std::string, ModuleRecord*> dataByPath_;  // Data records
  std::vector<std::unique_ptr<ModuleRecord>> fixed_;  // Program and Platform records
  std::vector<std::unique_ptr<ModuleRecord>> retired_;  // unloaded records, never reused
  ModuleRecord* program_ = nullptr;
  bool exitHookSet_ = false;
};
