// The folder a data store's configuration sets aside for recovery work ("RecoveryLogFolder" under the data store's
// key of the installed data stores): recovery logs are written and recovered stream files are gathered only inside
// it, because the client names these places and the server must not write anywhere else on its behalf.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

namespace edm {

// The folder configured for dataStore; empty when none is.
std::u16string KsRecoveryFolderOf(const OLECHAR* dataStore);
// Why a place for recovery work is refused when dataStore has no such folder: the text names the missing setting.
std::u16string KsNoRecoveryFolderText(const OLECHAR* dataStore);
// Why place (as the client named it) is refused when it lies outside folder, dataStore's folder for recovery work:
// the text names the folder and its setting.
std::u16string KsOutsideRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view folder,
                                           std::u16string_view place);
// Why place is refused as written with the caller's own identity: the folder (or one on the way to place) is closed
// to account, whose own recovery logs go into own (empty: none).
std::u16string KsClosedRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view folder,
                                          std::u16string_view account, std::u16string_view own,
                                          std::u16string_view place);

// The folder of account's own recovery logs below folder ("<folder>/<account>", the account's name without its
// domain); empty when the name cannot be one component of a path.
std::u16string KsAccountRecoveryFolder(std::u16string_view folder, std::u16string_view account);
// Why place, taken in account's own folder own, is refused: it lies outside it.
std::u16string KsOutsideAccountRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view own,
                                                  std::u16string_view account, std::u16string_view place);
// Why account's own folder own cannot take a log: what is there is no folder of the server's own.
std::u16string KsUnusableAccountRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view own,
                                                   std::u16string_view account);
// Makes own (mode 0700) with the server's own identity, or checks the one there: a folder, not a link, the server's
// own and writable by nobody else, so that nobody else can plant a link in it. S_OK, E_ACCESSDENIED for a place that
// is no such folder, or the system error.
HRESULT KsMakeAccountRecoveryFolder(const std::u16string& own);

// The Linux path of directory (the platform's path form; relative: inside folder), which need not exist yet, when
// it is folder or lies below it (symbolic links of its existing part followed). E_INVALIDARG for an empty
// directory; E_ACCESSDENIED without a folder or outside it; the Win32 error as HRESULT for a folder that cannot be
// found.
HRESULT KsPlaceDirectoryInFolder(std::u16string_view folder, const OLECHAR* directory, std::string* path);

}  // namespace edm
