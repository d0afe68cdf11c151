// The references a copy, a derivation or a replacement makes between two documents, of the vault's system reference
// types ("DerivedTo", "DerivedFrom", "ReplacedBy", "ReplacementFor", "MasterProjectCopy", by their kind).
#include "CKSDocument.h"

namespace edm {

// The system reference types and the references of documents are not in this server yet: the caller's change is
// refused here, and the caller marks its transaction for rollback.
HRESULT CKSDocument::LinkSystemReference(LONG /*kind*/, IKSDocument* from, IKSDocument* to) {
  if (!from || !to) return Error().Raise(E_INVALIDARG);
  return Pending();
}

}  // namespace edm
