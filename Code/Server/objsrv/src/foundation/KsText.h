// Small text routines of the object layer: trimming names and testing membership in a "*"-separated list.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

// text without leading blanks and tabs, trailing blanks and tabs, and then one trailing period. Null for a
// null text or an empty remainder. When nothing was removed the same BSTR is returned (not a copy: compare the
// pointers before freeing); otherwise a new BSTR that the caller frees (null when it cannot be allocated).
BSTR KsTrimBlanks(BSTR text);

// *inList = 1 when list, split at "*" characters, holds a token equal to name ignoring case, else 0. Failures
// are raised on error: E_INVALIDARG for a missing name or list, E_POINTER for a null inList.
HRESULT KsIsNameInList(CKSError& error, const OLECHAR* name, const OLECHAR* list, int* inList);
