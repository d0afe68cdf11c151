// Where a data store restored from a backup goes on this server. A backup's DataStore.ini names the folders of
// the computer and state root it was made on, which may belong to a working data store there (or to another
// server sharing the disk): a restore that registers the data store anew writes only under the server it is asked
// of, in <DefaultDataPath>/<name> when "DefaultDataPath" of "Installed DataStores" is set, else in
// <state root>/datastores/<name>, where the server's own data stores go. The new place means new values: the
// database file and the data folders below "<place>/data", the stream root "<place>/streams", the backup location
// back to its default (below the data folder), the full-text index folder back to "*", and the folder for recovery
// work "<place>/recovery" (KsRecoveryLogFolder.h), whatever folder the backup's server had named.
#pragma once

#include "CKSError.h"
#include "KsDataStoreIni.h"

// Rewrites content's folders for this server; *recoveryFolder: the new folder for recovery work, which the caller
// makes once the data is in place. A new place whose
// database file exists already is refused with HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), so that a restore never
// takes another data store's files; a name that cannot be a folder with E_INVALIDARG.
HRESULT KsPlaceRestoredDataStore(CKSError& error, KsDataStoreIniContent* content, std::u16string* recoveryFolder);
