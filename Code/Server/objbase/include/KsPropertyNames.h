// Property names and engine path texts of the wrappers, shared by the object layer and the vault server (each
// looks its names up by string id in its own table).
//
// Built-in property names are string-table texts "_PET" n "_LOCAL_" NAME or "_PET" n "_REMOTE_" NAME (n = 0..5,
// the property's element type); the property itself is "_" NAME. Any other text is used unchanged: a plain
// name or a path expression beginning with "*", "%" or "&".
//
// Failures are raised on the given error object with "???" inserts; out BSTRs belong to the caller.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

// The text of a string id in a module's own table (owned by the table, never freed by the caller), or null.
using KsTextOfId = BSTR (*)(UINT id);

// Decodes text (not null). S_OK with *name pointing into text, *elementType and *local set; E_UNEXPECTED (not
// raised) for a "_PETn_" name that is neither local nor remote, and, when wantElementType, for an undecoded
// text that is not a path expression. A name beginning with "*class%." counts as local.
HRESULT KsDecodePropertyName(const OLECHAR* text, bool wantElementType, const OLECHAR** name, LONG* elementType,
                             BOOL* local);

// setName (or null) + "." + name, or name alone when there is no set or name is a path expression or begins
// with "__". E_OUTOFMEMORY raised.
HRESULT KsBuildPropertyPath(CKSError& error, const OLECHAR* setName, const OLECHAR* name, BSTR* path);

// The path of the property named by text (a string-table text, decoded) inside the set named setName (null: no
// set). elementType and local may be null (not asked). E_UNEXPECTED raised for a null or undecodable text;
// E_POINTER for a null path.
HRESULT KsPropertyPathOfText(CKSError& error, const OLECHAR* setName, const OLECHAR* text, BSTR* path,
                             LONG* elementType, BOOL* local);

// a + "." + b in a new BSTR. E_OUTOFMEMORY raised.
HRESULT KsJoinDotted(CKSError& error, const OLECHAR* a, const OLECHAR* b, BSTR* out);

// KsPropertyPathOfText for string ids of the module's table texts: the name nameId inside the set setId (0: no
// set). E_UNEXPECTED raised for an id without text; E_POINTER for a null path.
HRESULT KsPropertyPathOfIds(CKSError& error, KsTextOfId texts, UINT setId, UINT nameId, BSTR* path,
                            LONG* elementType, BOOL* local);
