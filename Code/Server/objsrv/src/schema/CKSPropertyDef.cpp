#include "CKSPropertyDef.h"

#include "CKSError.h"
#include "CLibrary.h"
#include "CKSPropertySet.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsSchemaServices.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>
#include <string>

namespace {

constexpr OLECHAR kLocationAttribute[] = u"_PROPERTY_LOCATION";
constexpr size_t kMaxFullNameLength = 519;

}  // namespace

const GUID kKsPropertyDefMetaClassId = {0x68CB6CD0, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSPropertyDef::CKSPropertyDef(CLibrary* library)
    : CKSMetaObject(IDS_PN_PROPERTYDEFPROPERTYSET, library, kKsPropertyDefMetaClassId), libraryRef_(library) {
  Error().SetInterfaceId(IID_DKSPropertyDef);
  InitTypeInfo(IID_DKSPropertyDef2, static_cast<DKSPropertyDef2*>(this));
}

CKSPropertyDef::~CKSPropertyDef() = default;

void* CKSPropertyDef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSPropertyDef || iid == IID_DKSPropertyDef2) {
    return static_cast<DKSPropertyDef2*>(this);
  }
  if (iid == IID_IInternalKSPropertyDef) return static_cast<IInternalKSPropertyDef*>(this);
  return CKSMetaObject::GetInterface(iid);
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
  HRESULT hr = CreateInstanceRaw(error, library, section, object, &def);
  if (FAILED(hr)) return hr;
  *out = static_cast<DKSPropertyDef2*>(def.Detach());  // the creation reference becomes the caller's
  return S_OK;
}

HRESULT CKSPropertyDef::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<DKSPropertyDef2> def;
  HRESULT hr = CreateInstance(error, library, section, object, &def);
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

HRESULT CKSPropertyDef::CheckObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSPropertyDef::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSPropertyDef::get_PropertySet(IKSPropertySet** set) {
  if (!set) return Error().Raise(E_INVALIDARG);
  *set = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parent;
  hr = PersistentObject()->GetUniqueParent(kKsPropertySetDefinitionLink, &parent);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = CKSPropertySet::CreateInstance(Error(), libraryRef_.Get(), GetSection(), parent.Get(), set);
  if (FAILED(hr)) Error().Publish();
  return hr;
}

HRESULT CKSPropertyDef::get_InternalName(BSTR* name) { return ReadInternalName(name); }

HRESULT CKSPropertyDef::get_DisplayName(BSTR* name) { return ReadDisplayName(name); }

HRESULT CKSPropertyDef::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckConfigurationObjectChange();
  return FAILED(hr) ? hr : WriteDisplayName(name);
}

