// A name folded into the last six bytes of a 128-bit ID: a link class of one user's own derived from a base link
// class and the user's name. The fold is a short exclusive-or of the upper-cased name's bytes, so different names
// can give the same ID; whoever keys a user's objects by it must not rely on it to keep users apart.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// Upper-cases name (Unicode rules), zeroes bytes 10 to 15 of *id (bytes 0 to 9 stay) and folds the name's UTF-16
// units, low byte first, into them: byte b goes to index 10, 11, .. 15, 10, .. as id[index] ^= (b << s) & 0xFF,
// s starting at 0 and growing by one (modulo 8) each time the index wraps. E_INVALIDARG raised for a null name or
// ID.
HRESULT KsFoldNameIntoGuid(CKSError& error, const OLECHAR* name, GUID* id);

}  // namespace edm
