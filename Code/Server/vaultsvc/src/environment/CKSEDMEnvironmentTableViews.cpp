// The environment's read-only table views over property definitions: those of the document types' classes and
// those of the folder classes (the folder types' classes and the basic folder class), one row per definition with
// the columns of "PropertyDefPropertySet".
#include "CKSEDMEnvironment.h"

#include "KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsPersistentObjects.h"
#include "KsQuerySets.h"

#include <Com/BStr.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr OLECHAR kPropertyDefColumns[] = u"PropertyDefPropertySet";

}  // namespace

// The objects reached from query over links[0..count) in turn, in the query's context path.
HRESULT CKSEDMEnvironment::FollowLinks(IKSObjectQuery* query, const GUID* const* links, size_t count,
                                       IKSObjectQuery** out) {
  *out = nullptr;
  ComPtr<IKSObjectQuery> current(query);
  for (size_t i = 0; i < count; ++i) {
    ComPtr<IKSObjectQuery> next;
    HRESULT hr = KsStepLink(Error(), current.Get(), *links[i], true, false, &next);
    if (FAILED(hr)) return hr;
    current = std::move(next);
  }
  *out = current.Detach();
  return S_OK;
}

// The query that holds the environment's object alone, the start of every step.
HRESULT CKSEDMEnvironment::OwnQuery(IKSObjectQuery** query) {
  *query = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  hr = own->GetParentsQuery(query);
  if (SUCCEEDED(hr) && !*query) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, own) : S_OK;
}

// The definitions of the property sets of the classes in classes, as a read-only view with their columns.
HRESULT CKSEDMEnvironment::PropertyDefsView(IKSObjectQuery* classes, IDispatch** view) {
  static const GUID* const kToDefinitions[] = {&kKsClassPropertySetLink, &kKsPropertySetDefinitionLink};
  ComPtr<IKSObjectQuery> definitions;
  HRESULT hr = FollowLinks(classes, kToDefinitions, 2, &definitions);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> columns;
  hr = metaStore_->GetPropertySet(BStr(kPropertyDefColumns).Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSTableViewROCollection> rows;
  hr = QueryTableView(definitions.Get(), columns.Get(), -1, 0, &rows);
  if (FAILED(hr)) return hr;
  return Error().Ask(rows.Get(), IID_IDispatch, view);
}

HRESULT CKSEDMEnvironment::get_DocumentTypePropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, classes;
  HRESULT hr = OwnQuery(&own);
  static const GUID* const kToClasses[] = {&kKsDocumentTypesLink, &kKsDocumentClassLink};
  if (SUCCEEDED(hr)) hr = FollowLinks(own.Get(), kToClasses, 2, &classes);
  return FAILED(hr) ? hr : PropertyDefsView(classes.Get(), view);
}

HRESULT CKSEDMEnvironment::get_FolderTypePropertyDefsTableView(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> own, typeClasses;
  HRESULT hr = OwnQuery(&own);
  static const GUID* const kToClasses[] = {&kKsFolderTypesLink, &kKsTypeClassLink};
  if (SUCCEEDED(hr)) hr = FollowLinks(own.Get(), kToClasses, 2, &typeClasses);
  if (FAILED(hr)) return hr;
  // The basic folder class joins the folder types' classes.
  ComPtr<IKSClass> folderClass;
  if (FAILED(hr = KsGetFolderClass(this, metaStore_.Get(), &folderClass))) return hr;
  ComPtr<IKSObject> folderObject;
  hr = KsGetPersistentObjectInterface(this, folderClass.Get(), &folderObject);
  ComPtr<IKSObjectQuery> folderQuery, classes;
  if (SUCCEEDED(hr)) {
    hr = folderObject->GetParentsQuery(&folderQuery);
    if (SUCCEEDED(hr) && !folderQuery) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, folderObject.Get());
    hr = KsCombineQueries(Error(), typeClasses.Get(), folderQuery.Get(), KsSetOperation::Unite, &classes);
  }
  return FAILED(hr) ? hr : PropertyDefsView(classes.Get(), view);
}

}  // namespace edm
