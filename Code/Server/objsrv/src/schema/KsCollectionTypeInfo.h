// The dispatch type information of a keyed automation collection whose elements are named members: the
// library's dual interface iid extended by one property per element of the collection (CKSTypeLib).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSCollection;
struct ITypeInfo;
struct ITypeLib;
struct IUnknown;

// The type information of iid over library, or, when library is null, over the registered "ksom" type library;
// where that is not registered on this machine, over the type information compiled into this library (the same
// interfaces), so that collections keep their named members. creator is counted by the type library made.
// *info is counted for the caller; failures are raised on, or taken over into, error.
HRESULT KsCollectionTypeInfo(CKSError& error, IUnknown* creator, REFIID iid, IKSCollection* collection,
                             ITypeLib* library, ITypeInfo** info);
