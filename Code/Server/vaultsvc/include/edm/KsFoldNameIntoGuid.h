// A user's own link class, derived from a base link class and the user's name: the per-user collections and
// queries of the environment, selections and stored searches live under it, so it is what keeps one user's objects
// from another's. Its last six bytes are therefore a cryptographic digest of the base ID and the upper-cased name,
// not a short fold of the name's bytes (which gave many names the same class): finding a name whose class is a
// given user's takes about 2^48 tries of SHA-256. Its first ten bytes are the base's, so that a user's class is
// still known by its kind.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// *id (the base link class on entry) becomes the user's link class for name: bytes 0 to 9 stay, bytes 10 to 15
// become the first six bytes of SHA-256 over the base ID's 16 bytes (in memory order) followed by the Unicode
// upper-cased name's UTF-16 units, low byte first. E_INVALIDARG raised for a null name or ID, E_FAIL when the
// digest cannot be computed.
HRESULT KsFoldNameIntoGuid(CKSError& error, const OLECHAR* name, GUID* id);

}  // namespace edm
