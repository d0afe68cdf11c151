#include "CKSFolderQueryBuilder.h"

#include "edm/CKSEDMBase.h"
#include "CKSDocumentSearch.h"
#include "CKSFilterConditions.h"
#include "CKSFilterQueryBuilder.h"
#include "CKSSectionContextTexts.h"
#include "search/KsCollectionItems.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsQuerySets.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <utility>

namespace edm {

namespace {

// A text "%...%" around at least one character stays text: the placeholders in it are expanded later.
bool KeepsPlaceholderText(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return false;
  const std::u16string_view text(value.bstrVal, SysStringLen(value.bstrVal));
  return text.size() > 2 && text.front() == u'%' && text.back() == u'%';
}

// *query (counted) replaced by made.
void Replace(IKSObjectQuery** query, ComPtr<IKSObjectQuery>& made) {
  IKSObjectQuery* old = *query;
  *query = made.Detach();
  old->Release();
}

}  // namespace

HRESULT CKSFolderQueryBuilder::NeedSection() {
  return repository_.GetSection() ? S_OK : repository_.Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
}

HRESULT CKSFolderQueryBuilder::Narrow(ComPtr<IKSObjectQuery>& result, IKSObjectQuery* by) {
  ComPtr<IKSObjectQuery> narrowed;
  HRESULT hr = KsCombineQueries(repository_.Error(), result.Get(), by, KsSetOperation::Intersect, &narrowed);
  if (SUCCEEDED(hr)) result = narrowed;
  return hr;
}

// ---- Property conditions

HRESULT CKSFolderQueryBuilder::ReadPropertyCondition(IKSPropertyFilter* filter, KsFilterCondition* condition,
                                                     bool* noDefinition) {
  CKSError& error = repository_.Error();
  if (!condition || !noDefinition) return error.Raise(E_POINTER);
  *condition = KsFilterCondition();
  *noDefinition = false;
  if (!filter) return error.Raise(E_INVALIDARG);
  CKSFilterQueryBuilder reader(repository_);
  KsFilterInput input;
  HRESULT hr = reader.ReadFilter(filter, &input);
  if (SUCCEEDED(hr) && CKSFilterConditions::IsNoValueMarker(input.value.Get())) input.value.Ptr()->vt = VT_NULL;
  const VARTYPE vt = input.value.Type();
  if (SUCCEEDED(hr) && input.hasDefinition && vt != VT_EMPTY && vt != VT_NULL &&
      !KeepsPlaceholderText(input.value.Get())) {
    hr = CKSFilterConditions::ConvertToPropertyType(input.type, input.value.Ptr());
    if (FAILED(hr)) error.Raise(hr);
  }
  if (FAILED(hr)) return hr;
  *noDefinition = !input.hasDefinition;
  condition->definitionId = std::move(input.definitionId);
  condition->setName = std::move(input.setName);
  condition->propertyName = std::move(input.propertyName);
  condition->op = input.op;
  condition->value = std::move(input.value);
  return S_OK;
}

HRESULT CKSFolderQueryBuilder::ApplyPropertyConditions(IKSFolderSearchQuery* filter, IKSObjectQuery** query) {
  CKSError& error = repository_.Error();
  if (!filter || !query || !*query) return error.Raise(E_INVALIDARG);
  std::vector<ComPtr<IKSPropertyFilter>> filters;
  HRESULT hr = ReadFilters(filter, &filters);
  VARIANT_BOOL logicalOr = VARIANT_FALSE;
  if (SUCCEEDED(hr) && !filters.empty()) hr = error.TakeOverFailure(filter->get_LogicalOr(&logicalOr), filter);
  if (FAILED(hr)) return hr;
  return ApplyPropertyConditions(filters, logicalOr != VARIANT_FALSE, query);
}

HRESULT CKSFolderQueryBuilder::ApplyPropertyConditions(const std::vector<ComPtr<IKSPropertyFilter>>& filters,
                                                       bool anyMode, IKSObjectQuery** query) {
  CKSError& error = repository_.Error();
  if (!query || !*query) return error.Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (filters.empty()) return S_OK;
  return error.Guard([&] {
    std::vector<KsFilterCondition> conditions;
    bool unnamed = false;
    for (const ComPtr<IKSPropertyFilter>& filter : filters) {
      KsFilterCondition condition;
      bool noDefinition = false;
      HRESULT hr = ReadPropertyCondition(filter.Get(), &condition, &noDefinition);
      if (FAILED(hr)) return hr;
      if (noDefinition) {
        unnamed = true;
      } else {
        conditions.push_back(std::move(condition));
      }
    }
    ComPtr<IKSObjectQuery> result;
    // A filter without a property matches no folder: with "all" nothing meets the filters, and with "any" only
    // the other filters can.
    if (conditions.empty() || (unnamed && !anyMode)) {
      HRESULT hr = KsEmptyQueryLike(error, *query, &result);
      if (SUCCEEDED(hr)) Replace(query, result);
      return hr;
    }
    std::vector<VARIANT> values;
    for (KsFilterCondition& c : conditions) values.push_back(c.value.Get());  // expanded in place, then put back
    CKSSectionContextTexts sectionTexts(repository_.GetSection());
    HRESULT hr = KsExpandContextPlaceholders(error, contextTexts_ ? contextTexts_ : &sectionTexts, values.size(),
                                             values.data());
    for (size_t i = 0; i < conditions.size(); ++i) *conditions[i].value.Ptr() = values[i];
    if (FAILED(hr)) return hr;
    std::vector<const KsFilterCondition*> pointers;
    for (const KsFilterCondition& c : conditions) pointers.push_back(&c);
    CKSFilterQueryBuilder selector(repository_);
    selector.SetAllContexts(true);
    hr = selector.SelectByConditions(pointers, anyMode, *query, &result);
    if (SUCCEEDED(hr)) Replace(query, result);
    return hr;
  });
}

// A stored filter's property filters from its links, another's from its collection.
HRESULT CKSFolderQueryBuilder::ReadFilters(IKSFolderSearchQuery* filter, std::vector<ComPtr<IKSPropertyFilter>>* filters) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObject> object;
  if (StoredObject(filter, &object)) {
    return KsLinkedModelObjectsAs(error, repository_.GetSection(), object.Get(), kKsPropertyFilterOwnerLink,
                                  IID_IKSPropertyFilter, filters);
  }
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = error.TakeOverFailure(filter->get_PropertyFilters(&collection), filter);
  return SUCCEEDED(hr) ? KsCollectionItemsAs(error, collection.Get(), IID_IKSPropertyFilter, filters) : hr;
}

