#include "versionable/KsSectionWorkArea.h"

#include "CKSError.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsedmRepository.h>

namespace edm {

HRESULT KsFindSectionWorkArea(CKSError& error, IKSSection* section, KsSectionWorkArea* area) {
  if (!area) return error.Raise(E_POINTER);
  *area = KsSectionWorkArea{};
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSContext> current;
  HRESULT hr = section->get_Context(&current);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  VARIANT_BOOL user = VARIANT_FALSE;
  hr = current->get_IsUserMode(&user);
  if (FAILED(hr)) return error.TakeOver(hr, current.Get());
  area->userContext = user != VARIANT_FALSE;
  area->current = current;
  if (area->userContext) {
    hr = current->get_ParentContext(&area->context);
    if (FAILED(hr)) return error.TakeOver(hr, current.Get());
  } else {
    area->context = current;
  }
  ComPtr<IDispatch> host;
  hr = area->context->get_ContextHost(&host);
  if (hr == KSOM_E_NOCONTEXTHOSTDEFINED) {
    // A context nobody hosts is the vault's own layer.
    error.ClearErrorInfo();
    area->mainArea = true;
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, area->context.Get());
  area->host = host;
  if (!host) {
    area->mainArea = true;
    return S_OK;
  }
  ComPtr<IUnknown> repository;
  area->mainArea = SUCCEEDED(host->QueryInterface(IID_IKSDocumentRepository, reinterpret_cast<void**>(&repository)));
  return S_OK;
}

}  // namespace edm
