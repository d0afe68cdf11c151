#include "KsWorkflowObjects.h"

#include "CKSEDMBase.h"

#include <objsrv/KsomErrors.h>

namespace edm {

HRESULT KsOpenOwnedObject(CKSEDMBase& owner, const OLECHAR* idText, REFGUID linkClass, REFIID iid, void** out) {
  if (!out) return owner.Error().Raise(E_POINTER);
  *out = nullptr;
  if (!idText) return owner.Error().Raise(E_INVALIDARG);
  IKSInternalSection* section = owner.GetSection();
  IInternalKSObject2* parent = owner.PersistentObject();
  if (!section || !parent) return owner.Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = section->IdFromString(idText, &id);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = section->OpenObject(id, &object);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, section);
  LONG isChild = 0;
  hr = parent->HasChild(object.Get(), linkClass, &isChild);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, parent);
  if (!isChild) return owner.Error().Raise(KSOM_E_OBJECTNOTFOUND);
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, object.Get());
  return owner.Error().Ask(wrapper.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

}  // namespace edm
