// What a document type holds by links: its class and that class's lists, its templates, its extension mapping,
// its workflow definitions and its default workflow state.
#include "CKSDocumentTemplate.h"
#include "CKSDocumentType.h"

#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsSectionEnvironment.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

namespace {

constexpr HRESULT kWorkflowNotBound = KSEDM_E_WORKFLOWSTATENOTINITIALIZED;
constexpr GUID kWorkflowDefsOfKind[] = {kKsTypeWorkflowDefsLink0, kKsTypeWorkflowDefsLink1, kKsTypeWorkflowDefsLink2};
// Bit the class's list of user-interface extensions is read with (the object layer's meaning).
constexpr LONG kUIExtensionsReadFlag = 0x100000;

}  // namespace

// ---- The type's class

HRESULT CKSDocumentType::GetTypeClass(IKSClass** cls) {
  *cls = nullptr;
  ComPtr<IKSObject> classObject;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsDocumentClassLink, &classObject);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = classObject->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  return Error().Ask(wrapper.Get(), IID_IKSClass, cls);
}

HRESULT CKSDocumentType::ClassList(HRESULT (IKSClass::*get)(IDispatch**), bool asCollection, void** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> cls;
  HRESULT hr = GetTypeClass(&cls);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> list;
  hr = (cls.Get()->*get)(&list);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  if (asCollection) return Error().Ask(list.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IUnknown**>(out));
  *out = list.Detach();
  return S_OK;
}

HRESULT CKSDocumentType::get_ClassUIExtensions(IUnknown** extensions) {
  if (!extensions) return Error().Raise(E_POINTER);
  *extensions = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> cls;
  HRESULT hr = GetTypeClass(&cls);
  if (FAILED(hr)) return hr;
  // A class object without the internal face keeps its flags.
  ComPtr<IKSInternalInfo> info;
  if (SUCCEEDED(cls->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)))) {
    info->SetInternalFlags(kUIExtensionsReadFlag);
  }
  return ClassList(&IKSClass::get_UIExtensions, false, reinterpret_cast<void**>(extensions));
}

HRESULT CKSDocumentType::get_ClassLogicExtensions(IUnknown** extensions) {
  return ClassList(&IKSClass::get_LogicExtensions, false, reinterpret_cast<void**>(extensions));
}
HRESULT CKSDocumentType::get_UIExtensions(IDispatch** extensions) {
  return ClassList(&IKSClass::get_UIExtensions, true, reinterpret_cast<void**>(extensions));
}
HRESULT CKSDocumentType::get_LogicExtensions(IDispatch** extensions) {
  return ClassList(&IKSClass::get_LogicExtensions, true, reinterpret_cast<void**>(extensions));
}
HRESULT CKSDocumentType::get_ClassStorages(IUnknown** storages) {
  return ClassList(&IKSClass::get_Storages, false, reinterpret_cast<void**>(storages));
}
HRESULT CKSDocumentType::get_Storages(IDispatch** storages) {
  return ClassList(&IKSClass::get_Storages, true, reinterpret_cast<void**>(storages));
}
HRESULT CKSDocumentType::get_ClassPropertySets(IUnknown** sets) {
  return ClassList(&IKSClass::get_PropertySets, false, reinterpret_cast<void**>(sets));
}
HRESULT CKSDocumentType::get_PropertySets(IDispatch** sets) {
  return ClassList(&IKSClass::get_PropertySets, true, reinterpret_cast<void**>(sets));
}

HRESULT CKSDocumentType::get_Class(IUnknown** cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  *cls = nullptr;
  if (!Bound()) return NotBound();
  return GetTypeClass(reinterpret_cast<IKSClass**>(cls));
}

HRESULT CKSDocumentType::get_Environment(IDispatch** environment) {
  if (!environment) return Error().Raise(E_POINTER);
  *environment = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return KsGetSectionEnvironment(Error(), section.Get(), reinterpret_cast<IKSEDMEnvironment**>(environment));
}

