// The project definitions a folder outside any project offers for new projects. A definition with a folder type
// makes its project folder of that type, one without makes a plain folder; so what a folder offers follows from
// what it lets the caller create below it: with any type allowed, every definition (of the listed types and the
// plain ones); with only listed types, the definitions of those types; with neither, the typed ones alone.
#include "workflow/KsProjectDefinitionQueries.h"

#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "edm/KsQuerySets.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

constexpr ULONG kEqual = 1;

// The IDs of the rows of view (a table view of the object layer), in its order.
HRESULT RowIds(CKSEDMBase& caller, IUnknown* view, std::vector<GUID>* ids) {
  ComPtr<IKSTableView2> rows;
  HRESULT hr = caller.Error().Ask(view, IID_IKSTableView2, rows.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = rows->get_RowCount(&count))) return caller.Error().TakeOver(hr, rows.Get());
  ids->resize(static_cast<size_t>(count));
  for (LONG row = 0; row < count; ++row) {
    if (FAILED(hr = rows->GetRowId(row, &(*ids)[static_cast<size_t>(row)]))) {
      return caller.Error().TakeOver(hr, rows.Get());
    }
  }
  return S_OK;
}

// The members of definitions that may start a project outside any other.
HRESULT TopLevelOnly(CKSEDMBase& caller, IKSObjectQuery* definitions, IKSObjectQuery** result) {
  BStr path;
  HRESULT hr = KsPropertyPathOfText(caller.Error(), KsLoadStringCached(kIdsProjectPropertySet),
                                    KsLoadStringCached(kIdsAllowTopLevelProperty), &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kEqual};
  VariantValue allowed(true);
  hr = definitions->SelectByPaths(0, 1, paths, operators, allowed.Ptr(), 0, 0, result);
  if (SUCCEEDED(hr) && !*result) hr = E_UNEXPECTED;
  return FAILED(hr) ? caller.Error().TakeOver(hr, definitions) : S_OK;
}

// The members of definitions whose folder type is one of types.
HRESULT OfTypes(CKSEDMBase& caller, IKSObjectQuery* definitions, IKSObjectQuery* types, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> ofTypes;
  HRESULT hr = KsStepLink(caller.Error(), types, kKsProjectFolderTypeLink, false, false, &ofTypes);
  return FAILED(hr) ? hr : KsCombineQueries(caller.Error(), definitions, ofTypes.Get(), KsSetOperation::Intersect,
                                            result);
}

}  // namespace

HRESULT KsQueryProjectDefinitions(CKSEDMBase& caller, bool topLevel, bool anyType, IUnknown* folderTypes,
                                  IKSTableViewROCollection** out) {
  if (!out) return caller.Error().Raise(E_POINTER);
  *out = nullptr;
  ComPtr<IUnknown> store;
  HRESULT hr = caller.GetMetaStoreObject(&store);
  ComPtr<IKSObject> storeObject;
  if (SUCCEEDED(hr)) hr = caller.Error().Ask(store.Get(), IID_IKSObject, storeObject.ReleaseAndGetAddressOf());
  ComPtr<IKSObjectQuery> own, all, candidates;
  if (SUCCEEDED(hr)) {
    hr = storeObject->GetParentsQuery(&own);
    if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
    if (FAILED(hr)) return caller.Error().TakeOver(hr, storeObject.Get());
    hr = KsStepLink(caller.Error(), own.Get(), kKsProjectDefinitionEnvironmentLink, true, false, &all);
  }
  if (SUCCEEDED(hr)) {
    if (topLevel) {
      hr = TopLevelOnly(caller, all.Get(), &candidates);
    } else {
      candidates = all;
    }
  }
  // The plain definitions: those without a folder type.
  ComPtr<IKSObjectQuery> typeOfAny, typed, plain;
  if (SUCCEEDED(hr)) hr = KsStepLink(caller.Error(), candidates.Get(), kKsProjectFolderTypeLink, true, false, &typeOfAny);
  if (SUCCEEDED(hr)) hr = OfTypes(caller, candidates.Get(), typeOfAny.Get(), &typed);
  if (SUCCEEDED(hr)) {
    hr = KsCombineQueries(caller.Error(), candidates.Get(), typed.Get(), KsSetOperation::Subtract, &plain);
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> result;
  if (folderTypes) {
    std::vector<GUID> ids;
    ComPtr<IKSObjectQuery> listed;
    hr = RowIds(caller, folderTypes, &ids);
    if (SUCCEEDED(hr)) hr = KsQueryOfIds(caller.Error(), caller.GetSection(), candidates.Get(), ids, &listed);
    if (SUCCEEDED(hr)) hr = OfTypes(caller, candidates.Get(), listed.Get(), &result);
    if (SUCCEEDED(hr) && anyType) {
      ComPtr<IKSObjectQuery> withPlain;
      hr = KsCombineQueries(caller.Error(), result.Get(), plain.Get(), KsSetOperation::Unite, &withPlain);
      result = withPlain;
    }
  } else if (anyType) {
    result = candidates;
  } else {
    result = typed;
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = caller.GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return caller.Error().TakeOver(hr, caller.GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(KsLoadStringCached(kIdsProjectPropertySet), &columns);
  if (FAILED(hr)) return caller.Error().TakeOver(hr, metaStore.Get());
  return caller.QueryTableView(result.Get(), columns.Get(), -3, 0, out);
}

}  // namespace edm
