#include "CKSPropertyEventSink.h"

#include <new>

CKSPropertyEventSink::CKSPropertyEventSink(const KsErrorTable* errorTable, IKSPropertyEvents* target)
    : target_(target) {
  Error().SetErrorTable(errorTable);
  Error().SetInterfaceId(IID_IKSPropertyEvents);
  InitTypeInfo(IID_IKSPropertyEvents, static_cast<IKSPropertyEvents*>(this));
}

HRESULT CKSPropertyEventSink::CreateInstance(CKSError& error, IKSPropertyEvents* target,
                                             IKSPropertyEvents** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  CKSPropertyEventSink* sink = new (std::nothrow) CKSPropertyEventSink(error.ErrorTable(), target);
  if (!sink) return error.Raise(E_OUTOFMEMORY);
  *out = static_cast<IKSPropertyEvents*>(sink);  // the creation reference goes to the caller
  return S_OK;
}

void* CKSPropertyEventSink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSPropertyEvents) return static_cast<IKSPropertyEvents*>(this);
  return nullptr;
}

HRESULT CKSPropertyEventSink::PropertyWritten(IDispatch* property, VARIANT* oldValue) {
  if (!target_) return Error().Raise(E_UNEXPECTED);
  return target_->PropertyWritten(property, oldValue);
}

HRESULT CKSPropertyEventSink::CanReadProperty(IDispatch* property, VARIANT_BOOL* allowed) {
  if (!target_) return Error().Raise(E_UNEXPECTED);
  return target_->CanReadProperty(property, allowed);
}

HRESULT CKSPropertyEventSink::PropertyChanged(BSTR ownerId, IDispatch* property) {
  if (!target_) return Error().Raise(E_UNEXPECTED);
  return target_->PropertyChanged(ownerId, property);
}
