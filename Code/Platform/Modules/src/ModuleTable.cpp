#include "ModuleTable.h"

#include "ElfSection.h"
#include "ModulePath.h"
#include "PlatformModules.h"

#include <Base/Errors.h>
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr const char* kResourceSection = ".cvrsrc";
constexpr const char* kResourceSymbol = "CvResourceDirectory";
constexpr DWORD kDataFlags = 0x00000001 | 0x00000002 | 0x00000020 | 0x00000040;

void DetachAtExit() { ModuleTable::Instance().DetachAll(); }

void* LinkMapOf(void* dl) {
  link_map* map = nullptr;
  return dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The resolved path of a loaded object's file, as the loader named it. Those names do not change while the
// process runs, so each is resolved once: finding a module (for every class object made) would else walk the
// links of every folder on its path each time. Kept for the life of the process, as the table is.
std::string RealPath(const char* path) {
  if (!path) return {};
  static std::mutex* mutex = new std::mutex;
  static auto* resolved = new std::unordered_map<std::string, std::string>;
  std::lock_guard<std::mutex> guard(*mutex);
  if (auto it = resolved->find(path); it != resolved->end()) return it->second;
  char buffer[PATH_MAX];
  if (!realpath(path, buffer)) return {};
  return resolved->emplace(path, buffer).first->second;
}

std::string FolderOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
  return ModulePath::FolderOf(RealPath(info.dli_fname));
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

ModuleTable& ModuleTable::Instance() {
  // Never destroyed: modules may call into the table from their own destructors at exit.
  static ModuleTable* table = new ModuleTable();
  return *table;
}

ModuleTable::ModuleTable() {
  auto program = std::make_unique<ModuleRecord>();
  program->kind = ModuleRecord::Kind::Program;
  program->dl = dlopen(nullptr, RTLD_LAZY);
  program->path = ModulePath::ProgramPath();
  program->pinned = true;
  program_ = program.get();
  fixed_.push_back(std::move(program));
  for (auto& record : PlatformModules::Create()) fixed_.push_back(std::move(record));
  for (auto& record : fixed_) records_.insert(record.get());
}

ModuleRecord* ModuleTable::Lookup(HMODULE module) {
  if (!module) return program_;
  auto* record = reinterpret_cast<ModuleRecord*>(module);
  if (records_.count(record)) return record;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

ModuleRecord* ModuleTable::PlatformRecord(const std::u16string& name) {
  std::u16string canonical = PlatformModules::Canonical(name);
  if (canonical.empty()) return nullptr;
  for (auto& record : fixed_) {
    if (record->platformName == canonical) return record.get();
  }
  return nullptr;
}

void* ModuleTable::OwnSymbol(ModuleRecord* record, const char* name, SIZE_T* size) {
  dlerror();
  void* symbol = dlsym(record->dl, name);
  if (!symbol) return nullptr;
  // dlsym also searches the objects the module depends on; only the module's own definition counts.
  Dl_info info{};
  link_map* owner = nullptr;
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != LinkMapOf(record->dl)) {
    return nullptr;
  }
  if (size) {
    void* entry = nullptr;
    dladdr1(symbol, &info, &entry, RTLD_DL_SYMENT);
    *size = entry ? static_cast<const ElfW(Sym)*>(entry)->st_size : 0;
  }
  return symbol;
}

ModuleRecord* ModuleTable::RecordForLoadedObject(void* linkMap) {
  if (linkMap == LinkMapOf(program_->dl)) return program_;
  std::string path = RealPath(static_cast<link_map*>(linkMap)->l_name);
  if (path.empty()) return nullptr;
  if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
  void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return nullptr;
  auto* record = new ModuleRecord();
  record->path = path;
  record->dl = dl;
  record->pinned = true;
  records_.insert(record);
  byPath_[path] = record;
  return record;
}

HMODULE ModuleTable::Program() { return program_->handle(); }

HMODULE ModuleTable::Find(const std::u16string& name, const void* caller) {
  std::lock_guard guard(lock_);
  if (ModuleRecord* platform = PlatformRecord(name)) return platform->handle();
  std::string path = ModulePath::Find(name, FolderOfAddress(caller));
  if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  if (path == program_->path) return program_->handle();
  if (auto it = byPath_.find(path); it != byPath_.end()) return it->second->handle();
  void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return Fail(ERROR_MOD_NOT_FOUND);
  ModuleRecord* record = RecordForLoadedObject(LinkMapOf(dl));
  dlclose(dl);
  return record ? record->handle() : Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE ModuleTable::FromAddress(const void* address) {
  std::lock_guard guard(lock_);
  Dl_info info{};
  void* map = nullptr;
  if (!address || !dladdr1(address, &info, &map, RTLD_DL_LINKMAP) || !map) return Fail(ERROR_MOD_NOT_FOUND);
  ModuleRecord* record = RecordForLoadedObject(map);
  return record ? record->handle() : Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE ModuleTable::Load(const std::u16string& name, DWORD flags, const void* caller) {
  if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(lock_);
  if (ModuleRecord* platform = PlatformRecord(name)) return platform->handle();
  std::string path = ModulePath::Find(name, FolderOfAddress(caller));
  if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  if (path == program_->path) return program_->handle();
  if (auto it = byPath_.find(path); it != byPath_.end()) {
    ++it->second->references;
    return it->second->handle();
  }
  return (flags & kDataFlags) ? LoadData(path) : LoadCode(path);
}

HMODULE ModuleTable::LoadData(const std::string& path) {
  if (auto it = dataByPath_.find(path); it != dataByPath_.end()) {
    ++it->second->references;
    return it->second->handle();
  }
  auto record = std::make_unique<ModuleRecord>();
  switch (ElfSection::Read(path, kResourceSection, record->resourceCopy)) {
    case ElfSection::Result::NotElf: return Fail(ERROR_BAD_EXE_FORMAT);
    case ElfSection::Result::Unreadable: return Fail(ERROR_MOD_NOT_FOUND);
    default: break;
  }
  record->kind = ModuleRecord::Kind::Data;
  record->path = path;
  record->references = 1;
  record->resourcesKnown = true;
  record->resources = record->resourceCopy.empty() ? nullptr : record->resourceCopy.data();
  record->resourceSize = record->resourceCopy.size();
  ModuleRecord* raw = record.release();
  records_.insert(raw);
  dataByPath_[path] = raw;
  return raw->handle();
}

HMODULE ModuleTable::LoadCode(const std::string& path) {
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    std::vector<BYTE> ignored;
    return Fail(ElfSection::Read(path, kResourceSection, ignored) == ElfSection::Result::NotElf
                    ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  }
  auto* record = new ModuleRecord();
  record->path = path;
  record->dl = dl;
  record->references = 1;
  record->entryPoint = reinterpret_cast<ModuleRecord::EntryPoint>(OwnSymbol(record, "DllMain", nullptr));
  records_.insert(record);
  byPath_[path] = record;
  if (!Attach(record)) {
    Unload(record);
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  return record->handle();
}

bool ModuleTable::Attach(ModuleRecord* record) {
  if (!record->entryPoint) return true;
  if (!exitHookSet_) {
    exitHookSet_ = true;
    atexit(&DetachAtExit);
  }
  record->attached = record->entryPoint(record->handle(), 1 /* DLL_PROCESS_ATTACH */, nullptr) != FALSE;
  return record->attached;
}

void ModuleTable::Unload(ModuleRecord* record) {
  if (record->attached) {
    record->attached = false;
    record->entryPoint(record->handle(), 0 /* DLL_PROCESS_DETACH */, nullptr);
  }
  records_.erase(record);
  if (record->kind == ModuleRecord::Kind::Data) {
    dataByPath_.erase(record->path);
  } else {
    byPath_.erase(record->path);
    dlclose(record->dl);
  }
  // The record's memory is kept (emptied), so a stale handle never aliases a module loaded later and keeps
  // failing with ERROR_INVALID_HANDLE.
  record->resourceCopy = std::vector<BYTE>();
  record->resources = nullptr;
  record->dl = nullptr;
  retired_.emplace_back(record);
}

BOOL ModuleTable::Free(HMODULE module) {
  std::lock_guard guard(lock_);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ModuleRecord* record = Lookup(module);
  if (!record) return FALSE;
  if (record->references > 0) --record->references;
  if (record->references == 0 && !record->pinned) Unload(record);
  return TRUE;
}

BOOL ModuleTable::AddReference(HMODULE module, bool pin) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = Lookup(module);
  if (!record) return FALSE;
  ++record->references;
  record->pinned = record->pinned || pin;
  return TRUE;
}

FARPROC ModuleTable::Export(HMODULE module, const char* name) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = Lookup(module);
  if (!record) return nullptr;
  // Names below 0x10000 are ordinals, which shared objects do not have.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* found = nullptr;
  if (record->kind == ModuleRecord::Kind::Platform) {
    auto it = record->exports.find(name);
    found = it == record->exports.end() ? nullptr : reinterpret_cast<void*>(it->second);
  } else if (record->kind != ModuleRecord::Kind::Data) {
    found = OwnSymbol(record, name, nullptr);
  }
  if (!found) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(found);
}

BOOL ModuleTable::Path(HMODULE module, std::string& out) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = Lookup(module);
  if (!record) return FALSE;
  out = record->path;
  return TRUE;
}

BOOL ModuleTable::DisableThreadCalls(HMODULE module) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = Lookup(module);
  if (!record) return FALSE;
  record->threadCalls = false;
  return TRUE;
}

