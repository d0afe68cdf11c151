// The product key below which the library keeps its settings, and the values read from it.
//
// Product name: the "Active Product" value (REG_SZ) of HKLM\Software\Pellam, with "Kestrane " put in front when
// it does not begin with "Kestrane"; "Kestrane Corvana" when the value is absent or empty. Product key path:
// "Pellam\" + product name + "\CurrentVersion". A component's settings key:
// Software\Pellam\<product>\CurrentVersion\<component>\Settings; components named by the library are "CCL",
// "Client" and each application's own name. Values are read on demand; a changed "Active Product" takes effect at the next path.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <string>
#include <vector>

CV_BEGIN_EXPORTS

// The product name; with display, the form shown to users ("Kestrane" becomes "Halvex", then "Corvana"
// becomes "Corvana Enterprise").
CString CcGetProductName(bool display = false);
// ["Software\"] + "Pellam\" + product name + "\CurrentVersion" [+ "\" + subKey].
CString CcRegProductKeyPath(bool withSoftware, const char16_t* subKey = nullptr);
// "Software\" + (productKey, or the product key path when null) + "\" (not after an empty productKey) +
// [section + "\"] + [subKey]. Without section and sub-key the path ends in a backslash.
CString CcRegKeyPath(const char16_t* productKey, const char16_t* section, const char16_t* subKey);
// Reads a DWORD of the machine key; *value takes it when read. Whether *value changed.
bool CcRegReadDword(const char16_t* productKey, const char16_t* section, const char16_t* subKey,
                    const char16_t* name, DWORD* value);
// Reads a DWORD of the component's settings key of the current user; *value keeps its default when the key
// or value is absent. Whether *value changed.
bool CcReadUserSetting(const char16_t* component, const char16_t* name, DWORD* value);
// At most 256 characters of a string of the section's machine key (no section: the product key). Whether
// *value changed.
bool CcReadMachineString(const char16_t* section, const char16_t* name, CString* value);
// The current user's "Language" value of the product key (at most 1,025 characters). Whether *value changed.
bool CcReadUserLanguage(CString* value);
// The "Client" component's "DebugMode" setting of the current user (default 0).
DWORD CcGetDebugMode();
// The machine's "PathName" value of the product key; empty when absent.
CString CcGetInstallPath();
// CcGetInstallPath cut after its last separator ("\" or "/", which stays); one "\" appended when it has none;
// empty stays empty. *fullPath (optional) receives the whole path.
CString CcGetInstallFolder(CString* fullPath = nullptr);
// The open-with command for a file: HKCR "Unknown\shell\openas\command" (default value, expanded) with its
// first "%1" replaced by the path (in double quotes when it holds a blank), or the path appended. False (and
// the path itself as the command) when there is no such command. The text is for showing; a program is
// started from CcGetOpenWithArgv, never through a shell.
bool CcGetOpenWithCommand(const char16_t* file, CString* command);
// The same command as program and arguments: the command split into words (double quotes group a word),
// the word that holds the first "%1" with the path in its place, or the path as a last argument.
bool CcGetOpenWithArgv(const char16_t* file, std::vector<std::u16string>* argv);

CV_END_EXPORTS
