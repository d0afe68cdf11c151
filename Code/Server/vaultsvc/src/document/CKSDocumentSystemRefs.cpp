// The references a copy, a derivation or a replacement makes between two documents, of the vault's system reference
// types ("DerivedTo", "DerivedFrom", "ReplacedBy", "ReplacementFor", "MasterProjectCopy", by their kind).
//
// The source makes the reference as any reference is made (NewDocRef), so that a system reference passes the same
// rules as one a client makes; the type is found, or made when the vault lacks it, by its kind's name.
#include "document/CKSDocument.h"

#include "reference/KsReferenceMakers.h"
#include "reference/KsReferenceNames.h"

#include <Com/VariantValue.h>

namespace edm {

namespace {

bool SystemTypeOfKind(LONG kind, KsSystemDocRefType* which) {
  switch (kind) {
    case kDocRefKindDerivedTo: *which = KsSystemDocRefType::kDerivedTo; return true;
    case kDocRefKindDerivedFrom: *which = KsSystemDocRefType::kDerivedFrom; return true;
    case kDocRefKindReplacedBy: *which = KsSystemDocRefType::kReplacedBy; return true;
    case kDocRefKindReplacementFor: *which = KsSystemDocRefType::kReplacementFor; return true;
    case kDocRefKindMasterProjectCopy: *which = KsSystemDocRefType::kMasterProjectCopy; return true;
    default: return false;
  }
}

}  // namespace

HRESULT CKSDocument::LinkSystemReference(LONG kind, IKSDocument* from, IKSDocument* to) {
  KsSystemDocRefType which{};
  if (!from || !to || !SystemTypeOfKind(kind, &which)) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSDocRefType> type;
  HRESULT hr = KsGetSystemDocRefType(*this, which, &type);
  if (FAILED(hr)) return hr;
  VariantValue destination;
  destination.Ptr()->vt = VT_DISPATCH;
  destination.Ptr()->pdispVal = to;
  to->AddRef();
  ComPtr<IDispatch> reference;
  hr = from->NewDocRef(destination.Get(), type.Get(), &reference);
  return FAILED(hr) ? Error().TakeOver(hr, from) : S_OK;
}

}  // namespace edm
