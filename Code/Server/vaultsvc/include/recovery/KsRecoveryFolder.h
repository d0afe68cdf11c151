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
// The Linux path of directory (the platform's path form; relative: inside folder), which need not exist yet, when
// it is folder or lies below it (symbolic links of its existing part followed). E_INVALIDARG for an empty
// directory; E_ACCESSDENIED without a folder or outside it; the Win32 error as HRESULT for a folder that cannot be
// found.
HRESULT KsPlaceDirectoryInFolder(std::u16string_view folder, const OLECHAR* directory, std::string* path);

}  // namespace edm
