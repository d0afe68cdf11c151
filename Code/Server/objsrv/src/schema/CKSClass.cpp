#include "CKSClass.h"

#include "CKSError.h"
#include "CLibrary.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>

const GUID kKsClassMetaClassId = {0x67CB6C89, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSClass::CKSClass(CLibrary* library) : CKSEDMBase(IDS_PN_CLASSPROPERTYSET, library) {
  Error().SetInterfaceId(IID_IKSClass);
  InitTypeInfo(IID_IKSClass, static_cast<IKSClass*>(this));
}

CKSClass::~CKSClass() = default;

void* CKSClass::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSClass) return static_cast<IKSClass*>(this);
  if (iid == IID_IKSRoleBasedSecuredClass || iid == IID_IKSExtendedRoleBasedSecuredClass ||
      iid == IID_IKSExtendedRoleBasedSecuredClass2) {
    return static_cast<IKSExtendedRoleBasedSecuredClass2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSClass::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                 IKSClass** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSClass> cls;
  cls.Attach(new (std::nothrow) CKSClass(library));
  if (!cls) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = cls->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(cls->Error());
    return hr;
  }
  *out = static_cast<IKSClass*>(cls.Detach());  // the creation reference is the only one
  return S_OK;
}

HRESULT CKSClass::CreateInstanceById(CKSError& error, CLibrary* library, IUnknown* section, REFGUID id,
                                     IKSClass** out) {
  if (!out || !section) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSSection> opener;
  HRESULT hr = section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(&opener));
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = opener->OpenObject(id, &object);
  if (FAILED(hr)) return error.TakeOver(hr, opener.Get());
  return CreateInstance(error, library, section, object.Get(), out);
}

HRESULT CKSClass::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                 IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSClass> cls;
  HRESULT hr = CreateInstance(error, library, section, object, cls.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = cls.Detach();
  return S_OK;
}

HRESULT CKSClass::InitializeObject(IUnknown* section, IUnknown* object) { return InitPersist(section, object); }

HRESULT CKSClass::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSClass::get_ID(BSTR* id) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_PropertySets(IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_UIExtensions(IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_LogicExtensions(IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_Storages(IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetPropertySet(BSTR name, IKSPropertySet** set) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetUIExtension(BSTR progId, IDispatch** comRef) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetLogicExtension(BSTR progId, IDispatch** comRef) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetStorage(BSTR name, IDispatch** storage) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::AddStorage(BSTR name, LONG effectivityTypes, IDispatch** storage) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_InternalName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_DisplayName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_DisplayName(BSTR name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_IconName(LONG kind, BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_IconName(LONG kind, BSTR name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_ProgID(BSTR progId) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_ProgID(BSTR* progId) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetUIExtensionsOfType(BSTR typeId, IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_InheritanceStyle(LONG* style) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_InheritanceStyle(LONG style) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_SecurityDescriptor(VARIANT descriptor) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_SecurityDescriptor(VARIANT* descriptor) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_AccessMask(LONG* mask) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_IsEnclosure(VARIANT_BOOL enclosure) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_IsEnclosure(VARIANT_BOOL* enclosure) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_EnclosureLinkRole(BSTR role) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_EnclosureLinkRole(BSTR* role) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanChangeProperty(DKSPropertyDef* def, IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanChangeProperty(DKSPropertyDef* def, IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanCreate(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreate(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanDelete(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanDelete(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanCreateWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreateWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanSubmitWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanSubmitWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanRevokeWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanAssignWA(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanAssignWA(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanReleaseWA(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanReleaseWA(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanRevokeWA(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeWA(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanCreateOtherWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreateOtherWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanSubmitOtherWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanSubmitOtherWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanRevokeOtherWC(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeOtherWC(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanView(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanView(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanEdit(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanEdit(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_CanListContent(IDispatch* privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanListContent(IDispatch** privilege) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::GetCanChangePropertyPrivilegeName(BSTR name, BSTR* privilegeName) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreatePrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanDeletePrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreateWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanSubmitWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanAssignWAPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanReleaseWAPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeWAPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanCreateOtherWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanSubmitOtherWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanRevokeOtherWCPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanViewPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanEditPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_CanListContentPrivilegeName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::put_ObjectHasAdditionalSecurity(VARIANT_BOOL additional) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::get_ObjectHasAdditionalSecurity(VARIANT_BOOL* additional) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::DetachSink(LONG tag) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::AfterAdd(LONG tag, VARIANT* item, LONG position) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::AfterRemove(LONG tag, VARIANT* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSClass::ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) { return Error().Raise(E_NOTIMPL); }
