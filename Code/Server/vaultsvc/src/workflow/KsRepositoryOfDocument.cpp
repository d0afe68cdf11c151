#include "workflow/KsRepositoryOfDocument.h"

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsedmRepository.h>

namespace edm {

HRESULT KsRepositoryOfDocument(CKSError& error, IUnknown* document, IKSDocumentRepository31** repository) {
  *repository = nullptr;
  ComPtr<IKSFSObject> fileObject;
  HRESULT hr = error.Ask(document, IID_IKSFSObject, fileObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> made;
  if (FAILED(hr = fileObject->get_Repository(&made))) return error.TakeOver(hr, fileObject.Get());
  if (!made) return error.Raise(E_UNEXPECTED);
  return error.Ask(made.Get(), IID_IKSDocumentRepository31, repository);
}

}  // namespace edm
