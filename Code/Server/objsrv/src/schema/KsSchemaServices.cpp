#include "KsSchemaServices.h"

#include "CKSError.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

BSTR KsGuidText(REFGUID id) {
  LPOLESTR text = nullptr;
  if (FAILED(StringFromCLSID(id, &text)) || !text) return nullptr;
  BSTR result = SysAllocString(text);
  CoTaskMemFree(text);
  return result;
}

HRESULT KsGetExtendedSection(CKSError& error, IUnknown* section, IKSExtendedSection** out) {
  *out = nullptr;
  if (!section) return error.Raise(KSOM_E_NOTCONNECTED);
  return error.Ask(section, IID_IKSExtendedSection, out);
}

HRESULT KsGetCompoundItemService(CKSError& error, IUnknown* section, IKSCompoundItemService** out) {
  *out = nullptr;
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = KsGetExtendedSection(error, section, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->get_CompoundItemService(out);
  if (FAILED(hr)) return error.TakeOver(hr, extended.Get());
  return *out ? S_OK : error.Raise(KSOM_E_NOCISERVICE);
}