void ModuleTable::NotifyThreads(DWORD reason) {
  std::lock_guard guard(lock_);
  std::vector<ModuleRecord*> targets;
  for (ModuleRecord* record : records_) {
    if (record->attached && record->threadCalls) targets.push_back(record);
  }
  for (ModuleRecord* record : targets) record->entryPoint(record->handle(), reason, nullptr);
}

void ModuleTable::DetachAll() {
  std::lock_guard guard(lock_);
  for (ModuleRecord* record : records_) {
    if (!record->attached) continue;
    record->attached = false;
    record->entryPoint(record->handle(), 0 /* DLL_PROCESS_DETACH */, reinterpret_cast<LPVOID>(1));
  }
}

BOOL ModuleTable::RegisterExport(const std::u16string& module, const char* name, FARPROC function) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = PlatformRecord(module);
  if (!record || !name) {
    SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  record->exports[name] = function;
  return TRUE;
}

void ModuleTable::ResolveResources(ModuleRecord* record) {
  record->resourcesKnown = true;
  if (record->kind == ModuleRecord::Kind::Platform) {
    for (const std::string& folder : ModulePath::PlatformFolders()) {
      std::string file = folder + "/" + PlatformModules::kSystemMessageFile;
      if (ElfSection::Read(file, kResourceSection, record->resourceCopy) == ElfSection::Result::Found) break;
    }
  } else {
    SIZE_T size = 0;
    if (const void* symbol = OwnSymbol(record, kResourceSymbol, &size)) {
      record->resources = static_cast<const BYTE*>(symbol);
      record->resourceSize = size;
      return;
    }
    // A module that does not export the symbol (a program linked without it) still has the section.
    ElfSection::Read(record->path, kResourceSection, record->resourceCopy);
  }
  record->resources = record->resourceCopy.empty() ? nullptr : record->resourceCopy.data();
  record->resourceSize = record->resourceCopy.size();
}

BOOL ModuleTable::Resources(HMODULE module, const BYTE** data, SIZE_T* size) {
  std::lock_guard guard(lock_);
  ModuleRecord* record = Lookup(module);
  if (!record) return FALSE;
  if (!record->resourcesKnown) ResolveResources(record);
  *data = record->resources;
  *size = record->resourceSize;
  return TRUE;
}
