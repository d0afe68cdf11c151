// The sets of objects the repository's value services work on: every document, every folder, and search scopes
// made from ID texts or from the rows of a table view. A folder named in a scope stands for its documents.
#include "repository/CKSDocumentRepository.h"

#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "edm/KsQuerySets.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace {

constexpr OLECHAR kFileSystemSet[] = u"KSFSObjectPropertySet";
constexpr OLECHAR kIsFolderName[] = u"_PET4_LOCAL_ISFOLDER";
constexpr LONG kEveryContext = 1;
constexpr ULONG kEqual = 1;

}  // namespace

HRESULT CKSDocumentRepository::QueryAllDocuments(bool allContexts, IKSObjectQuery** documents) {
  *documents = nullptr;
  ComPtr<IKSObjectQuery> all;
  HRESULT hr = Section()->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  hr = all->Navigate1(kKsDocumentContainmentLink, allContexts ? kEveryContext : 0, documents);
  if (SUCCEEDED(hr) && !*documents) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, all.Get()) : S_OK;
}

HRESULT CKSDocumentRepository::QueryAllFolders(IKSObjectQuery** folders) {
  *folders = nullptr;
  ComPtr<IKSObjectQuery> all, roots, filed;
  HRESULT hr = Section()->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = all->Navigate1(kKsRootFolderLink, kEveryContext, &roots)) ||
      FAILED(hr = all->Navigate1(kKsFolderContainmentLink, kEveryContext, &filed))) {
    return Error().TakeOver(hr, all.Get());
  }
  if (!roots || !filed) return Error().Raise(E_UNEXPECTED);
  return edm::KsCombineQueries(Error(), roots.Get(), filed.Get(), edm::KsSetOperation::Unite, folders);
}

HRESULT CKSDocumentRepository::ScopeFromIds(SAFEARRAY* ids, bool subFolders, IKSObjectQuery** scope) {
  *scope = nullptr;
  if (!ids || SafeArrayGetDim(ids) != 1) return Error().Raise(E_INVALIDARG);
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(ids, 1, &lower);
  SafeArrayGetUBound(ids, 1, &upper);
  std::vector<GUID> objects;
  HRESULT hr = S_OK;
  for (LONG i = lower; i <= upper; ++i) {
    BStr text;
    if (FAILED(hr = SafeArrayGetElement(ids, &i, &text))) return Error().Raise(hr);
    GUID id{};
    if (FAILED(hr = Section()->IdFromString(text.Get(), &id))) return Error().TakeOver(hr, Section());
    // An object named by its ID joins the scope only when the user may read it: the engine hides unreadable
    // objects from what it finds, but a set made of given IDs is not found.
    ComPtr<IKSObject> named;
    hr = Section()->OpenObject(id, &named);
    if (hr == E_ACCESSDENIED) {
      Error().ClearErrorInfo();
      continue;
    }
    objects.push_back(id);
  }
  ComPtr<IKSObjectQuery> all, given, folders, tree, filed, documents, rest;
  hr = Section()->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = edm::KsQueryOfIds(Error(), Section(), all.Get(), objects, &given))) return hr;
  // The folders among them give way to the documents filed in them.
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), kFileSystemSet, kIsFolderName, &path, nullptr, nullptr))) return hr;
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kEqual};
  VariantValue isFolder(true), notFolder(false);
  hr = given->SelectByPaths(0, 1, paths, operators, isFolder.Ptr(), kEveryContext, 0, &folders);
  if (SUCCEEDED(hr) && !folders) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, given.Get());
  if (subFolders) {
    if (FAILED(hr = edm::KsSubtree(Error(), folders.Get(), kKsFolderContainmentLink, true, &tree))) return hr;
  } else {
    tree = folders;
  }
  hr = tree->Navigate1(kKsDocumentContainmentLink, kEveryContext, &filed);
  if (SUCCEEDED(hr) && !filed) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, tree.Get());
  hr = filed->SelectByPaths(0, 1, paths, operators, notFolder.Ptr(), kEveryContext, 0, &documents);
  if (SUCCEEDED(hr) && !documents) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, filed.Get());
  if (FAILED(hr = edm::KsCombineQueries(Error(), given.Get(), folders.Get(), edm::KsSetOperation::Subtract, &rest))) {
    return hr;
  }
  return edm::KsCombineQueries(Error(), rest.Get(), documents.Get(), edm::KsSetOperation::Unite, scope);
}

HRESULT CKSDocumentRepository::ScopeFromTableView(IUnknown* view, IKSObjectQuery** scope) {
  *scope = nullptr;
  ComPtr<IKSTableView> rows;
  if (!view || FAILED(view->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)))) {
    return Error().Raise(E_INVALIDARG);
  }
  LONG count = 0;
  HRESULT hr = rows->get_RowCount(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());
  std::vector<GUID> objects;
  for (LONG row = 0; row < count; ++row) {
    BStr text;
    if (FAILED(hr = rows->GetRowIdText(row, &text))) return Error().TakeOver(hr, rows.Get());
    GUID id{};
    if (FAILED(hr = Section()->IdFromString(text.Get(), &id))) return Error().TakeOver(hr, Section());
    objects.push_back(id);
  }
  ComPtr<IKSObjectQuery> all;
  hr = Section()->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  // No rows: a scope that holds nothing.
  if (objects.empty()) return edm::KsEmptyQueryLike(Error(), all.Get(), scope);
  return edm::KsQueryOfIds(Error(), Section(), all.Get(), objects, scope);
}

HRESULT CKSDocumentRepository::SearchScopeFromDocuments(VARIANT references, IDispatch** scope) {
  return Error().Guard([&] {
    if (!scope) return Error().Raise(E_POINTER);
    *scope = nullptr;
    const VARIANT* value = (references.vt & VT_BYREF) && references.pvarVal && references.vt == (VT_BYREF | VT_VARIANT)
                               ? references.pvarVal
                               : &references;
    SAFEARRAY* ids = nullptr;
    if (value->vt == (VT_ARRAY | VT_BSTR)) {
      ids = value->parray;
    } else if (value->vt == (VT_BYREF | VT_ARRAY | VT_BSTR) && value->pparray) {
      ids = *value->pparray;
    } else {
      return Error().Raise(E_INVALIDARG);
    }
    if (!ids || SafeArrayGetDim(ids) != 1) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> query;
    HRESULT hr = ScopeFromIds(ids, false, &query);
    if (FAILED(hr)) return hr;
    return Error().Ask(query.Get(), IID_IDispatch, scope);
  });
}
