// The security area: SIDs, accounts and their names, the computer's names, data protection.
#pragma once

#include <Base/Export.h>
#include <Security/Accounts.h>
#include <Security/DataProtection.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Access.h>
#include <Security/Lsa.h>

CV_BEGIN_EXPORTS

CV_END_EXPORTS
