// KsObjectOwnQuery: the object query that holds one persistent object alone, bound to that object's section and
// context path: the start of link steps from the object (a hybrid part starts from its main document).
#pragma once

#include <Base/Types.h>

class CKSError;
struct IKSObjectQuery;
struct IUnknown;

// object: any face of a persistent object of this library. *query gets one reference for the caller.
// E_INVALIDARG for a null object or out pointer or an object of another kind; KSOM_E_OBJECTNOTLOADED for an
// unbound object; E_UNEXPECTED without a section; KSOM_E_CANNOTCREATEQUERY (appended to the engine's message) when
// the engine gives no query. With narrow the query is narrowed to the hybrid-part links (CKSObjectQuery's narrow
// flag). Errors are raised on error.
HRESULT KsObjectOwnQuery(CKSError& error, IUnknown* object, IKSObjectQuery** query, bool narrow = false);
