#include "CKSFieldPathDefinition.h"

#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_FIELDPATHDEFINITIONNOTINITIALIZED;
constexpr OLECHAR kFieldPathMark[] = u"__COMPLEXLOOKUPVALUELINKROLE";

}  // namespace

CKSFieldPathDefinition::CKSFieldPathDefinition(IUnknown* module)
    : CKSFieldPathLevelContainer(kIdsFieldPathDefinitionPropertySet, module, kNotBound) {
  InitModelClass(IID_IKSFieldPathDefinition, static_cast<IKSFieldPathDefinition3*>(this));
}

CKSFieldPathDefinition::~CKSFieldPathDefinition() { list_.Reset(); }

void* CKSFieldPathDefinition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFieldPathDefinition ||
      iid == IID_IKSFieldPathDefinition2 || iid == IID_IKSFieldPathDefinition3) {
    return static_cast<IKSFieldPathDefinition3*>(this);
  }
  return CKSFieldPathLevelContainer::GetInterface(iid);
}

HRESULT CKSFieldPathDefinition::CreateInstanceDirect(IUnknown* module, IKSFieldPathDefinition3** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSFieldPathDefinition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSFieldPathDefinition::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                    IUnknown* environment, const OLECHAR* name,
                                                    IKSFieldPathDefinition3** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSFieldPathDefinition> made;
  made.Attach(new (std::nothrow) CKSFieldPathDefinition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitializeNew(name, environment);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSFieldPathDefinition3*>(made.Detach());
  return S_OK;
}

HRESULT CKSFieldPathDefinition::InitializeNew(const OLECHAR* name, IUnknown* environment) {
  HRESULT hr = AssignName(name, KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS, kIdsFieldPathDefinitionBaseName,
                          kIdsFieldPathDefinitionDisplayBaseName, kKsFieldPathVaultDefinitionLink, environment);
  if (FAILED(hr)) return hr;
  BStr internalName;
  hr = PersistentObject()->GetInternalName(&internalName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSMetaStore2> store;
  hr = Error().Ask(metaStore.Get(), IID_IKSMetaStore2, &store);
  ComPtr<IDispatch> made;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(store->AddComplexLookupList(internalName.Get(), &made), store.Get());
  ComPtr<IKSObject> listObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, made.Get(), &listObject);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, listObject.Get(), kKsFieldPathListMirrorLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = Error().Ask(made.Get(), IID_IKSComplexLookupList2, list_.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr valuesRole, objectRole;
  hr = GetSection()->GuidToString(kKsFolderContainmentLink, &valuesRole);
  if (SUCCEEDED(hr)) hr = GetSection()->GuidToString(kKsDocumentContainmentLink, &objectRole);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = list_->put_ValuesLinkRole(valuesRole.Get());
  if (SUCCEEDED(hr)) hr = list_->put_ObjectLinkRole(objectRole.Get());
  return Error().TakeOverFailure(hr, list_.Get());
}

HRESULT CKSFieldPathDefinition::GetLookupList(IKSComplexLookupList2** list) {
  if (!list_) {
    ComPtr<IKSObject> object;
    HRESULT hr = PersistentObject()->GetUniqueChild(kKsFieldPathListMirrorLink, &object);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = object->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    hr = Error().Ask(typed.Get(), IID_IKSComplexLookupList2, list_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  *list = ComPtr<IKSComplexLookupList2>(list_).Detach();
  return S_OK;
}

HRESULT CKSFieldPathDefinition::IsTemporary(bool* temporary) {
  LONG count = 0;
  HRESULT hr = PersistentObject()->GetParentCount(kKsFieldPathTemporaryDefinitionLink, &count);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *temporary = count > 0;
  return S_OK;
}

HRESULT CKSFieldPathDefinition::SetLookupLinkRoleWildcard(CKSEDMBase& wrapper, IUnknown* object, bool mark) {
  if (!object) return S_OK;
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = wrapper.Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr name(kFieldPathMark);
  VariantValue current;
  hr = extended->GetAttribute(name.Get(), current.Ptr());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, extended.Get());
  const bool holdsText = current.Type() == VT_BSTR && current.Get().bstrVal && current.Get().bstrVal[0];
  VariantValue value;
  if (mark) {
    if (holdsText) return S_OK;
    value = VariantValue(u"*");
  } else {
    if (!holdsText || current.Get().bstrVal[0] != u'*') return S_OK;
    value.Ptr()->vt = VT_NULL;
  }
  hr = extended->SetAttribute(1, 2, name.Get(), value.Get());
  return wrapper.Error().TakeOverFailure(hr, extended.Get());
}

HRESULT CKSFieldPathDefinition::GetClassID(BSTR* text) {
  return KsGetPartClassId(*this, CLSID_KSFieldPathDefinition, text);
}

// ---- Names and settings

HRESULT CKSFieldPathDefinition::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }
HRESULT CKSFieldPathDefinition::get_DisplayName(BSTR* name) { return KsGetPartDisplayName(*this, kNotBound, name); }
HRESULT CKSFieldPathDefinition::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CKSFieldPathDefinition::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  BStr text(name ? name : u"");
  HRESULT hr = PersistentObject()->PutDisplayName(text.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSComplexLookupList2> list;
  hr = GetLookupList(&list);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->put_DisplayName(text.Get()), list.Get());
  return hr;
}

HRESULT CKSFieldPathDefinition::get_DragDropAllowed(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsDragDropAllowedProperty, value);
}
HRESULT CKSFieldPathDefinition::put_DragDropAllowed(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsDragDropAllowedProperty, value);
}
HRESULT CKSFieldPathDefinition::get_UserCanChangeDocName(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsUserCanChangeDocNameProperty, value);
}
HRESULT CKSFieldPathDefinition::put_UserCanChangeDocName(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsUserCanChangeDocNameProperty, value);
}

