#include "KsEngineLibrary.h"

#include <Base/SystemInfo.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Resources/Version.h>
#include <Sync/KernelObject.h>

#include <vector>

namespace {

const KsEngineLibrary kEngineLibraries[] = {
    {1, u"Quorvel.dll", u"Quarrystore"},  {2, u"QuorvelSQL.dll", u"MS-SQL"}, {3, u"QuorvelORA.dll", u"Oracle"},
    {7, u"qs3.dll", u"Quarrystore 3"},    {8, u"qs3sql.dll", u"MS-SQL 3"},    {9, u"qs3ora.dll", u"Oracle 3"},
    {10, u"qs5.dll", u"Quarrystore 5"},   {11, u"qs5sql.dll", u"MS-SQL 5"},   {12, u"qs5ora.dll", u"Oracle 5"},
    {0, u"Quorvel.dll", u"Quarrystore"},
};

using GetNativeSystemInfoFn = void (*)(SYSTEM_INFO*);
using IsWow64ProcessFn = BOOL (*)(HANDLE, BOOL*);

template <class Fn>
Fn FindKernelFunction(const char* name) {
  HMODULE kernel = GetModuleHandleW(u"kernel32");
  FARPROC found = kernel ? GetProcAddress(kernel, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

const OLECHAR* FileNameOf(const OLECHAR* path) {
  const OLECHAR* name = path;
  for (const OLECHAR* p = path; *p; ++p) {
    if (*p == u'\\' || *p == u'/') name = p + 1;
  }
  return name;
}

int32_t EngineIdOfLibraryName(const OLECHAR* fileName) {
  for (const KsEngineLibrary& row : kEngineLibraries) {
    if (_wcsicmp(fileName, row.libraryName) == 0) return row.engineId;
  }
  return 0;
}

}  // namespace

const KsEngineLibrary* KsGetEngineLibraryTable(uint32_t* count) {
  if (count) *count = static_cast<uint32_t>(sizeof(kEngineLibraries) / sizeof(kEngineLibraries[0]));
  return kEngineLibraries;
}

int32_t KsGetEngineLibraryType(const OLECHAR* libraryPath) {
  if (!libraryPath) return 0;
  int32_t id = EngineIdOfLibraryName(FileNameOf(libraryPath));
  if (id != 0) return id;
  BStr original;
  original.Attach(KsGetOriginalFileName(libraryPath));
  if (!original.Get()) return 0;
  return EngineIdOfLibraryName(original.Get());
}

BSTR KsGetOriginalFileName(const OLECHAR* path) {
  if (!path) return nullptr;
  DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return nullptr;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return nullptr;
  LPVOID translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length) || length < 4) {
    return nullptr;
  }
  const WORD* pair = static_cast<const WORD*>(translation);
  OLECHAR subBlock[64];
  swprintf_s(subBlock, u"\\StringFileInfo\\%04hX%04hX\\OriginalFileName", pair[0], pair[1]);
  LPVOID value = nullptr;
  if (!VerQueryValueW(block.data(), subBlock, &value, &length) || !value) return nullptr;
  return SysAllocString(static_cast<const OLECHAR*>(value));
}

int32_t KsGetEngineIdByName(const OLECHAR* displayName) {
  if (!displayName) return 0;
  for (const KsEngineLibrary& row : kEngineLibraries) {
    if (_wcsicmp(displayName, row.displayName) == 0) return row.engineId;
  }
  return 0;
}

const OLECHAR* KsGetEngineName(int32_t engineId) {
  for (const KsEngineLibrary& row : kEngineLibraries) {
    if (row.engineId == engineId) return row.displayName;
  }
  return nullptr;
}

const OLECHAR* KsGetEngineLibraryName(int32_t engineId) {
  for (const KsEngineLibrary& row : kEngineLibraries) {
    if (row.engineId == engineId) return row.libraryName;
  }
  return nullptr;
}

int32_t KsMapEngineIdForProcess(int32_t engineId) {
  auto getNativeSystemInfo = FindKernelFunction<GetNativeSystemInfoFn>("GetNativeSystemInfo");
  auto isWow64Process = FindKernelFunction<IsWow64ProcessFn>("IsWow64Process");
  if (!getNativeSystemInfo || !isWow64Process) return engineId;
  SYSTEM_INFO info{};
  getNativeSystemInfo(&info);
  BOOL wow64 = FALSE;
  if (info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64 || !isWow64Process(GetCurrentProcess(), &wow64) ||
      wow64) {
    return engineId;
  }
  if (engineId >= 1 && engineId <= 3) return engineId + 6;
  return engineId;
}
