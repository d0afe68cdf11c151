// Copying the schema lists of one class into another: a new document type's class starts with the lists of the
// document class, a work-area template's with those of the work areas, and the registration completes classes
// from the model's. The lists of a class are its property sets, storages, user-interface extensions and logic
// extensions, copied in that order.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSClass;
struct IKSSection;

namespace edm {

// Both change the vault in section (the section of the target): a failure after something was added marks its
// transaction for rollback, so that no half-copied list is kept.

// Appends every item of source (a collection of the object layer) to target (one that takes additions), in index
// order. The first refused addition ends it: KSOM_E_ADDINGNOTALLOWED with the target's error information. Other
// failures are taken over from the collection that failed. E_INVALIDARG raised for a null argument.
HRESULT KsAppendCollection(CKSError& error, IKSSection* section, IDispatch* target, IDispatch* source);

// Appends the items of each list of source to the same list of target; the first failure ends it and is taken
// over from the class or list that failed (as it is, or, with strict, a refused addition as
// KSOM_E_ADDINGNOTALLOWED). E_INVALIDARG raised for a null argument.
HRESULT KsCopyTypeLists(CKSError& error, IKSSection* section, IKSClass* source, IKSClass* target, bool strict);

// Appends to each list of target the items of source's same list that target lacks (the same object of the vault),
// in source's order; what target has already stays as it is. Failures as KsCopyTypeLists (not strict).
HRESULT KsCompleteTypeLists(CKSError& error, IKSSection* section, IKSClass* source, IKSClass* target);

}  // namespace edm
