#include "CKSDocumentSearch.h"

#include "CKSSectionContextTexts.h"
#include "edm/KsContainerLookups.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "edm/KsQuerySets.h"
#include "edm/KsSearchNames.h"
#include "edm/CKSEDMBase.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsedmRepository.h>

#include <vector>

namespace edm {

namespace {

constexpr const OLECHAR kExecutePrivilege[] = u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE";
constexpr const OLECHAR kIsFolderName[] = u"_PET4_LOCAL_ISFOLDER";
constexpr LONG kEqual = 1;
// The execute privilege is granted per query: its key joined with the query's internal name.
constexpr LONG kQualifiedByName = 1;

// The path of a file-system object property ("KSFSObjectPropertySet" and the coded name).
HRESULT FileSystemPath(CKSError& error, const OLECHAR* codedName, BSTR* path) {
  return KsPropertyPathOfText(error, KsLoadStringCached(kIdsFileSystemPropertySet), codedName, path,
                              nullptr, nullptr);
}

// Runs step on query's pointer in place: a step replaces the query it is given (or releases it and leaves null).
template <class Step>
HRESULT InPlace(ComPtr<IKSObjectQuery>& query, Step step) {
  IKSObjectQuery* raw = query.Detach();
  HRESULT hr = step(&raw);
  query.Attach(raw);
  return hr;
}

}  // namespace

HRESULT CKSDocumentSearch::NeedSection() {
  return repository_.GetSection() ? S_OK : repository_.Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
}

HRESULT CKSDocumentSearch::Narrow(IKSObjectQuery** query, IKSObjectQuery* by) {
  ComPtr<IKSObjectQuery> narrowed;
  HRESULT hr = KsCombineQueries(repository_.Error(), *query, by, KsSetOperation::Intersect, &narrowed);
  if (FAILED(hr)) return hr;
  (*query)->Release();
  *query = narrowed.Detach();
  return S_OK;
}

// ---- Privilege and scope

HRESULT CKSDocumentSearch::CheckExecutePrivilege(const KsSearchDefinition& query) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (!query.global) return S_OK;
  if (!query.object) return repository_.Error().Raise(E_INVALIDARG);
  return repository_.CheckPrivilegeOn(query.object.Get(), kExecutePrivilege, kQualifiedByName,
                                     KSEDM_E_NOPRIVILEGETOEXECUTEGSQ);
}

HRESULT CKSDocumentSearch::PrepareDocumentQuery(const KsSearchDefinition& query, IUnknown* scope,
                                                IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  if (!documents) return error.Raise(E_INVALIDARG);
  *documents = nullptr;
  if (HRESULT hr = CheckExecutePrivilege(query); FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> scopeQuery;
  if (scope && FAILED(scope->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&scopeQuery)))) {
    return error.Raise(E_INVALIDARG);
  }
  ComPtr<IKSObjectQuery> built;
  HRESULT hr = BuildChecked(query, false, &built);
  if (SUCCEEDED(hr) && scopeQuery) hr = InPlace(built, [&](IKSObjectQuery** q) { return Narrow(q, scopeQuery.Get()); });
  if (SUCCEEDED(hr)) *documents = built.Detach();
  return hr;
}

// ---- The search

HRESULT CKSDocumentSearch::BuildSearchQuery(const KsSearchDefinition& query, bool allContexts,
                                            IKSObjectQuery** documents) {
  if (!documents) return repository_.Error().Raise(E_INVALIDARG);
  *documents = nullptr;
  if (HRESULT hr = CheckExecutePrivilege(query); FAILED(hr)) return hr;
  return BuildChecked(query, allContexts, documents);
}

HRESULT CKSDocumentSearch::BuildChecked(const KsSearchDefinition& query, bool allContexts,
                                        IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  if (!documents) return error.Raise(E_INVALIDARG);
  *documents = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return error.Guard([&] {
    ComPtr<IKSObjectQuery> area;
    if (query.searchArea == 1 || query.searchArea == 2) {
      HRESULT hr = GetDocumentSearchArea(query.areaPath.c_str(), query.searchArea == 1, allContexts,
                                         query.hybridParts, &area);
      if (hr == KSOM_E_OBJECTNOTFOUND) {  // no such folder: nothing to find
        error.ClearErrorInfo();
        ComPtr<IKSObjectQuery> all;
        hr = AllDocuments(allContexts, &all);
        return SUCCEEDED(hr) ? KsEmptyQueryLike(error, all.Get(), documents) : hr;
      }
      if (FAILED(hr)) return hr;
    }
    ComPtr<IKSObjectQuery> result;
    HRESULT hr = BaseQuery(query, allContexts, &result);
    if (SUCCEEDED(hr) && area) hr = InPlace(result, [&](IKSObjectQuery** q) { return Narrow(q, area.Get()); });
    if (SUCCEEDED(hr)) hr = ApplyConditions(query, allContexts, result);
    if (SUCCEEDED(hr)) *documents = result.Detach();
    return hr;
  });
}

