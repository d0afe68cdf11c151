#include "CKSWorkPackageTemplate.h"

#include "reference/KsReferenceMakers.h"
#include "edm/KsObjectSecurityFaces.h"
#include "KsModelIds.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsSectionEnvironment.h"
#include "privileges/KsConfigurationChange.h"
#include "worktemplate/KsWorkTemplateIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsEnvironment.h>

#include <new>

namespace edm {

CKSWorkPackageTemplate::CKSWorkPackageTemplate(IUnknown* module, bool workAreaView)
    : CKSRBSDefinition(static_cast<LONG>(workAreaView ? kIdsWorkPackagePropertySet : kIdsTemplatePropertySet), module,
                       workAreaView ? kKsWorkPackageTemplateViewClassId : kKsWorkPackageTemplateClassId),
      workAreaView_(workAreaView) {
  InitModelClass(IID_IKSWorkPackageTemplate, static_cast<IKSWorkPackageTemplate*>(this));
}

void* CKSWorkPackageTemplate::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkPackageTemplate ||
      iid == IID_IKSWorkPackageTemplate2 || iid == IID_IKSWorkPackageTemplate3) {
    return static_cast<IKSWorkPackageTemplate3*>(this);
  }
  if (iid == IID_IKSWorkIsolationMode || iid == IID_IKSWorkIsolationMode2) {
    return static_cast<IKSWorkIsolationMode2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  // The reference view is an object of its own, bound to the same stored object.
  if (iid == IID_IKSDocRefView && view_) return view_.Get();
  return CKSRBSDefinition::GetInterface(iid);
}

HRESULT CKSWorkPackageTemplate::CreateInstanceDirect(IUnknown* module, IKSWorkPackageTemplate** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkPackageTemplate(module, false);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkPackageTemplate::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object,
                                                    bool workAreaView, IKSWorkPackageTemplate** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageTemplate> made;
  made.Attach(new (std::nothrow) CKSWorkPackageTemplate(module, workAreaView));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(nullptr, object);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageTemplate*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageTemplate::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                          IUnknown* environment, const OLECHAR* name, IKSWorkPackageTemplate** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageTemplate> made;
  made.Attach(new (std::nothrow) CKSWorkPackageTemplate(module, false));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitializeNew(name, environment);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageTemplate*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageTemplate::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  // The view counts on the template's module, not on the template: the template holds the view.
  ComPtr<IKSDocRefView> view;
  hr = KsMakeDocRefView(Module(), GetSection(), PersistentObject(), &view);
  if (FAILED(hr)) return Error().Raise(hr);
  view_ = view;
  return S_OK;
}

HRESULT CKSWorkPackageTemplate::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(MetaClassId(), buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSWorkPackageTemplate::CheckWrite() {
  if (!Bound()) return NotBound();
  return workAreaView_ ? S_OK : KsCheckConfigurationChange(*this);
}

UINT CKSWorkPackageTemplate::MaintainHistoryId() const {
  return workAreaView_ ? kIdsWorkPackageMaintainHistory : kIdsTemplateMaintainHistory;
}

UINT CKSWorkPackageTemplate::RetainHistoryId() const {
  return workAreaView_ ? kIdsWorkPackageRetainHistory : kIdsTemplateRetainHistory;
}

// ---- Names

HRESULT CKSWorkPackageTemplate::get_Name(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  });
}

HRESULT CKSWorkPackageTemplate::get_DisplayName(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  });
}

// The template's class shows the template's display name. A work area's class is its template's, shared by every
// work area of the kind: renaming one work area renames that work area alone.
HRESULT CKSWorkPackageTemplate::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    const OLECHAR* text = name ? name : u"";
    HRESULT hr = Rename(1, &kKsWorkPackageTemplatesLink, text, KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS, FALSE);
    if (hr == KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS) return Error().Raise(hr, 0, text);
    if (FAILED(hr) || workAreaView_) return hr;
    ComPtr<IKSClass> cls;
    hr = OwnClass(&cls);
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(cls->put_DisplayName(BStr(text)), cls.Get());
  });
}

HRESULT CKSWorkPackageTemplate::get_ID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_INVALIDARG);
    *id = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  });
}