HRESULT CKSPropertyDef::GetLongProperty(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = GetProperty(nameId, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_I4) {
    *value = read.Get().lVal;
    return S_OK;
  }
  // Never written: no value (VT_NULL, or nothing at all).
  return (read.Type() == VT_NULL || read.Type() == VT_EMPTY) ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSPropertyDef::get_Type(LONG* type) { return GetLongProperty(IDS_PN_TYPE, type); }

HRESULT CKSPropertyDef::put_Type(LONG type) {
  HRESULT hr = CheckConfigurationObjectChange();
  if (FAILED(hr)) return hr;
  VARTYPE vt = VT_EMPTY;
  hr = Error().PropertyTypeToVarType(type, &vt);
  if (FAILED(hr)) return hr;
  hr = PutPropertyLong(IDS_PN_TYPE, type);
  if (FAILED(hr) || registrationSuspended_) return hr;
  // A wrapper registers through its type write at most once, whatever the outcome.
  registrationSuspended_ = true;
  LONG effectivity = 0;
  hr = get_EffectivityTypes(&effectivity);
  if (FAILED(hr)) return hr;
  return RegisterAttribute(effectivity);
}

HRESULT CKSPropertyDef::get_Length(SHORT* length) {
  if (!length) return Error().Raise(E_INVALIDARG);
  *length = 0;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = GetProperty(IDS_PN_LENGTH, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_I2) {
    *length = read.Get().iVal;
    return S_OK;
  }
  return (read.Type() == VT_NULL || read.Type() == VT_EMPTY) ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSPropertyDef::put_Length(SHORT length) {
  HRESULT hr = CheckConfigurationObjectChange();
  if (FAILED(hr)) return hr;
  VARIANT value;
  value.vt = VT_I2;
  value.iVal = length;
  return PutProperty(IDS_PN_LENGTH, &value);
}

HRESULT CKSPropertyDef::get_EffectivityTypes(LONG* types) { return GetLongProperty(IDS_PN_EFFECTIVITYTYPES, types); }

HRESULT CKSPropertyDef::Reserved17() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSPropertyDef::Reserved18() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSPropertyDef::get_PropertyLocation(LONG* location) {
  if (!location) return Error().Raise(E_INVALIDARG);
  *location = 0;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = PersistentObject()->GetAttribute(BStr(kLocationAttribute).Get(), &read);
  // A definition that never had a location reads as remote (0).
  if (FAILED(hr) || read.Type() != VT_I4) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  *location = read.Get().lVal;
  return S_OK;
}

HRESULT CKSPropertyDef::put_PropertyLocation(LONG location) {
  HRESULT hr = CheckConfigurationObjectChange();
  if (FAILED(hr)) return hr;
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = location;
  hr = PersistentObject()->SetAttribute(1, 2, BStr(kLocationAttribute).Get(), value);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSPropertyDef::put_EffectivityTypes(LONG types) {
  HRESULT hr = CheckConfigurationObjectChange();
  if (FAILED(hr)) return hr;
  hr = PutPropertyLong(IDS_PN_EFFECTIVITYTYPES, types);
  if (FAILED(hr)) return hr;
  // A definition without a type has nothing the engine could register yet; its type write registers it.
  LONG type = 0;
  hr = get_Type(&type);
  if (FAILED(hr) || type == 0) return hr;
  return RegisterAttribute(types);
}

HRESULT CKSPropertyDef::GetFullName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr own;
  hr = get_InternalName(&own);
  if (FAILED(hr)) return hr;
  if (own.Length() == 0) return Error().Raise(E_FAIL);
  ComPtr<IKSPropertySet> set;
  hr = get_PropertySet(&set);
  if (FAILED(hr)) return hr;
  BStr setName;
  hr = set->get_InternalName(&setName);
  if (FAILED(hr)) return Error().TakeOver(hr, set.Get());
  std::u16string full(setName.View());
  full += u'.';
  full += own.View();
  // Full names are bounded so that every holder of one can keep it whole; a longer one is refused, never cut
  // (a cut name could be another property's).
  if (full.size() > kMaxFullNameLength) return Error().Raise(E_INVALIDARG);
  *name = SysAllocStringLen(full.data(), static_cast<UINT>(full.size()));
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSPropertyDef::RegisterAttribute(LONG effectivityType) {
  BStr fullName;
  HRESULT hr = GetFullName(&fullName);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> items;
  hr = KsGetCompoundItemService(Error(), GetSection(), &items);
  if (FAILED(hr)) return hr;
  LONG type = 0;
  hr = get_Type(&type);
  if (FAILED(hr)) return hr;
  VARTYPE vt = VT_EMPTY;
  hr = Error().PropertyTypeToVarType(type, &vt);
  if (FAILED(hr)) return hr;
  hr = items->RegisterAttribute(fullName.Get(), vt, RegistrationFlags(effectivityType));
  return Error().TakeOverFailure(hr, items.Get());
}

HRESULT CKSPropertyDef::SetRegistrationSuspended(LONG suspended) {
  registrationSuspended_ = suspended == 1;
  return S_OK;
}
