// The vault server's default share: the server's share path setting names it as "\\<computer>\<share>", the
// computer by its display name.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

// "\\" + the computer's display name + "\" + share.
CString KsMakeSharePath(const char16_t* computer, const CString& share);
// The share the server's share path names on computer; empty when it names none there (or cannot be read).
CString KsDefaultShareName(const char16_t* computer);
// Makes the first remembered share the default one; leaves the setting alone when there is none.
HRESULT KsResetDefaultShare(const char16_t* computer);
