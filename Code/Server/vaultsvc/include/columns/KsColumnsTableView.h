// Column lists from property names. Listing operations take their result's columns as an array of names
// ("<property set>.<property>"); the object layer takes a column list as a table view whose rows are property
// definitions (filled with the columns of "PropertyDefPropertySet"), row k describing column k. These calls build
// that view from the array, in the array's order.
//
// Failures are raised on the given error object (the object layer's failures taken over). Threads: the section's.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <vector>

class CKSError;

namespace edm {

// Flags of the column calls (other bits are ignored).
constexpr LONG kKsColumnsSkipUnknown = 2;    // a name that cannot be resolved is left out, its error cleared
constexpr LONG kKsColumnsAreReferences = 4;  // the names are reference texts (ID texts) of property definitions

// Resolves the names of columns (a VARIANT holding, also by reference, a one-dimensional array of at least one
// element, of BSTR or of VARIANTs holding BSTR) into the property definitions they name: *definitions a query of
// them, *ids their IDs in the array's order (a name given twice counts once, at its first place), *count the number
// of IDs. E_POINTER for a null out pointer; E_INVALIDARG for anything else than such an array or, unless the names
// are references, a name without a period; the meta store's failure for an unknown set or property unless skipped.
// Nothing is handed out on failure.
HRESULT KsResolveColumnNames(CKSError& error, IUnknown* section, const VARIANT* columns, LONG flags,
                             IKSObjectQuery** definitions, LONG* count, std::vector<GUID>* ids);
// The table view of the definitions that columns names, rows in the array's order. E_POINTER for a null out
// pointer; the failures of KsResolveColumnNames. A list that resolves to no definition at all (every name skipped)
// gives an empty view.
HRESULT KsCreateColumnsTableView(CKSError& error, IUnknown* section, const VARIANT* columns, LONG flags,
                                 IKSTableView** view);

}  // namespace edm