// Whether query is bound to a persistent object (into *object).
bool CKSFolderQueryBuilder::StoredObject(IUnknown* query, IKSObject** object) {
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> stored;
  if (SUCCEEDED(query->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->GetPersistentObject(&stored)) &&
      SUCCEEDED(stored->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object)))) {
    return true;
  }
  repository_.Error().ClearErrorInfo();
  return false;
}

// ---- The folder query

HRESULT CKSFolderQueryBuilder::BuildFolderQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders) {
  CKSError& error = repository_.Error();
  if (!folders) return error.Raise(E_POINTER);
  *folders = nullptr;
  if (!query) return error.Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return error.Guard([&] { return Build(query, scope, folders); });
}

HRESULT CKSFolderQueryBuilder::Build(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders) {
  CKSError& error = repository_.Error();
  ComPtr<IKSFolderSearchQuery> folderQuery;
  if (FAILED(query->QueryInterface(IID_IKSFolderSearchQuery, reinterpret_cast<void**>(&folderQuery)))) {
    return error.Raise(E_INVALIDARG);
  }
  ComPtr<IKSObjectQuery> all, area, result;
  HRESULT hr = AllFolders(&all);
  bool empty = false;
  if (SUCCEEDED(hr)) hr = ApplySearchArea(query, area, &empty);
  if (SUCCEEDED(hr) && empty) return KsEmptyQueryLike(error, all.Get(), folders);
  if (SUCCEEDED(hr)) hr = BaseQuery(folderQuery.Get(), &result);
  if (SUCCEEDED(hr) && area) hr = Narrow(result, area.Get());
  if (SUCCEEDED(hr)) {
    IKSObjectQuery* raw = result.Detach();
    hr = ApplyPropertyConditions(folderQuery.Get(), &raw);
    result.Attach(raw);
  }
  if (SUCCEEDED(hr)) hr = ApplyNameAndDate(query, result);
  if (SUCCEEDED(hr) && scope) hr = ApplyScope(scope, result);
  if (SUCCEEDED(hr)) *folders = result.Detach();
  return hr;
}

HRESULT CKSFolderQueryBuilder::ApplySearchArea(IUnknown* query, ComPtr<IKSObjectQuery>& area, bool* empty) {
  CKSError& error = repository_.Error();
  ComPtr<IKSSearchArea> searchArea;
  if (FAILED(query->QueryInterface(IID_IKSSearchArea, reinterpret_cast<void**>(&searchArea)))) return S_OK;
  LONG kind = 0;
  BStr path;
  HRESULT hr = error.TakeOverFailure(searchArea->get_SearchArea(&kind), searchArea.Get());
  if (SUCCEEDED(hr) && (kind == 1 || kind == 2)) {
    hr = error.TakeOverFailure(searchArea->get_LimitToFolderPath(&path), searchArea.Get());
    if (SUCCEEDED(hr)) hr = GetFolderSearchArea(path.Get() ? path.Get() : u"", kind == 1, &area);
    if (hr == KSOM_E_OBJECTNOTFOUND) {  // no such folder: nothing to find
      error.ClearErrorInfo();
      *empty = true;
      return S_OK;
    }
  }
  return hr;
}

