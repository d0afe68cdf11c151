// The repository's transient searches: the search model's in-memory queries, made for the repository's section and
// module and handed out under the interface a client asks a stored query for.
#include "repository/CKSDocumentRepository.h"

#include "transient/KsTransientMakers.h"

#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsWorkflow.h>

namespace {

template <class Create>
HRESULT MakeTransient(CKSError& error, Create create, REFIID iid, IDispatch** query) {
  if (!query) return error.Raise(E_POINTER);
  *query = nullptr;
  ComPtr<IUnknown> made;
  HRESULT hr = create(made.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.Ask(made.Get(), iid, query);
}

}  // namespace

HRESULT CKSDocumentRepository::NewSearchQuery(IDispatch** query) {
  return MakeTransient(
      Error(),
      [this](IUnknown** out) {
        return edm::KsCreateTransientSearchQuery(Error(), GetSection(), Module(), out);
      },
      IID_IKSSearchQuery, query);
}

HRESULT CKSDocumentRepository::NewFolderSearchQuery(IDispatch** query) {
  return MakeTransient(
      Error(),
      [this](IUnknown** out) {
        return edm::KsCreateTransientFolderSearchQuery(Error(), GetSection(), Module(), out);
      },
      IID_IKSFolderSearchQuery, query);
}
