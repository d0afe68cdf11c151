// Small routines the persistent object and the section share: an item's last context ("__LAST_CONTEXT"), the
// per-stream context switch ("__USE_STREAMCONTEXT_<stream>") and two names found through the object's class.
// Failures are raised on, or taken over into, the error object given.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>
#include "KsModelIds.h"

class CKSError;
struct IKSItem;
struct IInternalKSObject2;

// Attribute paths the object reads and writes by name.
extern const OLECHAR kKsInternalNamePath[];  // "CommonPropertySet._INTERNALNAME"
extern const OLECHAR kKsDisplayNamePath[];   // "CommonPropertySet._DISPLAYNAME"
extern const OLECHAR kKsIsFolderPath[];      // "KSFSOBJECTPROPERTYSET._ISFOLDER"
extern const OLECHAR kKsLastContextName[];   // "__LAST_CONTEXT"
// The link written beside "__LAST_CONTEXT" when an object changes in a context level below the root.

// read: *id = item's last context (the null ID when none is stored). E_UNEXPECTED for a stored value of another
// type; a malformed text is raised as CLSIDFromString's failure. write: stores *id as braced text (engine mode 1,
// no context levels) and, when levelFlags has 0x01 and *id is not levelIds[0] (the root), adds the context-level
// link to *id under levelIds (an existing link is no failure). levelIds may be null (no path: no link).
HRESULT KsLastContextId(CKSError& error, bool read, IKSItem* item, const GUID* levelIds, LONG levelFlags, GUID* id);
// read: *flag = the stream's context switch (VT_I4 > 0; none: 0). write: stores VT_I4 (*flag != 0).
HRESULT KsStreamContextFlag(CKSError& error, bool read, IKSItem* item, const OLECHAR* stream, LONG* flag);
// The stream item a storage version of the stream replaced, kept beside the context switch so that a version
// ended without keeping it can bring that item back. read: S_OK with *origin (the null ID when the version began
// without a stream), S_FALSE when none is recorded (a version begun before the record was kept). write: stores
// *origin as braced text; origin null clears the record.
HRESULT KsStreamVersionOrigin(CKSError& error, bool read, IKSItem* item, const OLECHAR* stream, GUID* origin);
// The internal name of object's document type (through its class); throughMain first follows the hybrid-part
// link to the main document. S_FALSE (and null) when none is stored; E_POINTER for a null out pointer.
HRESULT KsGetClassInternalName(CKSError& error, IInternalKSObject2* object, bool throughMain, BSTR* name);
// The internal name of object's unique child under the link kind its class names; S_FALSE when none.
HRESULT KsGetClassLinkedName(CKSError& error, IInternalKSObject2* object, BSTR* name);
