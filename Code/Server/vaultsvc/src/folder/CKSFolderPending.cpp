// The methods of the folder table whose services this server does not have yet
// (project listings and scopes): each answers E_NOTIMPL with error information.
#include "CKSFolder.h"

namespace edm {

HRESULT CKSFolder::GetMasterProjectScope(BSTR *) { return Pending(); }
HRESULT CKSFolder::get_ProjectElements(VARIANT_BOOL, VARIANT_BOOL, VARIANT,
                                       LONG, LONG, IDispatch **) {
  return Pending();
}
HRESULT CKSFolder::DeleteProjectCopyDocumentWithID(BSTR) { return Pending(); }

} // namespace edm