HRESULT CKSWorkPackageTemplate::get_Description(BSTR* text) {
  if (workAreaView_) return get_DisplayName(text);
  return Error().Guard(
      [&] { return KsGetPartString(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsTemplateDescription, text); });
}

HRESULT CKSWorkPackageTemplate::put_Description(BSTR text) {
  if (workAreaView_) return put_DisplayName(text);
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartString(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsTemplateDescription, text);
  });
}

// ---- Settings

HRESULT CKSWorkPackageTemplate::get_MaintainHistory(VARIANT_BOOL* value) {
  return Error().Guard(
      [&] { return KsGetPartBool(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, MaintainHistoryId(), value); });
}

HRESULT CKSWorkPackageTemplate::put_MaintainHistory(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (workAreaView_) return Error().Raise(E_NOTIMPL);
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    HRESULT hr = S_OK;
    if (!value) {
      VARIANT_BOOL retain = VARIANT_FALSE;
      if (FAILED(hr = get_RetainHistory(&retain))) return hr;
      if (retain) return Error().Raise(E_INVALIDARG);
    }
    hr = CheckHistoryHierarchy(*this, PersistentObject(), false, !value, value);
    if (FAILED(hr)) return hr;
    return PutPropertyBool(kIdsTemplateMaintainHistory, value ? VARIANT_TRUE : VARIANT_FALSE);
  });
}

HRESULT CKSWorkPackageTemplate::get_RetainHistory(VARIANT_BOOL* value) {
  return Error().Guard(
      [&] { return KsGetPartBool(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, RetainHistoryId(), value); });
}

HRESULT CKSWorkPackageTemplate::put_RetainHistory(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    if (value) {
      VARIANT_BOOL maintain = VARIANT_FALSE;
      HRESULT hr = get_MaintainHistory(&maintain);
      if (FAILED(hr)) return hr;
      if (!maintain) return Error().Raise(E_INVALIDARG);
    }
    return PutPropertyBool(RetainHistoryId(), value ? VARIANT_TRUE : VARIANT_FALSE);
  });
}

HRESULT CKSWorkPackageTemplate::get_VaultLevelAllowed(VARIANT_BOOL* value) {
  return Error().Guard([&] {
    if (workAreaView_) {
      if (value) *value = VARIANT_FALSE;
      return Error().Raise(E_NOTIMPL);
    }
    return KsGetPartBool(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsTemplateVaultLevelAllowed, value);
  });
}

HRESULT CKSWorkPackageTemplate::put_VaultLevelAllowed(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (workAreaView_) return Error().Raise(E_NOTIMPL);
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartBool(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsTemplateVaultLevelAllowed, value);
  });
}

HRESULT CKSWorkPackageTemplate::get_GUIData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    VariantInit(data);
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetAttribute(BStr(kGuiDataName), data), PersistentObject());
  });
}

HRESULT CKSWorkPackageTemplate::put_GUIData(VARIANT data) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return Error().TakeOverFailure(PersistentObject()->SetAttribute(1, 2, BStr(kGuiDataName), data),
                                   PersistentObject());
  });
}

HRESULT CKSWorkPackageTemplate::get_SecurityData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    VariantInit(data);
    if (!Bound()) return NotBound();
    return KsReadSecurityData(Error(), PersistentObject(), data);
  });
}

HRESULT CKSWorkPackageTemplate::put_SecurityData(VARIANT data) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsWriteSecurityData(Error(), PersistentObject(), &data);
  });
}

HRESULT CKSWorkPackageTemplate::get_AccessRights(LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_INVALIDARG);
    *rights = 0;
    if (!Bound()) return NotBound();
    return KsReadAccessRights(Error(), PersistentObject(), rights);
  });
}

HRESULT CKSWorkPackageTemplate::get_WorkIsolationMode(VARIANT_BOOL* value) {
  return Error().Guard(
      [&] { return KsGetPartBool(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsWorkIsolationMode, value); });
}