HRESULT CKSFolderQueryBuilder::GetFolderSearchArea(const OLECHAR* path, bool wholeSubtree, IKSObjectQuery** folders) {
  CKSError& error = repository_.Error();
  if (!folders) return error.Raise(E_POINTER);
  *folders = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  CKSDocumentSearch search(repository_);
  ComPtr<IKSObject> folder;
  HRESULT hr = search.OpenFolderAtPath(path, &folder);
  GUID id{};
  if (SUCCEEDED(hr) && FAILED(hr = folder->GetID(&id))) error.TakeOver(hr, folder.Get());
  ComPtr<IKSObjectQuery> any, self;
  if (SUCCEEDED(hr) && FAILED(hr = repository_.GetSection()->CreateQuery(1, 1, &any))) {
    error.TakeOver(hr, repository_.GetSection());
  }
  if (SUCCEEDED(hr) && !any) hr = error.Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr)) hr = KsQueryOfIds(error, repository_.GetSection(), any.Get(), {id}, &self);
  if (FAILED(hr)) return hr;
  if (wholeSubtree) return KsSubtree(error, self.Get(), kKsFolderContainmentLink, true, folders);
  return KsStepLink(error, self.Get(), kKsFolderContainmentLink, true, true, folders);
}

HRESULT CKSFolderQueryBuilder::AllFolders(IKSObjectQuery** folders) { return GetFolderSearchArea(u"\\", true, folders); }

HRESULT CKSFolderQueryBuilder::BaseQuery(IKSFolderSearchQuery* query, IKSObjectQuery** base) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObjectQuery> all, typed, plain;
  HRESULT hr = AllFolders(&all);
  bool given = false;
  if (SUCCEEDED(hr)) hr = FoldersOfTypes(query, all.Get(), &typed, &given);
  VARIANT_BOOL exclude = VARIANT_FALSE;
  ComPtr<IKSFolderSearchQuery2> second;
  if (SUCCEEDED(hr) && SUCCEEDED(query->QueryInterface(IID_IKSFolderSearchQuery2, reinterpret_cast<void**>(&second)))) {
    hr = error.TakeOverFailure(second->get_ExcludeBasicFolders(&exclude), second.Get());
  }
  if (FAILED(hr)) return hr;
  if (given && exclude) {
    *base = typed.Detach();
    return S_OK;
  }
  if (!given && !exclude) {
    *base = all.Detach();
    return S_OK;
  }
  if (FAILED(hr = PlainFolders(all.Get(), &plain))) return hr;
  if (exclude) return KsCombineQueries(error, all.Get(), plain.Get(), KsSetOperation::Subtract, base);
  return KsCombineQueries(error, typed.Get(), plain.Get(), KsSetOperation::Unite, base);
}

HRESULT CKSFolderQueryBuilder::FoldersOfTypes(IKSFolderSearchQuery* query, IKSObjectQuery* folders,
                                              IKSObjectQuery** typed, bool* given) {
  ComPtr<IKSObjectQuery> types;
  HRESULT hr = FolderTypes(query, folders, &types);
  *given = SUCCEEDED(hr) && types;
  if (FAILED(hr) || !types) return hr;
  return KsInstancesOfTypes(repository_.Error(), repository_.GetSection(), types.Get(), kKsTypeClassLink, folders,
                            typed);
}

