// Where an account of a local group is read: the name this computer goes by in member names, and the domain
// controller of another domain. On a computer in no domain (a workgroup), no controller is ever found.
#pragma once

#include <Base/Types.h>

#include <string>

namespace edm {

// The local computer's name: its fully qualified DNS name when "EnableFQDNS" (DWORD) under the product root's
// "Server" key is 1, else its NetBIOS name; empty when it cannot be read. The setting is read on every call.
std::u16string KsGetLocalComputerName();

// The domain controller of domain as seen from server (null: this computer), "\\" and its name, into *name. The
// result is a Win32 error code: NERR_DCNotFound (2453) for the computer's own workgroup and for a domain without a
// reachable controller, ERROR_INVALID_NAME (123) for a malformed domain name, another code of the lookups.
// forceRediscovery asks past any cached answer.
DWORD KsGetDomainControllerName(const char16_t* server, const char16_t* domain, std::u16string* name,
                                bool forceRediscovery);

}  // namespace edm