HRESULT CKSDocumentSearch::ApplyConditions(const KsSearchDefinition& query, bool allContexts,
                                           ComPtr<IKSObjectQuery>& result) {
  CKSFilterQueryBuilder builder(repository_);
  builder.SetAllContexts(allContexts);
  builder.SetContentSearch(contentSearch_);
  CKSSectionContextTexts sectionTexts(repository_.GetSection());
  builder.SetContextTexts(contextTexts_ ? contextTexts_ : &sectionTexts);
  builder.SetUserMode(!allContexts && InUserMode());
  std::vector<IKSPropertyFilter*> filters;
  for (const auto& filter : query.filters) filters.push_back(filter.Get());
  HRESULT hr = InPlace(result, [&](IKSObjectQuery** q) {
    return builder.Build(filters.data(), filters.size(), query.logicalOr, q);
  });
  if (SUCCEEDED(hr) && !query.wildcard.empty()) {
    hr = InPlace(result, [&](IKSObjectQuery** q) { return builder.ApplyNamePattern(query.wildcard.c_str(), q); });
  }
  if (SUCCEEDED(hr) && query.changedSince > 0) {
    hr = InPlace(result, [&](IKSObjectQuery** q) { return ApplyChangedSince(query.changedSince, q); });
  }
  return hr;
}

bool CKSDocumentSearch::InUserMode() {
  bool has = false, userMode = false;
  if (!context_ || FAILED(context_->GetWorkPackageContext(repository_.Error(), &has, &userMode))) return false;
  return has && userMode;
}

HRESULT CKSDocumentSearch::BaseQuery(const KsSearchDefinition& query, bool allContexts, IKSObjectQuery** base) {
  CKSError& error = repository_.Error();
  bool everyDocument = allContexts || query.outOfScope;
  bool userMode = false;
  if (!everyDocument) {
    bool has = false;
    if (context_) {
      HRESULT hr = context_->GetWorkPackageContext(error, &has, &userMode);
      if (FAILED(hr)) return hr;
    }
    everyDocument = !has;  // outside a work-package context every document is in scope
  }
  ComPtr<IKSObjectQuery> all, types, result;
  HRESULT hr = AllDocuments(allContexts, &all);
  if (SUCCEEDED(hr)) hr = DocumentTypes(query, all.Get(), &types);
  if (FAILED(hr)) return hr;
  const LONG contextFlags = kKsContextDocuments | (userMode ? kKsContextUserMode : 0) |
                            (query.hybridParts ? kKsContextHybridParts : 0);
  if (types) {
    if (FAILED(hr = DocumentsOfTypes(types.Get(), all.Get(), &result))) return hr;
  } else if (everyDocument) {
    result = all;
  }
  if (!everyDocument) {
    ComPtr<IKSObjectQuery> context;
    if (FAILED(hr = context_->QueryDocumentsByContextPath(error, contextFlags, &context))) return hr;
    if (!context) return error.Raise(E_UNEXPECTED);
    if (!result) {
      result = context;
    } else if (FAILED(hr = InPlace(result, [&](IKSObjectQuery** q) { return Narrow(q, context.Get()); }))) {
      return hr;
    }
  }
  *base = result.Detach();
  return S_OK;
}

HRESULT CKSDocumentSearch::AllDocuments(bool allContexts, IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObjectQuery> objects, selected;
  HRESULT hr = repository_.GetSection()->CreateQuery(1, allContexts ? 1 : 0, &objects);
  if (FAILED(hr)) return error.TakeOver(hr, repository_.GetSection());
  if (!objects) return error.Raise(E_UNEXPECTED);
  BStr path;
  if (FAILED(hr = FileSystemPath(error, kIsFolderName, &path))) return hr;
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kEqual};
  VariantValue notFolder(false);
  hr = objects->SelectByPaths(0, 1, paths, operators, notFolder.Ptr(), allContexts ? 1 : 0, 1, &selected);
  if (FAILED(hr)) return error.TakeOver(hr, objects.Get());
  if (!selected) return KsEmptyQueryLike(error, objects.Get(), documents);
  *documents = selected.Detach();
  return S_OK;
}

