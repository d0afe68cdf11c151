// KSL client kinds: the bit value that names one of the product's client programs, found from the running
// program's name, and the paths of the client programs beside the installed one; the KSL resource library.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

namespace KSL {

constexpr DWORD KS_CLIENT_DESKTOP = 0x10;
constexpr DWORD KS_CLIENT_CONFIGURATOR = 0x20;
constexpr DWORD KS_CLIENT_ADMIN_TOOLS = 0x40;
constexpr DWORD KS_CLIENT_ADMIN = 0x80;  // the administration console
constexpr DWORD KS_CLIENT_OFFICE = 0x4000;
constexpr DWORD KS_CLIENT_SCRIPT = 0x20000;
constexpr DWORD KS_CLIENT_OFFICE2 = 0x200000;
constexpr DWORD KS_CLIENT_VIEWER = 0x800000;
constexpr DWORD KS_CLIENT_OFFLINE = 0x20004000;

// The kind of a program's file title (its name without folder and extension); 0 for none.
CV_EXPORT DWORD ClientKindOfTitle(const char16_t* title);
// The kind of the running program.
CV_EXPORT DWORD GetProcessClientKind();
// The program of a kind beside the installed one ("PathName"): kind 0 the installed path itself, a kind with a
// program its name (with "U" when the installed program's title ends in "U") and the installed program's
// extension, any other kind the installation folder. check: a path that names no file becomes empty.
CV_EXPORT CString GetClientExePath(DWORD kind, bool check = false);
CV_EXPORT CString ClientExePathOf(const CString& installPath, DWORD kind, bool check = false);
// "KSLRes.DLL" for its resources (searched as the control library searches its own); null when it is nowhere.
CV_EXPORT HMODULE GetResourceModule();

}  // namespace KSL
