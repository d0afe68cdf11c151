// The methods of the document table whose services this server does not have yet (the document's type and status,
// copies and derivations, hybrid parts): each answers E_NOTIMPL with error information.
#include "CKSDocument.h"

namespace edm {

HRESULT CKSDocument::get_DocumentType(IDispatch** /*documentType*/) { return Pending(); }
HRESULT CKSDocument::get_Status(BSTR* /*status*/) { return Pending(); }
HRESULT CKSDocument::CreateHybridPart(BSTR /*name*/, IKSDocument** /*part*/) { return Pending(); }
HRESULT CKSDocument::AttachPart(BSTR /*documentId*/, IKSDocument** /*part*/) { return Pending(); }
HRESULT CKSDocument::DetachPart(BSTR /*partId*/, IDispatch* /*newType*/, IKSDocument** /*document*/) {
  return Pending();
}
HRESULT CKSDocument::ConvertToHybrid(IDispatch* /*documentTemplate*/, IKSDocument** /*part*/) { return Pending(); }

}  // namespace edm
