// The module functions with the platform's names: argument checks and last-error handling around the
// module table. No exception leaves these functions.
#include "ModulePath.h"
#include "ModuleTable.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <atomic>

namespace {

std::atomic<UINT> errorMode{0};

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

HMODULE LoadFrom(LPCWSTR name, HANDLE file, DWORD flags, const void* caller) {
  if (file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CvLastErrorBoundary<HMODULE>(nullptr, ERROR_INVALID_FUNCTION,
                                      [&] { return ModuleTable::Instance().Load(Text(name), flags, caller); });
}

}  // namespace

extern "C" {

HMODULE LoadLibraryW(LPCWSTR name) { return LoadFrom(name, nullptr, 0, __builtin_return_address(0)); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  return LoadFrom(name, file, flags, __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE module) {
  return CvLastErrorBoundary<BOOL>(FALSE, ERROR_INVALID_FUNCTION, [&] { return ModuleTable::Instance().Free(module); });
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  return CvLastErrorBoundary<FARPROC>(nullptr, ERROR_INVALID_FUNCTION,
                                      [&] { return ModuleTable::Instance().Export(module, name); });
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ModuleTable::Instance().Program();
  const void* caller = __builtin_return_address(0);
  return CvLastErrorBoundary<HMODULE>(nullptr, ERROR_INVALID_FUNCTION,
                                      [&] { return ModuleTable::Instance().Find(Text(name), caller); });
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  const void* caller = __builtin_return_address(0);
  return CvLastErrorBoundary<BOOL>(FALSE, ERROR_INVALID_FUNCTION, [&] {
    ModuleTable& table = ModuleTable::Instance();
    HMODULE found = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
      found = table.FromAddress(name);
    } else {
      found = name ? table.Find(Text(name), caller) : table.Program();
    }
    if (!found) return FALSE;
    bool pin = flags & GET_MODULE_HANDLE_EX_FLAG_PIN;
    if ((pin || !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) && !table.AddReference(found, pin)) {
      return FALSE;
    }
    *module = found;
    return TRUE;
  });
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return CvLastErrorBoundary<DWORD>(0, ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    std::string path;
    if (!ModuleTable::Instance().Path(module, path)) return 0;
    std::u16string wide = Utf8ToWide(path);
    if (!buffer || size == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    if (wide.size() >= size) {
      wide.copy(buffer, size - 1);
      buffer[size - 1] = u'\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return size;
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
  });
}

UINT SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

BOOL DisableThreadLibraryCalls(HMODULE module) {
  return CvLastErrorBoundary<BOOL>(FALSE, ERROR_INVALID_FUNCTION,
                                   [&] { return ModuleTable::Instance().DisableThreadCalls(module); });
}

void CvNotifyThreadAttach() {
  CvLastErrorBoundary<int>(0, ERROR_INVALID_FUNCTION,
                           [] { return ModuleTable::Instance().NotifyThreads(DLL_THREAD_ATTACH), 0; });
}

void CvNotifyThreadDetach() {
  CvLastErrorBoundary<int>(0, ERROR_INVALID_FUNCTION,
                           [] { return ModuleTable::Instance().NotifyThreads(DLL_THREAD_DETACH), 0; });
}

BOOL CvRegisterPlatformExport(LPCWSTR module, LPCSTR name, FARPROC function) {
  return CvLastErrorBoundary<BOOL>(FALSE, ERROR_INVALID_FUNCTION, [&] {
    return ModuleTable::Instance().RegisterExport(Text(module), name, function);
  });
}

BOOL CvGetModuleResources(HMODULE module, const BYTE** data, SIZE_T* size) {
  if (!data || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *data = nullptr;
  *size = 0;
  return CvLastErrorBoundary<BOOL>(FALSE, ERROR_INVALID_FUNCTION,
                                   [&] { return ModuleTable::Instance().Resources(module, data, size); });
}

}  // extern "C"
