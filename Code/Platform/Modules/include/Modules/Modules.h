// Modules: loading shared objects by the platform's module names, their entry points, exported functions,
// module handles and file names, and the platform's own module names ("kernel32.dll", "ntdll.dll", ...).
//
// Names. A name ending in ".dll" (any case) is the file with ".so" instead, matched case-insensitively in
// its folder: "Quorvel.dll" is Quorvel.so, "DEUKSOM.DLL" is DEUKSOM.so. A name with "\" or "/" is a path
// used as given; a bare name is looked for in the program's folder, the calling module's folder, the
// platform module folders ($CORVANA_MODULE_PATH, colon-separated, else the folder of this library) and
// $LD_LIBRARY_PATH, in that order.
//
// Handles. An HMODULE is an opaque record of this library; it stays valid until the last FreeLibrary of
// the module. The program's handle (GetModuleHandleW(null)) and the platform modules' handles never go.
// All functions here are safe from any thread; entry points (DllMain) run under the loader lock, so a
// DllMain may load and free other modules but must not wait for a thread that loads modules.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using FARPROC = INT_PTR (*)();

// LoadLibraryExW flags.
constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
// GetModuleHandleExW flags.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;
// DllMain reasons.
// SetErrorMode flags (kept, no effect).
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

extern "C" {

// Loads the module (or adds a reference to it when loaded already) and, on its first load, calls its
// exported DllMain(module, DLL_PROCESS_ATTACH, null). Null with ERROR_MOD_NOT_FOUND when no file is found
// (or it cannot be loaded), ERROR_DLL_INIT_FAILED when DllMain returns FALSE (the module is unloaded
// again), ERROR_INVALID_PARAMETER for a null or empty name.
HMODULE LoadLibraryW(LPCWSTR name);
// file must be null. DONT_RESOLVE_DLL_REFERENCES, LOAD_LIBRARY_AS_DATAFILE(_EXCLUSIVE) and
// LOAD_LIBRARY_AS_IMAGE_RESOURCE read the module's resource section from the file and run none of its
// code (no constructors, no DllMain); such a handle serves resources only (GetProcAddress fails with
// ERROR_PROC_NOT_FOUND). A file that is not an ELF object gives ERROR_BAD_EXE_FORMAT.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
// Drops a reference; the last one calls DllMain(DLL_PROCESS_DETACH) and unloads. FALSE with
// ERROR_INVALID_HANDLE for an unknown handle.
BOOL FreeLibrary(HMODULE module);
// The module's own exported function or variable (not one of the objects it depends on); null with
// ERROR_PROC_NOT_FOUND when it has none of that name (ordinals are not supported), ERROR_INVALID_HANDLE
// for an unknown handle. A null module is the program, whose exports need -Wl,--export-dynamic-symbol.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null name: the program. Otherwise a module of that name already in the process (loaded by LoadLibrary
// or by the system loader) or a platform module name; no reference is added. Null with
// ERROR_MOD_NOT_FOUND when it is not loaded.
HMODULE GetModuleHandleW(LPCWSTR name);
// As GetModuleHandleW, adding a reference unless UNCHANGED_REFCOUNT; FROM_ADDRESS takes name as an
// address inside the module. *module is null on failure.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// The module's real path (the program's from /proc/self/exe for null). Returns the length written without
// the terminator; a buffer too small gets the first size - 1 characters, terminated, returns size and sets
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_INVALID_HANDLE for an unknown handle.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Returns the previous mode; the mode has no effect here.
UINT SetErrorMode(UINT mode);
// The module gets no DLL_THREAD_ATTACH/DETACH calls from now on.
BOOL DisableThreadLibraryCalls(HMODULE module);

// Thread notifications: the thread library calls these on a new thread before its start routine and on
// the thread after it returns. Each loaded module with a DllMain (and thread calls enabled) is called with
// DLL_THREAD_ATTACH / DLL_THREAD_DETACH on the calling thread.
void CvNotifyThreadAttach();
void CvNotifyThreadDetach();

// Adds a function to a platform module's exports ("kernel32.dll", "netapi32.dll", "ntdll.dll", ...), for
// areas built after this one (a static initializer of theirs calls it). A later registration of the same
// name replaces the earlier one. FALSE with ERROR_MOD_NOT_FOUND for a name that is no platform module.
BOOL CvRegisterPlatformExport(LPCWSTR module, LPCSTR name, FARPROC function);

// The module's resource directory (see Code/Tools/rc.py for its layout): a read-only block valid while
// the module stays loaded; *size 0 (and *data null) when the module has none. A null module is the
// program. FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CvGetModuleResources(HMODULE module, const BYTE** data, SIZE_T* size);
}

CV_END_EXPORTS
