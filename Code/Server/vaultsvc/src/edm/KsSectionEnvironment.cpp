#include "edm/KsSectionEnvironment.h"

#include "CKSError.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsEnvironment.h>

namespace edm {

HRESULT KsGetSectionEnvironment(CKSError& error, IKSSection* section, IKSEDMEnvironment** environment) {
  if (!environment) return error.Raise(E_POINTER);
  *environment = nullptr;
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IDispatch> host;
  hr = metaStore->get_Host(&host);
  if (FAILED(hr)) return error.TakeOver(hr, metaStore.Get());
  if (!host) return error.Raise(E_UNEXPECTED);
  return error.Ask(host.Get(), IID_IKSEDMEnvironment, environment);
}

}  // namespace edm
