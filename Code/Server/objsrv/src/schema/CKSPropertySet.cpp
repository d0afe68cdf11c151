#include "CKSPropertySet.h"

#include "CKSError.h"
#include "CKSPropertyDef.h"
#include "CLibrary.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>

const GUID kKsPropertySetMetaClassId = {0x67CB6C13, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSPropertySet::CKSPropertySet(CLibrary* library) : CKSEDMBase(0, library) {
  Error().SetInterfaceId(IID_IKSPropertySet);
  InitTypeInfo(IID_IKSPropertySet, static_cast<IKSPropertySet3*>(this));
}

CKSPropertySet::~CKSPropertySet() = default;

void* CKSPropertySet::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSPropertySet || iid == IID_IKSPropertySet2 || iid == IID_IKSPropertySet3) {
    return static_cast<IKSPropertySet3*>(this);
  }
  if (iid == IID_IKSPropertyDefContainer) return static_cast<IKSPropertyDefContainer*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSPropertySet::CreateInstanceRaw(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                          CKSPropertySet** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertySet> set;
  set.Attach(new (std::nothrow) CKSPropertySet(library));
  if (!set) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = set->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(set->Error());
    return hr;
  }
  *out = set.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IKSPropertySet** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertySet> set;
  HRESULT hr = CreateInstanceRaw(error, library, section, object, set.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = static_cast<IKSPropertySet3*>(set.Detach());
  return S_OK;
}

HRESULT CKSPropertySet::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = CreateInstance(error, library, section, object, set.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = set.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::InitializeObject(IUnknown* section, IUnknown* object) { return InitPersist(section, object); }

HRESULT CKSPropertySet::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSPropertySet::CreatePropertyDefInternal(const OLECHAR*, LONG, DKSPropertyDef2** def, IKSObject** object,
                                                  IUnknown*, LONG, BOOL) {
  if (def) *def = nullptr;
  if (object) *object = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSPropertySet::CheckAttributeName(const OLECHAR*, LONG) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSPropertySet::get_InternalName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::get_DisplayName(BSTR* name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::put_DisplayName(BSTR name) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::get_ID(BSTR* id) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::GetPropertyDef(BSTR name, DKSPropertyDef2** def) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::CreatePropertyDef(BSTR name, LONG effectivityTypes, DKSPropertyDef2** def) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::get_PropertyDefs(IDispatch** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::EnumPropertyDefs(IUnknown** enumerator) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::CreatePropertyDefOfType(BSTR name, LONG effectivityTypes, LONG type, DKSPropertyDef2** def) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::get_Export(VARIANT_BOOL* exported) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::put_Export(VARIANT_BOOL exported) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::EnumPropertyDefs(IEnumVARIANT** enumerator) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::GetDefinitionLinkClass(GUID* linkClass) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::GetDefinitionOrderKey(GUID* linkClass) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::GetDefinitionsView(IUnknown** view) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::DetachSink(LONG tag) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::AfterAdd(LONG tag, VARIANT* item, LONG position) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::AfterRemove(LONG tag, VARIANT* item) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSPropertySet::ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) { return Error().Raise(E_NOTIMPL); }
