// The user database's listing of accounts with the names under which they are shown: what the repository's lists
// of the vault's users and the document workflow's to-do person choices are built on.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSDocumentRepository31;

namespace edm {

// The accounts of list (a one-dimensional array of BSTRs, or of VARIANTs holding BSTRs), or every account the user
// database answers with when no list is given (VT_EMPTY, or VT_ERROR DISP_E_PARAMNOTFOUND) or bit 0 of options is
// set, as a VT_ARRAY | VT_VARIANT of bounds {2, count}: the account at (0, i), its shown name at (1, i). options
// go to the user database unchanged. An account the user database does not answer for is shown as namer's
// GetFullUserName shows it. Nothing to report (no account, or no user row in the answer): E_INVALIDARG; an
// empty answer with bit 0 set: S_OK and VT_EMPTY; an answer of another form: E_UNEXPECTED. Failures are raised
// on error.
HRESULT KsListUserDatabaseUsers(CKSError& error, IKSDocumentRepository31* namer, const VARIANT& list, LONG options,
                                VARIANT* users);

}  // namespace edm
