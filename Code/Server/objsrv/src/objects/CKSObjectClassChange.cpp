// CKSObject: giving an object another class of its vault's meta store, and filing a deleted child under its
// former parent again. Both change the store only through the section's transaction, so an abort undoes them.
#include "CKSObject.h"
#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace {

constexpr short kAnnouncedLink = 1;

}  // namespace

HRESULT CKSObject::ClassIdOf(IUnknown* cls, const GUID& presentClass, GUID* classId) {
  ComPtr<IUnknown> persistent;
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectOf(Error(), cls, &persistent);
  if (FAILED(hr)) {
    Error().ClearErrorInfo();  // no wrapper: the class's persistent object itself
    persistent = cls;
  }
  if (FAILED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) {
    return Error().Raise(E_INVALIDARG);
  }
  if (FAILED(hr = object->GetID(classId))) return Error().TakeOver(hr, object.Get());
  // Classes are items of one kind: the new class's item must be of the kind of the present class's item.
  ComPtr<IKSItem> present, wanted;
  if (FAILED(hr = OpenItemById(presentClass, present)) || FAILED(hr = OpenItemById(*classId, wanted))) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  GUID presentKind{}, wantedKind{};
  if (FAILED(hr = present->GetClassID(&presentKind, 0, 0))) return Error().TakeOver(hr, present.Get());
  if (FAILED(hr = wanted->GetClassID(&wantedKind, 0, 0))) return Error().TakeOver(hr, wanted.Get());
  return presentKind == wantedKind ? S_OK : Error().Raise(E_INVALIDARG);
}

HRESULT CKSObject::ChangeClass(IUnknown* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (FAILED(hr = CheckWritable())) return hr;
  GUID presentClass{}, classId{};
  if (FAILED(hr = GetClassID(&presentClass, 0, 0))) return hr;
  if (FAILED(hr = ClassIdOf(cls, presentClass, &classId))) return hr;
  if (classId == presentClass) return S_OK;
  hr = engineItem_->SetClassID(classId);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ForgetStateFlags();
  return S_OK;
}

HRESULT CKSObject::CheckFormerChild(REFGUID role, IKSObject* child) {
  LONG isChild = 0;
  HRESULT hr = HasChild(child, role, &isChild);
  if (FAILED(hr)) return hr;
  if (isChild) return Error().Raise(KSOM_E_NOTDELETED);
  GUID childId{};
  if (FAILED(hr = child->GetID(&childId))) return Error().TakeOver(hr, child);
  ComPtr<IEnumKSLINK> links;
  if (FAILED(hr = EnumChildrenEx(role, &links))) return hr;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) return Error().Raise(KSOM_E_WASNOTMYCHILD);
    if (record.childId == childId && record.deleted != 0) return S_OK;
  }
}

// A deleted child keeps its values and its own children; what it lost is its link here. Restoring it links the
// object as it is now under role again, announced to the section's event host as any new child is.
HRESULT CKSObject::RestoreChild(REFGUID role, IKSObject* formerChild) {
  if (!formerChild || role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->RestoreChild(role, formerChild), Forward());
  if (FAILED(hr = CheckWritable())) return hr;
  GUID childId{};
  if (FAILED(hr = formerChild->GetID(&childId))) return Error().TakeOver(hr, formerChild);
  ComPtr<IKSObject> child;  // the object as it is now, whatever moment formerChild shows
  if (FAILED(hr = OpenById(childId, &child)) || FAILED(hr = CheckFormerChild(role, child.Get()))) return hr;
  return AddRelation(nullptr, child.Get(), role, kAnnouncedLink);
}
