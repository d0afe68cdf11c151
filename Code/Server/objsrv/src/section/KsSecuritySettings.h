// The machine settings and fixed identities the security part rests on: the storage mode of descriptors
// ("UseACL"), the manager accounts of the server and of security, and the LocalSystem and Everyone SIDs.
//
// Settings are read on first use and kept for the process, also when their key cannot be opened (they read as 0
// then). KsForgetSecuritySettings drops what was kept.
#pragma once

#include <Base/Types.h>
#include <Security/Sid.h>

// LocalSystem (S-1-5-18) and Everyone (S-1-1-0), made once per process (never freed).
PSID KsLocalSystemSid();
PSID KsEveryoneSid();
