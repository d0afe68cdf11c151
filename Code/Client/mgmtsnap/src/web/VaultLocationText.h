// The text a user is shown for a vault location text ("M-SRV1,D-Projects,S-Plans,P-Archive"): the vault, where it
// is and which area, and the moment when one is named. Reading and writing the location text itself is the tools
// library's (KsParseVaultLocation, KsFormatVaultLocation).
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <optional>

// computer: the computer when the text names none; vaultName, areaName: display names that replace the vault's and
// the area's names (null: none). Nothing when the text names neither a data store nor a vault.
std::optional<CString> KsDescribeVaultLocation(const char16_t* text, const char16_t* computer,
                                               const char16_t* vaultName, const char16_t* areaName);