// The query's folder types (null when it names none): a stored query's over its type links, another's from its
// collection.
HRESULT CKSFolderQueryBuilder::FolderTypes(IKSFolderSearchQuery* query, IKSObjectQuery* like, IKSObjectQuery** types) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObject> object;
  if (StoredObject(query, &object)) {
    LONG count = 0;
    HRESULT hr = object->GetChildCount(kKsInterlockFolderTypeLink, &count);
    if (FAILED(hr)) return error.TakeOver(hr, object.Get());
    if (count == 0) return S_OK;
    GUID id{};
    if (FAILED(hr = object->GetID(&id))) return error.TakeOver(hr, object.Get());
    ComPtr<IKSObjectQuery> self;
    if (FAILED(hr = KsQueryOfIds(error, repository_.GetSection(), like, {id}, &self))) return hr;
    return KsStepLink(error, self.Get(), kKsInterlockFolderTypeLink, true, true, types);
  }
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = error.TakeOverFailure(query->get_FolderTypes(&collection), query);
  std::vector<ComPtr<IUnknown>> items;
  if (SUCCEEDED(hr)) hr = KsCollectionItems(error, collection.Get(), IID_IUnknown, &items);
  if (FAILED(hr) || items.empty()) return hr;
  std::vector<GUID> ids;
  for (const ComPtr<IUnknown>& item : items) {
    ComPtr<IKSObject> typeObject;
    if (FAILED(hr = KsGetPersistentObjectInterface(&repository_, item.Get(), &typeObject))) return hr;
    GUID id{};
    if (FAILED(hr = typeObject->GetID(&id))) return error.TakeOver(hr, typeObject.Get());
    ids.push_back(id);
  }
  return KsQueryOfIds(error, repository_.GetSection(), like, ids, types);
}

// The plain folders among folders: the instances of the class "KSFolder" itself.
HRESULT CKSFolderQueryBuilder::PlainFolders(IKSObjectQuery* folders, IKSObjectQuery** plain) {
  CKSError& error = repository_.Error();
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = repository_.GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return error.TakeOver(hr, repository_.GetSection());
  ComPtr<IKSClass> cls;
  if (FAILED(hr = KsGetFolderClass(&repository_, metaStore.Get(), &cls))) return hr;
  ComPtr<IKSObject> classObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(&repository_, cls.Get(), &classObject))) return hr;
  GUID classId{};
  if (FAILED(hr = classObject->GetID(&classId))) return error.TakeOver(hr, classObject.Get());
  ComPtr<IKSEngineQuery> set, found;
  if (FAILED(hr = folders->get_EngineQuery(&set))) return error.TakeOver(hr, folders);
  if (FAILED(hr = set->SelectInstances(&classId, &found))) return error.TakeOver(hr, set.Get());
  ComPtr<IKSSection2> section;
  if (FAILED(hr = error.Ask(repository_.GetSection(), IID_IKSSection2, section.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = section->CreateQueryFromEngineQuery(found.Get(), plain))) return error.TakeOver(hr, section.Get());
  return *plain ? S_OK : error.Raise(E_UNEXPECTED);
}

HRESULT CKSFolderQueryBuilder::ApplyNameAndDate(IUnknown* query, ComPtr<IKSObjectQuery>& result) {
  CKSError& error = repository_.Error();
  HRESULT hr = S_OK;
  ComPtr<IKSFolderSearchQuery2> second;
  if (SUCCEEDED(query->QueryInterface(IID_IKSFolderSearchQuery2, reinterpret_cast<void**>(&second)))) {
    BStr pattern;
    hr = error.TakeOverFailure(second->get_Wildcard(&pattern), second.Get());
    if (SUCCEEDED(hr) && pattern.Get() && *pattern.Get()) {
      CKSFilterQueryBuilder builder(repository_);
      builder.SetAllContexts(true);
      CKSSectionContextTexts sectionTexts(repository_.GetSection());
      builder.SetContextTexts(contextTexts_ ? contextTexts_ : &sectionTexts);
      IKSObjectQuery* raw = result.Detach();
      hr = builder.ApplyNamePattern(pattern.Get(), &raw);  // on failure raw is released and null
      result.Attach(raw);
    }
  }
  ComPtr<IKSFilterChangedFolders> changed;
  if (SUCCEEDED(hr) && SUCCEEDED(query->QueryInterface(IID_IKSFilterChangedFolders, reinterpret_cast<void**>(&changed)))) {
    DATE since = 0;
    hr = error.TakeOverFailure(changed->get_IncludeObjectsChangedSince(&since), changed.Get());
    ComPtr<IKSObjectQuery> later;
    if (SUCCEEDED(hr) && since > 0 && SUCCEEDED(hr = KsChangedSince(error, result.Get(), since, &later))) {
      result = later;
    }
  }
  return hr;
}

HRESULT CKSFolderQueryBuilder::ApplyScope(IUnknown* scope, ComPtr<IKSObjectQuery>& result) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObjectQuery> scopeQuery;
  if (FAILED(scope->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&scopeQuery)))) {
    ComPtr<IKSFolderSearchQuery> folderQuery;
    if (FAILED(scope->QueryInterface(IID_IKSFolderSearchQuery, reinterpret_cast<void**>(&folderQuery)))) {
      return error.Raise(E_INVALIDARG);
    }
    HRESULT hr = Build(folderQuery.Get(), nullptr, &scopeQuery);
    if (FAILED(hr)) return hr;
  }
  return Narrow(result, scopeQuery.Get());
}

}  // namespace edm
