#include "KsPropertyArrays.h"

#include "CKSError.h"

BSTR* KsPropertyArrays::PathArray() {
  raw_.clear();
  for (BStr& path : paths) raw_.push_back(path.Get());
  return raw_.empty() ? nullptr : raw_.data();
}

HRESULT KsCollectionToObjectArrays(CKSError* error, IUnknown* /*section*/, IUnknown* collection,
                                   unsigned /*wants*/, LONG /*sortColumn*/, KsPropertyArrays& out) {
  out = KsPropertyArrays{};
  const HRESULT hr = collection ? E_NOTIMPL : E_INVALIDARG;
  return error ? error->Raise(hr) : hr;
}
