// What the work list and the work package share about the contexts they wrap: whether the caller's section works
// in a given context, a section for that context, the repository of a section, and the versionable part of a
// document as a context sees it.
//
// Failures are raised on (or taken over into) the error object given and returned. Threads: the caller's.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

class CKSError;
struct IKSVersionable;

namespace edm {

class CKSEDMBase;

// A new read-only table-view collection of section filled with the objects of query and the columns of columns
// (may be null), in the query's order, as IDispatch. Failures are raised on wrapper.
HRESULT KsTableViewInSection(CKSEDMBase& wrapper, IKSSection* section, IUnknown* query, IUnknown* columns,
                             IDispatch** view);

// *same: whether section's current context and context have the same ID text, ignoring case.
HRESULT KsIsCurrentContext(CKSError& error, IKSSection* section, IKSContext* context, bool* same);
// The section to work in for context: own when it works in context already (*opened false), else a new section of
// the same vault in context with a transaction of its own (*opened true), which the caller commits or abandons.
HRESULT KsSectionForContext(CKSError& error, IKSSection* own, IKSContext* context, IKSSection** section,
                            bool* opened);
// The context object is (a context's persistent object) as section's contexts see it: section's current context,
// its parent (for a user context), or the context of that ID found from there. section null: object's own.
HRESULT KsContextOfObject(CKSError& error, IUnknown* section, IUnknown* object, IKSContext** context);
// The versionable part of document as it is seen in context: the document's own when section works in context,
// else the document opened anew in a section for context. When it cannot be opened there (the object layer's
// KSOM_E_CANNOTGETOBJECT) and explainMissing is set, the failure names why: KSEDM_E_UNDERREVISION with the
// document's name and the holder's full name when another working copy holds it, else KSOM_E_NOTINTHISCONTEXT.
// *holder (counted) keeps the section the part lives in alive (may be the caller's own).
HRESULT KsVersionableInContext(CKSError& error, IKSSection* section, IKSContext* context, IDispatch* document,
                               bool explainMissing, IKSSection** holder, IKSVersionable** versionable);

}  // namespace edm
