// The methods of the document table whose services this server does not have yet (the document's type and status,
// copies and derivations): each answers E_NOTIMPL with error information.
#include "CKSDocument.h"

namespace edm {

HRESULT CKSDocument::get_DocumentType(IDispatch** /*documentType*/) { return Pending(); }
HRESULT CKSDocument::get_Status(BSTR* /*status*/) { return Pending(); }

}  // namespace edm
