// The rule that names of schema objects (classes, property sets, property definitions) follow.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

// S_OK when every character of text is alphanumeric or one of "!.?_", except inside a token: a token opens with
// '*' and closes with '%' (or opens with '%' and closes with '*'); inside it only alphanumerics count and it must
// close after exactly 5 or 33 of them. A token still open at the end is accepted. Blanks are not valid.
// E_INVALIDARG (raised) for null; KSOM_E_INVALIDNAME (raised, with the text) otherwise.
HRESULT KsCheckSchemaName(CKSError& error, const OLECHAR* text);

// The internal name made of text (a ProgID): at most 255 characters, each blank, '!', '#', '$', '&', '-', '.'
// and '@' replaced by '_'. E_INVALIDARG (raised) for null arguments, E_FAIL (raised) for an empty result.
HRESULT KsMakeInternalName(CKSError& error, const OLECHAR* text, BSTR* out);
