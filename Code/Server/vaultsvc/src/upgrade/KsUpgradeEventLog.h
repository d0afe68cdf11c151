// The event-log entries of a schema upgrade: its start and its end, under the vault server's event source.
#pragma once

#include <Base/Types.h>

namespace edm {

// "Vault '<data store>' upgrade started" (event 7, success).
void KsReportUpgradeStarted(const OLECHAR* dataStoreName);
// "Vault '<data store>' upgrade ended" (event 7, success); after a failure (event 0xC0000100, error) the failure's
// description follows after "; ". Texts are cut to 511 characters.
void KsReportUpgradeEnded(const OLECHAR* dataStoreName, bool failed, const OLECHAR* description);

}  // namespace edm
