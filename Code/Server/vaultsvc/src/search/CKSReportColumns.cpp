// The report's column set, the paths of its columns and the templates it holds.
#include "CKSReport.h"

#include "doctype/KsDocTypeMakers.h"
#include "KsColumnSet.h"
#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "KsObjectId.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsSearchIds.h"
#include "edm/KsSearchNames.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsSelection.h>

#include <string>
#include <vector>

namespace edm {

namespace {

// Frees the texts of a column path list that was not handed out.
struct PathList {
  std::vector<BSTR> paths;
  ~PathList() {
    for (BSTR path : paths) SysFreeString(path);
  }
};

}  // namespace

// ---- Column set

HRESULT CKSReport::get_PropertyDefCollection(IDispatch** collection) {
  HRESULT hr = Start(collection);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = PersistentObject()->GetUniqueChild(kKsReportColumnsLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return CreateColumnSet(collection);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return KsColumnSet(*this, kKsReportColumnsLink, collection);
}

// A report lists at least the documents' names: the new set starts with the display name.
HRESULT CKSReport::CreateColumnSet(IDispatch** collection) {
  ComPtr<IDispatch> made;
  HRESULT hr = KsColumnSet(*this, kKsReportColumnsLink, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> set;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(metaStore->GetPropertySet(KsLoadStringCached(kIdsCommonPropertySet), &set),
                                 metaStore.Get());
  }
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(set->GetPropertyDef(KsLoadStringCached(kIdsSearchDisplayName), &definition),
                                 set.Get());
  }
  ComPtr<IKSStoredPropertyDefCollection> columns;
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), kKsStoredPropertyDefCollectionIid, columns.ReleaseAndGetAddressOf());
  ComPtr<IKSTableViewCollection> definitions;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(columns->get_PropertyDefs(&definitions), columns.Get());
  if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, definitions.Get(), definition.Get(), -1);
  if (FAILED(hr)) {
    GetSection()->Abort();  // the set is made and linked already: never commit it without its first column
    return hr;
  }
  *collection = made.Detach();
  return S_OK;
}

// ---- Column paths

HRESULT CKSReport::GetColumnPaths(SAFEARRAY** paths, LONG* count) {
  if (paths) *paths = nullptr;
  if (count) *count = 0;
  if (!Bound()) return NotBound();
  if (!paths || !count) return Error().Raise(E_POINTER);
  ComPtr<IDispatch> collection;
  HRESULT hr = get_PropertyDefCollection(&collection);
  if (FAILED(hr)) return hr;
  ComPtr<IKSStoredPropertyDefCollection> columns;
  hr = Error().Ask(collection.Get(), kKsStoredPropertyDefCollectionIid, columns.ReleaseAndGetAddressOf());
  ComPtr<IKSTableViewCollection> definitions;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(columns->get_PropertyDefs(&definitions), columns.Get());
  LONG items = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(definitions->get_Count(&items), definitions.Get());
  LONG calculated = 0;
  if (SUCCEEDED(hr)) hr = GetPropertyLong(kIdsCalculatedColumns, &calculated);
  if (FAILED(hr)) return hr;
  PathList list;
  for (LONG i = 0; i < items; ++i) {  // the collection counts from 0
    VariantValue index(i);
    VariantValue item;
    hr = definitions->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, definitions.Get());
    BSTR path = nullptr;
    hr = ColumnPath(item.Get(), &path);
    if (FAILED(hr)) return hr;
    list.paths.push_back(path);
  }
  if (calculated != 0) {
    BSTR path = nullptr;
    hr = FolderColumnPath(&path);
    if (FAILED(hr)) return hr;
    list.paths.push_back(path);
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(list.paths.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(list.paths.size()); ++i) {
    hr = SafeArrayPutElement(array, &i, list.paths[static_cast<size_t>(i)]);  // copies the text
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  *paths = array;
  *count = static_cast<LONG>(list.paths.size());
  return S_OK;
}

HRESULT CKSReport::ColumnPath(const VARIANT& item, BSTR* path) {
  if (item.vt != VT_DISPATCH || !item.pdispVal) return Error().Raise(E_UNEXPECTED);
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = Error().Ask(item.pdispVal, IID_DKSPropertyDef2, definition.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr name;
  hr = definition->get_InternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  ComPtr<IKSPropertySet> set;
  hr = definition->get_PropertySet(&set);
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  BStr setName;
  hr = set->get_InternalName(&setName);
  if (FAILED(hr)) return Error().TakeOver(hr, set.Get());
  return KsBuildPropertyPathOf(Error(), definition.Get(), GetSection(), nullptr, setName.Get(),
                               name.Get() ? name.Get() : u"", path);
}

HRESULT CKSReport::FolderColumnPath(BSTR* path) {
  OLECHAR link[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(kKsDocumentContainmentLink, link);
  const std::u16string text = u"*" + std::u16string(link) + u"%";
  *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Templates

HRESULT CKSReport::get_DocumentTemplates(IDispatch** templates) {
  HRESULT hr = Start(templates);
  if (FAILED(hr)) return hr;
  return KsOwnedCollection(*this, kKsOwnedTemplatesLink, GUID_NULL, IID_IKSDocumentTemplate,
                           kIdsTemplatePropertySet, reinterpret_cast<IKSTableViewCollection**>(templates));
}

HRESULT CKSReport::NewDocumentTemplate(BSTR name, IDispatch** documentTemplate) {
  HRESULT hr = Start(documentTemplate);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfClass(*this, kIdsTemplateClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocumentTemplate> made;
  hr = KsMakeDocumentTemplate(Error(), Module(), object.Get(), PersistentObject(), name, &made, kKsOwnedTemplatesLink);
  if (SUCCEEDED(hr)) {
    hr = PersistentObject()->AddRelation(nullptr, object.Get(), kKsOwnedTemplatesLink, 1);
    if (FAILED(hr)) Error().TakeOver(hr, PersistentObject());
  }
  if (FAILED(hr)) {
    GetSection()->Abort();  // the template's object exists already: never commit it without its owner
    return hr;
  }
  *documentTemplate = made.Detach();
  return S_OK;
}

HRESULT CKSReport::GetDocumentTemplate(BSTR id, IDispatch** documentTemplate) {
  HRESULT hr = Start(documentTemplate);
  if (FAILED(hr)) return hr;
  return KsOpenOwnedObject(*this, id, kKsOwnedTemplatesLink, IID_IKSDocumentTemplate,
                           reinterpret_cast<void**>(documentTemplate));
}

}  // namespace edm
