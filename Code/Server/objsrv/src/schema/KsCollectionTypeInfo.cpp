#include "KsCollectionTypeInfo.h"

#include "CKSError.h"
#include "CKSTypeLib.h"

#include <Com/ComPtr.h>
#include <Com/TypeInfo.h>
#include <objsrv/ksom.h>

namespace {

HRESULT Synthesise(CKSError& error, IUnknown* creator, REFIID iid, IKSCollection* collection, ITypeLib* library,
                   ComPtr<ITypeLib>& out) {
  if (library) return CKSTypeLib::CreateInstanceOver(error, creator, iid, collection, library, &out);
  HRESULT hr = CKSTypeLib::CreateInstance(error, creator, iid, collection, &out);
  if (SUCCEEDED(hr)) return hr;
  ComPtr<ITypeLib> compiled;
  if (FAILED(CvCreateTypeLibFromTable(CvTypeLib_ksom(), &compiled))) return hr;
  error.ClearErrorInfo();  // the registered library is missing, the compiled one stands in
  return CKSTypeLib::CreateInstanceOver(error, creator, iid, collection, compiled.Get(), &out);
}

}  // namespace

HRESULT KsCollectionTypeInfo(CKSError& error, IUnknown* creator, REFIID iid, IKSCollection* collection,
                             ITypeLib* library, ITypeInfo** info) {
  *info = nullptr;
  ComPtr<ITypeLib> synthesised;
  HRESULT hr = Synthesise(error, creator, iid, collection, library, synthesised);
  if (FAILED(hr)) return hr;
  hr = synthesised->GetTypeInfoOfGuid(iid, info);
  return FAILED(hr) ? error.TakeOver(hr, synthesised.Get()) : hr;
}
