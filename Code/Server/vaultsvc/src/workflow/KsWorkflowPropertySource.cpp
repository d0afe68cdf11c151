#include "KsWorkflowPropertySource.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsEnvironment.h>

namespace edm {

HRESULT KsGetWorkflowPropertyDefs(CKSEDMBase& wrapper, HRESULT notBound, KsWorkflowSubject subject,
                                  IDispatch** definitions) {
  if (!definitions) return wrapper.Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!wrapper.GetSection() || !wrapper.PersistentObject()) return wrapper.Error().Raise(notBound);
  ComPtr<IKSSection> section;
  HRESULT hr = wrapper.Error().Ask(wrapper.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSEDMEnvironment> environment;
  if (SUCCEEDED(hr)) hr = KsGetSectionEnvironment(wrapper.Error(), section.Get(), &environment);
  if (FAILED(hr)) return hr;
  hr = subject == KsWorkflowSubject::kDocuments ? environment->get_DocumentTypePropertyDefsTableView(definitions)
                                                : environment->get_FolderTypePropertyDefsTableView(definitions);
  return wrapper.Error().TakeOverFailure(hr, environment.Get());
}

}  // namespace edm
