// KsVaultUpgrade: the upgrade room's entry for the repository, which brings the schema of a vault's data store up
// to the version this server works with (the upgrade object of the room does the work, on a data store of its own).
// Threads: the repository's apartment.
#pragma once

#include <Com/AutomationTypes.h>

struct IKSProgress;
struct IKSServer;

namespace edm {

class CKSEDMBase;

// Upgrades the data store dataStoreName to the vault schema version target. owner: the repository; failures are
// raised on its error object and steps work in its name. progress may be null. S_OK also when nothing had to be
// done.
HRESULT KsUpgradeVault(CKSEDMBase& owner, IKSServer* server, IKSProgress* progress, LONG target, BSTR dataStoreName);

}  // namespace edm
