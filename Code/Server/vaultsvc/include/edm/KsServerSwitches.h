// Server-side switches the model classes share: whether the vault file-system service is used, and the named
// mutex that makes a schema upgrade of a data store exclusive on this computer.
//
// Closing a data store's database inside the running server is the object layer's loader client, compiled into the
// program (CDavDbLoaderClient.h, KsCloseDatabaseInServer): in the vault server it reaches the program's own
// preloader through the program's "GetDbLoader" export and waits for the load thread to end; without a loader it
// sets "DAVShutdown_<name>" and waits for "DAVDatabaseClosed_<name>". Its waits pump the apartment's messages and
// end at the latest five minutes after they began, however steadily messages arrive.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSDataStore;

namespace edm {

// Without a name: the server-wide "UseKSFS" under \Server. With one: off when the server-wide switch is off, else
// the data store's "UseKSFS" under \Installed DataStores\<name>. A missing key or value means on; a key that
// exists but cannot be opened means off.
VARIANT_BOOL KsIsFileSystemServiceEnabled(const OLECHAR* dataStoreName);

// Takes "DAV_UPGRADE_" (vaultSchema) or "OML_UPGRADE_" + the data store name, upper-cased, without waiting. Held
// by another upgrade (another process or thread): busy raised on error with the name as first insert. Then reads
// the data store's version under versionKey: still not expected -> S_OK and *mutex held for the caller's upgrade;
// already expected (another upgrade finished it) -> S_FALSE and nothing held; a failed read is taken over and
// returned, nothing held.
HRESULT KsAcquireUpgradeMutex(CKSError& error, IKSDataStore* store, REFGUID versionKey, LONG expected, bool vaultSchema,
                              const OLECHAR* dataStoreName, HRESULT busy, HANDLE* mutex);
// Releases and closes *mutex and clears it (nothing for null).
void KsReleaseUpgradeMutex(HANDLE* mutex);

}  // namespace edm
