// Accounts of another domain ("DOMAIN\name" with DOMAIN neither this computer nor its account domain) live in
// that domain's directory, which the provider reaches over LDAP. Only the connection is made here: searching a
// reached directory is not part of the provider yet, so a lookup there answers ERROR_NOT_SUPPORTED. On a machine
// in no domain the connection itself fails, and that failure is the lookup's answer.
#pragma once

#include <Base/Types.h>

#include <string>

// Whether name is qualified with another domain; domain receives that domain's name.
bool KsIsOtherDomainName(const std::u16string& name, std::u16string* domain);
// Connects and binds to domain's directory as the calling account, and answers what a lookup of an account there
// gets (the directory's failure as an HRESULT, with an error object naming the domain).
HRESULT KsAskDomainDirectory(const std::u16string& domain);
