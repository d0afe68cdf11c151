#include "KsTransientFilters.h"

#include "CKSNonPersistBase.h"
#include "CNonPersistPropFilter.h"

#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

namespace edm {

HRESULT KsNewTransientFilter(CKSNonPersistBase& owner, IKSTableViewCollection* filters, BSTR name,
                             IKSPropertyFilter** filter) {
  CKSError& error = owner.Error();
  if (!filter) return error.Raise(E_POINTER);
  *filter = nullptr;
  if (!filters) return error.Raise(E_UNEXPECTED);
  ComPtr<IUnknown> made;
  HRESULT hr = CNonPersistPropFilter::CreateInstanceDirect(error, owner.Section(), owner.Module(), name, &made);
  if (FAILED(hr)) return hr;
  VariantValue item;
  item.Ptr()->vt = VT_UNKNOWN;
  item.Ptr()->punkVal = made.Get();
  made->AddRef();
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  hr = filters->Add(item.Get(), missing.Get(), missing.Get(), missing.Get());
  if (FAILED(hr)) return error.TakeOver(hr, filters);
  return error.Ask(made.Get(), IID_IKSPropertyFilter, filter);
}

HRESULT KsGetTransientFilter(CKSNonPersistBase& owner, IKSTableViewCollection* filters, BSTR key,
                             IKSPropertyFilter** filter) {
  CKSError& error = owner.Error();
  if (!filter) return error.Raise(E_POINTER);
  *filter = nullptr;
  if (!key) return error.Raise(E_INVALIDARG);
  if (!filters) return error.Raise(E_UNEXPECTED);
  VariantValue item;
  HRESULT hr = filters->Item(VariantValue(static_cast<const OLECHAR*>(key)).Get(), item.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, filters);
  IUnknown* object = item.Type() == VT_DISPATCH ? item.Get().pdispVal
                     : item.Type() == VT_UNKNOWN ? item.Get().punkVal
                                                 : nullptr;
  if (!object) return error.Raise(E_UNEXPECTED);
  return error.Ask(object, IID_IKSPropertyFilter, filter);
}

}  // namespace edm