// A work area's isolation is its context's: the context moves its objects first, then the setting is stored.
HRESULT CKSWorkPackageTemplate::put_WorkIsolationMode(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    HRESULT hr = workAreaView_ ? SetWorkAreaIsolation(value) : S_OK;
    if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsWorkIsolationMode, value ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr) && workAreaView_) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackageTemplate::SetWorkAreaIsolation(VARIANT_BOOL value) {
  ComPtr<IDispatch> typed;
  HRESULT hr = PersistentObject()->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSContext3> context;
  hr = Error().Ask(typed.Get(), IID_IKSContext3, context.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(context->put_WorkIsolationMode(value ? VARIANT_TRUE : VARIANT_FALSE), context.Get());
}

HRESULT CKSWorkPackageTemplate::get_OnImportDocument(LONG* value) {
  return Error().Guard([&] {
    if (!value) return Error().Raise(E_POINTER);
    return KsGetPartLong(*this, KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED, kIdsOnImportDocument, value);
  });
}

HRESULT CKSWorkPackageTemplate::put_OnImportDocument(LONG value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    VARIANT_BOOL isolated = VARIANT_FALSE;
    HRESULT hr = get_WorkIsolationMode(&isolated);
    if (FAILED(hr)) return hr;
    const bool allowed = isolated ? (value == 0 || value == 1) : (value == 0 || value == 2 || value == 3);
    if (!allowed) return Error().Raise(E_INVALIDARG);
    return PutPropertyLong(kIdsOnImportDocument, value);
  });
}

// ---- The environment, the class and the columns

HRESULT CKSWorkPackageTemplate::get_Environment(IDispatch** environment) {
  return Error().Guard([&] {
    if (!environment) return Error().Raise(E_POINTER);
    *environment = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSSection> section;
    HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSEDMEnvironment> found;
    hr = KsGetSectionEnvironment(Error(), section.Get(), &found);
    if (FAILED(hr)) return hr;
    return Error().Ask(found.Get(), IID_IDispatch, environment);
  });
}

HRESULT CKSWorkPackageTemplate::OwnClass(IKSClass** cls) {
  *cls = nullptr;
  if (workAreaView_) return Error().TakeOverFailure(PersistentObject()->GetClass(cls), PersistentObject());
  ComPtr<IKSObject> classObject;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsLinkTemplateClass, &classObject);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = classObject->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  return Error().Ask(typed.Get(), IID_IKSClass, cls);
}

HRESULT CKSWorkPackageTemplate::get_Class(IDispatch** cls) {
  return Error().Guard([&] {
    if (!cls) return Error().Raise(E_INVALIDARG);
    *cls = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSClass> found;
    HRESULT hr = OwnClass(&found);
    if (FAILED(hr)) return hr;
    return Error().Ask(found.Get(), IID_IDispatch, cls);
  });
}

// The collection object is made and linked on first use; its model object is the one the object layer serves for
// its class.
HRESULT CKSWorkPackageTemplate::ColumnCollectionObject(IKSObject** columns) {
  *columns = nullptr;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsLinkWorkPackageColumns, columns);
  if (hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOverFailure(hr, PersistentObject());
  Error().ClearErrorInfo();
  ComPtr<IKSSection> section;
  hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSMetaStore> metaStore;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(section->get_MetaStore(&metaStore), section.Get());
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = KsGetClassByName(this, metaStore.Get(), kColumnCollectionClass, &cls);
  ComPtr<IKSObject> made;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(GetSection()->CreateObject(cls.Get(), 0, &made), GetSection());
  if (SUCCEEDED(hr) && !made) hr = Error().Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(PersistentObject()->AddRelation(nullptr, made.Get(), kKsLinkWorkPackageColumns, 1),
                                 PersistentObject());
  }
  if (FAILED(hr)) {
    if (made) GetSection()->Abort();
    return hr;
  }
  *columns = made.Detach();
  return S_OK;
}

HRESULT CKSWorkPackageTemplate::get_ColumnPropertyDefCollection(IDispatch** collection) {
  return Error().Guard([&] {
    if (!collection) return Error().Raise(E_POINTER);
    *collection = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSObject> columns;
    HRESULT hr = ColumnCollectionObject(&columns);
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(columns->GetTypedObject(collection), columns.Get());
  });
}

}  // namespace edm
