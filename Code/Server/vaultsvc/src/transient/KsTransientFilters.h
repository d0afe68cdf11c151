// The property filters of a transient search query or folder search query: new transient filters appended to the
// query's in-memory collection, and filters found there by key. The collection holds the filters for the life of
// the query.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSNonPersistBase;

// A new transient filter named name (null or "": "Object_" and its ID, no display name), made in owner's section
// and module, appended to filters and handed out. E_POINTER for a null out pointer, E_UNEXPECTED without a
// collection; raised on owner.
HRESULT KsNewTransientFilter(CKSNonPersistBase& owner, IKSTableViewCollection* filters, BSTR name,
                             IKSPropertyFilter** filter);
// The filter of filters whose ID text, internal name or display name is key exactly (KSOM_E_KEYNOTFOUND when
// none is). E_POINTER for a null out pointer, E_INVALIDARG for a null key, E_UNEXPECTED without a collection or
// for an item that holds no object; raised on owner.
HRESULT KsGetTransientFilter(CKSNonPersistBase& owner, IKSTableViewCollection* filters, BSTR key,
                             IKSPropertyFilter** filter);

}  // namespace edm
