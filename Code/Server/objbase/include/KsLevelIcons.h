// Icons of the folders that a field-path level makes: copying a level's icon to one object, and applying an
// icon to every folder filed under a level.
//
// Failures are reported through the given error object: its own are raised, a called object's failure is taken
// over and returned. Used on the caller's apartment thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IUnknown;

// Writes level's (IKSComplexLookupListLevel) icon index as VT_I4 into "KSFSOBJECTPROPERTYSET._ICONINDEX" of
// object's (a persistent object's) own engine item.
HRESULT KsSetObjectIconIndex(CKSError& error, IUnknown* object, IUnknown* level);

// Writes icon (-1: the level's own "KSCOMPLEXLOOKUPLISTLEVELPROPERTYSET._ICONINDEX", VT_I4 or VT_NULL) into
// "KSFSOBJECTPROPERTYSET._ICONINDEX" of every "KSFolder" linked to level (a persistent object) over the link kind
// of the level's property definition. E_UNEXPECTED raised for attributes of another type; the first failure
// stops the walk.
HRESULT KsApplyLevelIconIndex(CKSError& error, IUnknown* section, IUnknown* level, LONG icon);
