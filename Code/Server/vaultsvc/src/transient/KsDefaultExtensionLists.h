// The reset of a document-presentations view to its defaults, shared by the transient view of a search query and
// any other view of the same interface: the default document and presentation extension lists, and exactly the
// vault's part-of reference types as the view's reference types.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <vaultsvc/KsReference.h>

class CKSError;

namespace edm {

// The defaults: models and assemblies, and the drawings that present them.
inline constexpr OLECHAR kKsDefaultDocumentExtensions[] = u".IAM|.IPT|.IPN|.SLDASM|.ASM|.SLDPRT|.PRT";
inline constexpr OLECHAR kKsDefaultPresentationExtensions[] = u".DWG|.IDW|.IPN|.SLDDRW|.DRW";

// Writes each extension filter of view that differs from its default; then removes from the view's collection of
// reference types every item that is not a part-of type of section's vault, and adds each part-of type it does not
// hold yet, in the vault's order (a collection that refuses an addition, KSOM_E_ADDINGNOTALLOWED, is passed by).
// So a view reset twice holds each part-of type once. E_INVALIDARG raised for a null section or view; E_UNEXPECTED
// for an item of the collection that is no object. The first other failure stops the reset and is returned (the
// changes made before it stay: the view is in memory or the caller's section revokes). Module: the caller's.
HRESULT KsApplyDefaultExtensionLists(CKSError& error, IUnknown* module, IUnknown* section,
                                     IKSDocPresentationsView* view);

}  // namespace edm
