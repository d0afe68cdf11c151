// The system's password check through PAM, service "corvana" (its file in /etc/pam.d, installed by scripts/setup,
// takes the system's common-auth and common-account rules).
#pragma once

#include <Base/Types.h>

#include <string>

namespace cvsec {

// ERROR_SUCCESS; ERROR_LOGON_FAILURE for an unknown user or a wrong password; ERROR_ACCOUNT_DISABLED when the
// account rules refuse it (locked, expired, password expired).
DWORD CheckWithPam(const std::string& user, const std::string& password);
// The account rules alone (no password asked): ERROR_SUCCESS, or ERROR_ACCOUNT_DISABLED when they refuse it.
DWORD CheckAccountWithPam(const std::string& user);

}  // namespace cvsec