// The document types of the query (null when it has none): a stored query's over its type links, a transient
// query's as given.
HRESULT CKSDocumentSearch::DocumentTypes(const KsSearchDefinition& query, IKSObjectQuery* like,
                                         IKSObjectQuery** types) {
  CKSError& error = repository_.Error();
  std::vector<GUID> ids;
  HRESULT hr = S_OK;
  if (!query.transient && query.object) {
    LONG count = 0;
    if (FAILED(hr = query.object->GetChildCount(kKsFilterDocumentTypeLink, &count))) {
      return error.TakeOver(hr, query.object.Get());
    }
    if (count == 0) return S_OK;
    GUID id{};
    if (FAILED(hr = query.object->GetID(&id))) return error.TakeOver(hr, query.object.Get());
    ComPtr<IKSObjectQuery> self;
    if (FAILED(hr = KsQueryOfIds(error, repository_.GetSection(), like, {id}, &self))) return hr;
    return KsStepLink(error, self.Get(), kKsFilterDocumentTypeLink, true, true, types);
  }
  for (const auto& type : query.documentTypes) {
    if (!type) return error.Raise(E_UNEXPECTED);
    GUID id{};
    if (FAILED(hr = type->GetID(&id))) return error.TakeOver(hr, type.Get());
    ids.push_back(id);
  }
  if (ids.empty()) return S_OK;
  return KsQueryOfIds(error, repository_.GetSection(), like, ids, types);
}

// The documents among all whose class a document type of types links.
HRESULT CKSDocumentSearch::DocumentsOfTypes(IKSObjectQuery* types, IKSObjectQuery* all, IKSObjectQuery** documents) {
  return KsInstancesOfTypes(repository_.Error(), repository_.GetSection(), types, kKsDocumentClassLink, all,
                            documents);
}

HRESULT CKSDocumentSearch::ApplyChangedSince(DATE since, IKSObjectQuery** query) {
  ComPtr<IKSObjectQuery> changed;
  HRESULT hr = KsChangedSince(repository_.Error(), *query, since, &changed);
  if (FAILED(hr)) return hr;
  (*query)->Release();
  *query = changed.Detach();
  return S_OK;
}

// ---- The search area

HRESULT CKSDocumentSearch::IsFolder(IKSObject* object, bool* folder) {
  CKSError& error = repository_.Error();
  BStr path;
  HRESULT hr = FileSystemPath(error, kIsFolderName, &path);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(hr = error.Ask(object, IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf()))) return hr;
  VariantValue value;
  if (FAILED(hr = extended->GetAttribute(path.Get(), value.Ptr()))) return error.TakeOver(hr, extended.Get());
  *folder = value.Type() == VT_BOOL && value.Get().boolVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentSearch::GetDocumentSearchArea(const OLECHAR* path, bool wholeSubtree, bool allContexts,
                                                 bool hybridParts, IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  if (!documents) return error.Raise(E_INVALIDARG);
  *documents = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  HRESULT hr = OpenFolderAtPath(path, &object);
  if (FAILED(hr)) return hr;
  return KsLookupInContainer(&repository_, object.Get(), wholeSubtree, allContexts, &kKsFolderContainmentLink,
                             &kKsDocumentContainmentLink, hybridParts ? &kKsRelatedItemLink : nullptr, documents);
}

HRESULT CKSDocumentSearch::OpenFolderAtPath(const OLECHAR* path, IKSObject** folderObject) {
  CKSError& error = repository_.Error();
  if (!folderObject) return error.Raise(E_INVALIDARG);
  *folderObject = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  BStr pathText(path ? path : u"");
  BStr idText;
  // Paths are the repository's: asked through its own interface, so the search names no class above it.
  ComPtr<IKSDocumentRepository> paths;
  HRESULT hr = error.Ask(static_cast<IDispatch*>(&repository_), IID_IKSDocumentRepository,
                         paths.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = paths->PathToID(pathText.Get(), &idText);
  if (FAILED(hr)) return hr;
  GUID id{};
  ComPtr<IKSObject> object;
  IKSInternalSection* section = repository_.GetSection();
  if (FAILED(hr = section->IdFromString(idText.Get(), &id)) || FAILED(hr = section->OpenObject(id, &object))) {
    return error.TakeOver(hr, section);
  }
  bool folder = false;
  if (FAILED(hr = IsFolder(object.Get(), &folder))) return hr;
  if (!folder) return error.Raise(KSOM_E_OBJECTNOTFOUND);
  *folderObject = object.Detach();
  return S_OK;
}

}  // namespace edm