// ---- Root folder

HRESULT CKSFieldPathDefinition::get_RootFolder(IDispatch** folder) {
  if (!folder) return Error().Raise(E_INVALIDARG);
  *folder = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSComplexLookupList2> list;
  HRESULT hr = GetLookupList(&list);
  ComPtr<IDispatch> root;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->get_RootFolder(&root), list.Get());
  if (FAILED(hr) || !root) return hr;
  // The folder's model object (its own class's wrapper), not the object layer's automation face.
  ComPtr<IKSObject> object;
  hr = KsGetPersistentObjectInterface(this, root.Get(), &object);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetTypedObject(folder), object.Get());
  return hr;
}

HRESULT CKSFieldPathDefinition::put_RootFolder(IDispatch* folder) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  bool temporary = false;
  HRESULT hr = IsTemporary(&temporary);
  ComPtr<IKSComplexLookupList2> list;
  if (SUCCEEDED(hr)) hr = GetLookupList(&list);
  if (FAILED(hr)) return hr;
  if (!temporary) {
    ComPtr<IDispatch> current;
    hr = list->get_RootFolder(&current);
    if (FAILED(hr)) return Error().TakeOver(hr, list.Get());
    if (current) return Error().Raise(KSEDM_E_ONLYALLOWEDONTEMPDEFINITION);
  }
  ComPtr<IKSObject> folderObject;
  if (folder) {
    hr = KsGetPersistentObjectInterface(this, folder, &folderObject);
    ComPtr<IKSExtendedObject> extended;
    if (SUCCEEDED(hr)) hr = Error().Ask(folderObject.Get(), IID_IKSExtendedObject, &extended);
    VariantValue mark;
    if (SUCCEEDED(hr)) {
      BStr name(kFieldPathMark);
      hr = Error().TakeOverFailure(extended->GetAttribute(name.Get(), mark.Ptr()), extended.Get());
    }
    if (FAILED(hr)) return hr;
    if (mark.Type() == VT_BSTR && mark.Get().bstrVal && mark.Get().bstrVal[0]) {
      return Error().Raise(KSEDM_E_FOLDERALREADYCONTROLLED);
    }
  }
  hr = list->PutRootFolder(VARIANT_FALSE, folderObject.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, list.Get());
  if (!temporary && folderObject) hr = Error().TakeOverFailure(list->MarkRootFolder(), list.Get());
  return hr;
}

// ---- Levels

HRESULT CKSFieldPathDefinition::get_Levels(IKSTableViewCollection** levels) { return GetLevels(levels); }

HRESULT CKSFieldPathDefinition::AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level) {
  return CKSFieldPathLevelContainer::AddLevel(name, position, level);
}

HRESULT CKSFieldPathDefinition::get_Level(BSTR name, IKSFieldPathLevel** level) { return GetLevel(name, level); }

HRESULT CKSFieldPathDefinition::OpenLevel(BSTR reference, IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (!Bound()) return NotBound();
  if (!reference) return Error().Raise(E_INVALIDARG);
  return KsOpenObjectByPath(this, reference, IID_IKSFieldPathLevel, reinterpret_cast<void**>(level));
}

// ---- Sequence counter

HRESULT CKSFieldPathDefinition::get_NextSequenceNumber(LONG* number) {
  if (!number) return Error().Raise(E_INVALIDARG);
  *number = 0;
  if (!Bound()) return NotBound();
  BStr name;
  HRESULT hr = PersistentObject()->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ULONG next = 0;
  hr = GetSection()->get_NextSequenceNumber(GUID_NULL, name.Get(), &next);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  *number = static_cast<LONG>(next);
  return S_OK;
}

HRESULT CKSFieldPathDefinition::ResetSequence(LONG value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  BStr name;
  HRESULT hr = PersistentObject()->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = GetSection()->ResetSequence(GUID_NULL, name.Get(), static_cast<ULONG>(value));
  return Error().TakeOverFailure(hr, GetSection());
}

}  // namespace edm
