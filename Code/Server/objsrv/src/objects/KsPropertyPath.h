// The object layer's property paths by string id: its names and set names from its own string table (the decoding
// and path texts are shared with the vault server, KsPropertyNames.h).
#pragma once

#include "KsPropertyNames.h"

// The path of property nameId inside property set setId (0: no set), both string ids. elementType and local
// may be null (not asked). E_UNEXPECTED raised for an id without text or an undecodable name; E_POINTER for a
// null path.
HRESULT KsGetPropertyPathInSetEx(CKSError& error, UINT setId, UINT nameId, BSTR* path, LONG* elementType,
                                 BOOL* local);
HRESULT KsGetPropertyPathInSet(CKSError& error, UINT setId, UINT nameId, BSTR* path);
HRESULT KsGetPropertyPath(CKSError& error, UINT nameId, BSTR* path);
