// Names of schema objects. A schema name is made of letters, digits, "!", ".", "?" and "_", and may hold tokens
// that stand for IDs: an asterisk and a percent sign (or a percent sign and an asterisk) around exactly 5
// alphanumerics (the word "class") or exactly 33 (an "X" and 32 hexadecimal digits). Internal names of COM
// references are made from ProgIDs by replacing the characters a name may not hold.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

// S_OK for a valid schema name; E_INVALIDARG for null; KSOM_E_INVALIDNAME otherwise (nothing raised). A token
// still open at the end of the text is accepted.
HRESULT KsCheckSchemaName(const OLECHAR* text);

// The internal name made from text: at most 255 characters, each blank, "!", "#", "$", "&", "-", "." and "@"
// replaced by "_", in a new BSTR (*out, the caller's). E_INVALIDARG for null arguments, E_FAIL for an empty
// result, E_OUTOFMEMORY (nothing raised).
HRESULT KsMakeInternalName(const OLECHAR* text, BSTR* out);
