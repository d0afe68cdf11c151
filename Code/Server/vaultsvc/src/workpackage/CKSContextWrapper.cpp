#include "CKSContextWrapper.h"

#include "edm/KsPersistentObjects.h"
#include "KsWorkContexts.h"

#include <Com/OleAuto.h>

namespace edm {

CKSContextWrapper::CKSContextWrapper(LONG propertySetId, IUnknown* module, REFCLSID classId, HRESULT notBound)
    : CKSEDMBase(propertySetId, module), classId_(classId), notBound_(notBound) {}

HRESULT CKSContextWrapper::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(classId_, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSContextWrapper::InitializeContext(IKSContext* context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  HRESULT hr = KsGetPersistentObjectOf(Error(), context, &object);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = InitPersist(nullptr, object.Get()))) return hr;
  context_ = context;
  return S_OK;
}

HRESULT CKSContextWrapper::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  // The object's wrapper may be this class itself (the schema's class names it), so the context is found through
  // the section's contexts rather than through the object's wrapper.
  ComPtr<IKSContext> context;
  HRESULT hr = KsContextOfObject(Error(), section, object, &context);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = InitPersist(section, object))) return hr;
  context_ = context;
  return S_OK;
}

HRESULT CKSContextWrapper::get_KSContext(IKSContext** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  if (!context_) return NotBound();
  *context = ComPtr<IKSContext>(context_).Detach();
  return S_OK;
}

}  // namespace edm
