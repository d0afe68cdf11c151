// A configurable folder changing its folder type, or dropping it to become a plain folder. Either is one change of
// the section's transaction: the object's class, the link to the type and the icon index go together, and a
// failure once the class changed revokes the transaction.
#include "CKSConfigurableFolder.h"

#include "folder/CKSFolder.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <vaultsvc/KsedmRepository.h>

namespace edm {

namespace {

constexpr UINT kIdsFolderClass = 1601;  // "KSFolder"
constexpr char16_t kLocalWorkspace[] = u"LWS";
constexpr char16_t kFolderIconIndex[] = u"KSFSObjectPropertySet._ICONINDEX";
constexpr char16_t kFieldPathRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
constexpr LONG kLongElement = 2;

}  // namespace

HRESULT CKSConfigurableFolder::ChangeClassOf(CKSEDMBase& caller, IKSObject* folder, IUnknown* cls) {
  ComPtr<IKSObject2> object;
  HRESULT hr = caller.Error().Ask(folder, IID_IKSObject2, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return caller.Error().TakeOverFailure(object->ChangeClass(cls), object.Get());
}

HRESULT CKSConfigurableFolder::ClassObjectOf(CKSEDMBase& caller, IKSFolderType* type, IKSObject** classObject) {
  ComPtr<IDispatch> cls;
  HRESULT hr = type->get_Class(&cls);
  if (FAILED(hr)) return caller.Error().TakeOver(hr, type);
  return KsGetPersistentObjectInterface(&caller, cls.Get(), classObject);
}

HRESULT CKSConfigurableFolder::CheckSharedFolderTypeChange(IKSFolderType* type) {
  ComPtr<IKSSharedFolder> shared;
  if (FAILED(folder_->QueryInterface(IID_IKSSharedFolder, reinterpret_cast<void**>(&shared)))) return S_OK;
  BStr workspace;
  HRESULT hr = shared->get_WorkspaceID(&workspace);
  if (FAILED(hr)) return Error().TakeOver(hr, shared.Get());
  if (workspace.Length() == 0 || workspace.View() == kLocalWorkspace) return S_OK;
  VARIANT_BOOL allows = VARIANT_FALSE;
  if (type && FAILED(hr = type->get_AllowSFS(&allows))) return Error().TakeOver(hr, type);
  return allows ? S_OK : Error().Raise(KSEDM_E_CANNOT_CHANGETYPE_OF_SHAREDFOLDER);
}

HRESULT CKSConfigurableFolder::LeaveType(IKSObject* typeObject) {
  GUID typeId{};
  HRESULT hr = typeObject->GetID(&typeId);
  if (FAILED(hr)) return Error().TakeOver(hr, typeObject);
  return Error().TakeOverFailure(PersistentObject()->RemoveChildByID(typeId, typeId), PersistentObject());
}

HRESULT CKSConfigurableFolder::SwitchType(IKSFolderType* type, IKSObject* oldType) {
  ComPtr<IKSObject> classObject, typeObject;
  HRESULT hr = ClassObjectOf(*this, type, &classObject);
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, type, &typeObject);
  if (SUCCEEDED(hr)) hr = ChangeClassOf(*this, PersistentObject(), classObject.Get());
  if (SUCCEEDED(hr)) hr = LeaveType(oldType);
  if (SUCCEEDED(hr)) hr = ApplyFolderType(*this, PersistentObject(), typeObject.Get());
  return hr;
}

// The type's folder is a folder of the type no longer; ChangeFolderType to the type it has changes nothing.
HRESULT CKSConfigurableFolder::ChangeFolderType(IKSFolderType* type) {
  return Error().Guard([&] {
    if (!type) return Error().Raise(E_INVALIDARG);
    if (!Bound()) return NotBound();
    HRESULT hr = CheckSharedFolderTypeChange(type);
    if (FAILED(hr)) return hr;
    ComPtr<IKSFolderType> present;
    ComPtr<IKSObject> presentClass, wantedClass, oldType;
    if (FAILED(hr = FolderTypeOf(*this, PersistentObject(), &present)) ||
        FAILED(hr = ClassObjectOf(*this, present.Get(), &presentClass)) ||
        FAILED(hr = ClassObjectOf(*this, type, &wantedClass)) ||
        FAILED(hr = KsGetPersistentObjectInterface(this, present.Get(), &oldType))) {
      return hr;
    }
    GUID presentId{}, wantedId{};
    if (FAILED(hr = presentClass->GetID(&presentId))) return Error().TakeOver(hr, presentClass.Get());
    if (FAILED(hr = wantedClass->GetID(&wantedId))) return Error().TakeOver(hr, wantedClass.Get());
    if (presentId == wantedId) return S_OK;
    if (FAILED(hr = SwitchType(type, oldType.Get()))) GetSection()->Abort();
    return hr;
  });
}

// A plain folder shows no type's icon: the icon index is cleared unless a field-path level gives the folder its
// own (a level's icon stays as it is).
HRESULT CKSConfigurableFolder::DropType(IKSObject* oldType, IDispatch** folder) {
  ComPtr<IKSClass> plain;
  HRESULT hr = GetMetaClass(kIdsFolderClass, &plain);
  if (SUCCEEDED(hr)) hr = ChangeClassOf(*this, PersistentObject(), plain.Get());
  if (SUCCEEDED(hr)) hr = LeaveType(oldType);
  ComPtr<IKSExtendedObject> values;
  if (SUCCEEDED(hr)) hr = Error().Ask(PersistentObject(), IID_IKSExtendedObject, values.ReleaseAndGetAddressOf());
  VariantValue role;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(values->GetAttribute(BStr(kFieldPathRole).Get(), role.Ptr()),
                                                  values.Get());
  const bool levelIcon = role.Type() == VT_BSTR && role.Get().bstrVal && role.Get().bstrVal[0] != u'*';
  if (SUCCEEDED(hr) && !levelIcon) {
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    hr = Error().TakeOverFailure(values->SetAttribute(1, kLongElement, BStr(kFolderIconIndex).Get(), none),
                                 values.Get());
  }
  ComPtr<IKSFolder> made;
  if (SUCCEEDED(hr)) hr = CKSFolder::WrapObject(Module(), PersistentObject(), &made);
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSFolder5, reinterpret_cast<IKSFolder5**>(folder));
  return hr;
}

HRESULT CKSConfigurableFolder::ConvertToBasicFolder(IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound()) return NotBound();
    HRESULT hr = CheckSharedFolderTypeChange(nullptr);
    if (FAILED(hr)) return hr;
    ComPtr<IKSFolderType> present;
    ComPtr<IKSObject> oldType;
    if (FAILED(hr = FolderTypeOf(*this, PersistentObject(), &present)) ||
        FAILED(hr = KsGetPersistentObjectInterface(this, present.Get(), &oldType))) {
      return hr;
    }
    if (FAILED(hr = DropType(oldType.Get(), folder))) GetSection()->Abort();
    return hr;
  });
}

}  // namespace edm