// The extension mappings that offer the type hold it as their child; their columns are the common properties.
HRESULT CKSDocumentType::get_ExtensionMappings(IDispatch** mappings) {
  if (!mappings) return Error().Raise(E_POINTER);
  *mappings = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(KsLoadStringCached(kIdsCommonPropertySet), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> view;
  hr = PersistentObject()->GetRelatedCollection2(kKsMappedDocumentTypeLink, GUID_NULL, kKsExtensionMappingIid, 0,
                                                  columns.Get(), -3, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(view.Get(), IID_IDispatch, mappings);
}

// ---- Templates

HRESULT CKSDocumentType::get_DocumentTemplates(IDispatch** templates) {
  if (!templates) return Error().Raise(E_POINTER);
  *templates = nullptr;
  if (!Bound()) return NotBound();
  return KsConfigurationCollection(*this, kKsDocumentTemplatesLink, GUID_NULL, IID_IKSDocumentTemplate,
                                   kIdsTemplatePropertySet, reinterpret_cast<IKSTableViewCollection**>(templates));
}

HRESULT CKSDocumentType::NewDocumentTemplate(BSTR name, IDispatch** documentTemplate) {
  if (!documentTemplate) return Error().Raise(E_INVALIDARG);
  *documentTemplate = nullptr;
  if (const HRESULT checked = CheckWrite(KSEDM_E_DOCUMENTTYPENOTINITIALIZED); FAILED(checked)) return checked;
  return KsNewOwnedPart<CKSDocumentTemplate>(*this, kIdsTemplateClass, kKsDocumentTemplatesLink, name,
                                             reinterpret_cast<IKSDocumentTemplate**>(documentTemplate));
}

HRESULT CKSDocumentType::GetDocumentTemplate(BSTR id, IDispatch** documentTemplate) {
  if (!documentTemplate) return Error().Raise(E_POINTER);
  *documentTemplate = nullptr;
  if (!Bound()) return NotBound();
  return KsOpenOwnedObject(*this, id, kKsDocumentTemplatesLink, IID_IKSDocumentTemplate,
                           reinterpret_cast<void**>(documentTemplate));
}

// ---- Single links

HRESULT CKSDocumentType::UniqueChildAs(REFGUID link, REFIID iid, HRESULT notBound, IDispatch** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!Bound()) return Error().Raise(notBound);
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(link, &child);
  if (hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_CANNOTGETUNIQUECHILD || (SUCCEEDED(hr) && !child)) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), iid, out);
}

// Every child over link goes first; a failure after that revokes the section's transaction.
HRESULT CKSDocumentType::ReplaceChildren(REFGUID link, IDispatch* model, HRESULT notBound) {
  if (const HRESULT checked = CheckWrite(notBound); FAILED(checked)) return checked;
  ComPtr<IKSObject> replacement;
  if (model) {
    HRESULT hr = KsGetPersistentObjectInterface(this, model, &replacement);
    if (FAILED(hr)) return hr;
  }
  bool changed = false;
  for (;;) {
    ComPtr<IKSObject> child;
    HRESULT hr = PersistentObject()->GetUniqueChild(link, &child);
    if (hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_CANNOTGETUNIQUECHILD || (SUCCEEDED(hr) && !child)) {
      Error().ClearErrorInfo();
      break;
    }
    if (SUCCEEDED(hr)) hr = PersistentObject()->RemoveChild(child.Get(), link);
    if (FAILED(hr)) {
      if (changed) GetSection()->Abort();
      return Error().TakeOver(hr, PersistentObject());
    }
    changed = true;
  }
  if (!replacement) return S_OK;
  HRESULT hr = PersistentObject()->AddRelation(nullptr, replacement.Get(), link, 1);
  if (FAILED(hr)) {
    if (changed) GetSection()->Abort();
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSDocumentType::get_ExtensionMapping(IDispatch** mapping) {
  return UniqueChildAs(kKsTypeExtensionMappingLink, kKsExtensionMappingIid, KSEDM_E_DOCUMENTTYPENOTINITIALIZED,
                       mapping);
}
HRESULT CKSDocumentType::putref_ExtensionMapping(IDispatch* mapping) {
  return ReplaceChildren(kKsTypeExtensionMappingLink, mapping, KSEDM_E_DOCUMENTTYPENOTINITIALIZED);
}

HRESULT CKSDocumentType::WorkflowDefinitions(LONG kind, IDispatch** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Bound()) return NotBound();
  if (kind < 0 || kind > 2) return Error().Raise(E_INVALIDARG);
  return KsConfigurationCollection(*this, kWorkflowDefsOfKind[kind], GUID_NULL, IID_IKSWorkflowDef,
                                   kIdsDefinitionPropertySet, reinterpret_cast<IKSTableViewCollection**>(definitions));
}

HRESULT CKSDocumentType::get_WorkflowDefinitionA(IDispatch** definition) {
  return UniqueChildAs(kKsTypeWorkflowDefALink, IID_IKSWorkflowDef, kWorkflowNotBound, definition);
}
HRESULT CKSDocumentType::putref_WorkflowDefinitionA(IDispatch* definition) {
  return ReplaceChildren(kKsTypeWorkflowDefALink, definition, kWorkflowNotBound);
}
HRESULT CKSDocumentType::get_WorkflowDefinitionB(IDispatch** definition) {
  return UniqueChildAs(kKsTypeWorkflowDefBLink, IID_IKSWorkflowDef, kWorkflowNotBound, definition);
}
HRESULT CKSDocumentType::putref_WorkflowDefinitionB(IDispatch* definition) {
  return ReplaceChildren(kKsTypeWorkflowDefBLink, definition, kWorkflowNotBound);
}

HRESULT CKSDocumentType::get_DefaultWorkflowState(IDispatch** state) {
  return UniqueChildAs(kKsDocumentTypeStateLink, IID_IKSWorkflowState, kWorkflowNotBound, state);
}
HRESULT CKSDocumentType::putref_DefaultWorkflowState(IDispatch* state) {
  return ReplaceChildren(kKsDocumentTypeStateLink, state, kWorkflowNotBound);
}

}  // namespace edm
