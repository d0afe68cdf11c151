#include "CKSRoutedProperty.h"


#include <new>

namespace edm {

CKSRoutedProperty::CKSRoutedProperty(IUnknown* module) : CKSEDMBase(0, module) {
  InitModelClass(IID_IKSRoutedProperty, static_cast<IKSRoutedProperty*>(this));
}

// A value object: its own interface and IUnknown only (no persistence).
void* CKSRoutedProperty::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSRoutedProperty)
    return static_cast<IKSRoutedProperty*>(this);
  return nullptr;
}

HRESULT CKSRoutedProperty::Create(CKSError& creator, IUnknown* module, const OLECHAR* name, LONG kind,
                                  IDispatch* definition, IKSRoutedProperty** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  if (!name) return creator.Raise(E_POINTER);
  if (kind != kToDocuments && kind != kToFolders) return creator.Raise(E_INVALIDARG);
  if (!definition) return creator.Raise(E_POINTER);
  ComPtr<CKSRoutedProperty> made;
  made.Attach(new (std::nothrow) CKSRoutedProperty(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  made->name_.Attach(SysAllocString(name));
  if (!made->name_.Get()) return creator.Raise(E_OUTOFMEMORY);
  made->kind_ = kind;
  made->definition_ = definition;
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSRoutedProperty::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!definition_) return NotMade();
  *name = SysAllocString(name_.Get());
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSRoutedProperty::get_Kind(LONG* kind) {
  if (!kind) return Error().Raise(E_POINTER);
  *kind = 0;
  if (!definition_) return NotMade();
  *kind = kind_;
  return S_OK;
}

HRESULT CKSRoutedProperty::get_PropertyDef(IDispatch** definition) {
  if (!definition) return Error().Raise(E_POINTER);
  *definition = nullptr;
  if (!definition_) return NotMade();
  *definition = definition_.Get();
  (*definition)->AddRef();
  return S_OK;
}

}  // namespace edm
