#include "CKSPropertyDef.h"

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

const GUID kKsPropertyDefMetaClassId = {0x68CB6CD0, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const GUID kKsPropertySetDefinitionKind = {0x04950700, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
const GUID kKsPropertyDefOrderKind = {0x04950701, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};

CKSPropertyDef::CKSPropertyDef(CLibrary* library) : CKSEDMBase(IDS_PN_PROPERTYDEFPROPERTYSET, library) {
  Error().SetInterfaceId(IID_DKSPropertyDef);
  InitTypeInfo(IID_DKSPropertyDef2, static_cast<DKSPropertyDef2*>(this));
}

CKSPropertyDef::~CKSPropertyDef() = default;

void* CKSPropertyDef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSPropertyDef || iid == IID_DKSPropertyDef2) {
    return static_cast<DKSPropertyDef2*>(this);
  }
  if (iid == IID_IInternalKSPropertyDef) return static_cast<IInternalKSPropertyDef*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSPropertyDef::CreateInstanceRaw(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                          CKSPropertyDef** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertyDef> def;
  def.Attach(new (std::nothrow) CKSPropertyDef(library));
  if (!def) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = def->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(def->Error());
    return hr;
  }
  *out = def.Detach();
  return S_OK;
}

HRESULT CKSPropertyDef::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       DKSPropertyDef2** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertyDef> def;
  HRESULT hr = CreateInstanceRaw(error, library, section, object, def.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = static_cast<DKSPropertyDef2*>(def.Detach());  // the creation reference becomes the caller's
  return S_OK;
}

HRESULT CKSPropertyDef::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<DKSPropertyDef2> def;
  HRESULT hr = CreateInstance(error, library, section, object, def.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = def.Detach();
  return S_OK;
}

BYTE CKSPropertyDef::RegistrationFlags(LONG effectivityType) {
  switch (effectivityType) {
    case 1:
    case 2:
      return 12;
    case 3:
      return 4;
    case 5:
      return 8;
    default:
      return 0;
  }
}

HRESULT CKSPropertyDef::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSPropertyDef::get_ID(BSTR* id) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_PropertySet(IKSPropertySet** set) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_InternalName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_DisplayName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::put_DisplayName(BSTR name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_Type(LONG* type) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::put_Type(LONG type) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_Length(SHORT* length) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::put_Length(SHORT length) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_EffectivityTypes(LONG* types) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::Reserved17() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::Reserved18() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::get_PropertyLocation(LONG* location) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::put_PropertyLocation(LONG location) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::put_EffectivityTypes(LONG types) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::GetFullName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::RegisterAttribute(LONG effectivityType) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertyDef::SetRegistrationSuspended(LONG suspended) { return Error().Raise(E_NOTIMPL); }
