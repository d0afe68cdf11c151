#include "CKSFilterQueryBuilder.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "KsPropertyNames.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsQuerySets.h"
#include "edm/KsSearchNames.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsWorkflow.h>
#include <objsrv/KsomServer.h>

#include <memory>
#include <string>
#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsFilterSet = 2100;     // "KSPropertyFilterPropertySet"
constexpr UINT kIdsConditionSet = 3759;  // "KSWorkflowConditionPropertySet"
constexpr UINT kIdsFilterValue = 2104;   // "_PET2_LOCAL_VALUE"
constexpr LONG kCombineAll = 0, kCombineAny = 1;
constexpr LONG kExactNameOperator = 13, kWildcardOperator = 15;
constexpr ULONG kHasValueOperator = 10;  // with a null value: "has a value"
// The folders that hold a document, and every folder above them.
constexpr const OLECHAR kFoldersAboveDocumentsPath[] =
    u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%";
// A folder in a folder whose own lookup role is set: a value of a complex lookup list (a field-path folder).
constexpr const OLECHAR kLookupRolePath[] = u"?*XC4800880716F11D1B47B000000000000%.__COMPLEXLOOKUPVALUELINKROLE";

// The conditions' parallel arrays as the object layer takes them; the paths and values are owned here.
struct ConditionArrays {
  std::vector<BStr> paths;
  std::vector<BSTR> pathPointers;
  std::vector<ULONG> operators;
  std::vector<VariantValue> values;
  std::vector<VARIANT> valueCopies;  // shallow views of values, handed over
};

}  // namespace

LONG CKSFilterQueryBuilder::NamePatternOperator(const OLECHAR* pattern) {
  const std::u16string_view text(pattern ? pattern : u"");
  return text.find_first_of(u"?*") != std::u16string_view::npos ? kWildcardOperator : kExactNameOperator;
}

// ---- Reading the filters

HRESULT CKSFilterQueryBuilder::ReadStoredValue(IKSPropertyFilter* filter, VARIANT* value, bool* stored) {
  // A stored filter's value is read as it is kept (text), as the filter's table view shows it: typing it by the
  // property here would fail for the "<no value>" marker before the builder could read it as no value.
  *stored = false;
  ComPtr<IPersistKSObject> persist;
  if (FAILED(filter->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)))) return S_OK;
  ComPtr<IUnknown> bound;
  ComPtr<IKSExtendedObject> object;
  if (FAILED(persist->GetPersistentObject(&bound)) || !bound ||
      FAILED(bound->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&object)))) {
    wrapper_.Error().ClearErrorInfo();
    return S_OK;  // transient: its own value
  }
  CKSError& error = wrapper_.Error();
  // A workflow condition is a property filter that keeps its value in its own property set.
  ComPtr<IKSWorkflowCondition> condition;
  const bool isCondition =
      SUCCEEDED(filter->QueryInterface(IID_IKSWorkflowCondition, reinterpret_cast<void**>(&condition)));
  BStr path;
  HRESULT hr = KsPropertyPathOfText(error, KsLoadStringCached(isCondition ? kIdsConditionSet : kIdsFilterSet),
                                    KsLoadStringCached(kIdsFilterValue), &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  hr = object->GetAttribute(path.Get(), value);
  if (FAILED(hr)) return error.TakeOver(hr, object.Get());
  if (value->vt == VT_EMPTY) value->vt = VT_NULL;
  *stored = true;
  return S_OK;
}

HRESULT CKSFilterQueryBuilder::ReadDefinition(DKSPropertyDef2* def, KsFilterInput* input) {
  CKSError& error = wrapper_.Error();
  BStr id, name, setName;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = def->get_ID(&id);
  if (SUCCEEDED(hr)) hr = def->get_InternalName(&name);
  if (SUCCEEDED(hr)) hr = def->get_Type(&input->type);
  if (SUCCEEDED(hr)) hr = def->get_PropertySet(&set);
  if (FAILED(hr)) return error.TakeOver(hr, def);
  if (!set) return error.Raise(E_UNEXPECTED);
  hr = set->get_InternalName(&setName);
  if (FAILED(hr)) return error.TakeOver(hr, set.Get());
  input->hasDefinition = true;
  input->definitionId = id.View();
  input->propertyName = name.View();
  input->setName = setName.View();
  return S_OK;
}

HRESULT CKSFilterQueryBuilder::ReadFilter(IKSPropertyFilter* filter, KsFilterInput* input) {
  CKSError& error = wrapper_.Error();
  if (!filter || !input) return error.Raise(E_INVALIDARG);
  HRESULT hr = filter->get_Operator(&input->op);
  if (FAILED(hr)) return error.TakeOver(hr, filter);
  bool stored = false;
  if (FAILED(hr = ReadStoredValue(filter, input->value.Ptr(), &stored))) return hr;
  if (!stored && FAILED(hr = filter->get_Value(input->value.Ptr()))) return error.TakeOver(hr, filter);
  ComPtr<DKSPropertyDef2> def;
  hr = filter->get_PropertyDef(&def);
  if (hr == KSEDM_E_NOFILTERPROPERTY || (SUCCEEDED(hr) && !def)) {
    error.ClearErrorInfo();
    return S_OK;  // a lookup-value condition
  }
  if (FAILED(hr)) return error.TakeOver(hr, filter);
  return ReadDefinition(def.Get(), input);
}

// ---- Building

HRESULT CKSFilterQueryBuilder::Build(IKSPropertyFilter* const* filters, size_t count, bool anyMode,
                                     IKSObjectQuery** query) {
  CKSError& error = wrapper_.Error();
  if (!query || !*query || (count && !filters)) return error.Raise(E_INVALIDARG);
  if (count == 0) return S_OK;
  CKSFilterConditions conditions;
  HRESULT hr = S_OK;
  for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
    KsFilterInput input;
    hr = ReadFilter(filters[i], &input);
    if (SUCCEEDED(hr) && FAILED(hr = conditions.Add(std::move(input)))) error.Raise(hr);
  }
  if (SUCCEEDED(hr)) return Build(conditions, anyMode, query);
  (*query)->Release();
  *query = nullptr;
  return hr;
}

HRESULT CKSFilterQueryBuilder::Build(CKSFilterConditions& conditions, bool anyMode, IKSObjectQuery** query) {
  if (!query || !*query) return wrapper_.Error().Raise(E_INVALIDARG);
  if (conditions.Conditions().empty() && conditions.ContentConditionCount() == 0) return S_OK;
  ComPtr<IKSObjectQuery> result;
  HRESULT hr = wrapper_.Error().Guard([&] { return Apply(conditions, anyMode, *query, &result); });
  (*query)->Release();
  *query = SUCCEEDED(hr) ? result.Detach() : nullptr;
  return hr;
}

HRESULT CKSFilterQueryBuilder::Apply(CKSFilterConditions& conditions, bool anyMode, IKSObjectQuery* caller,
                                     IKSObjectQuery** result) {
  CKSError& error = wrapper_.Error();
  ComPtr<IKSObjectQuery> content;
  HRESULT hr = S_OK;
  if (conditions.ContentConditionCount() > 0) {
    if (FAILED(hr = RunContentSearch(conditions.ContentTerms(), anyMode, caller, &content))) return hr;
    LONG found = 0;
    if (!anyMode && FAILED(hr = content->get_Count(&found))) return error.TakeOver(hr, content.Get());
    if (!anyMode && found == 0) {
      *result = content.Detach();  // nothing can meet every condition
      return S_OK;
    }
  }
  if (FAILED(hr = ExpandPlaceholders(conditions.Conditions()))) return hr;
  ComPtr<IKSObjectQuery> narrowed;
  if (!conditions.Conditions().empty()) hr = NarrowByConditions(conditions.Conditions(), anyMode, caller, &narrowed);
  if (FAILED(hr)) return hr;
  if (!content) {
    *result = narrowed.Detach();
    return S_OK;
  }
  if (!narrowed) {
    *result = content.Detach();
    return S_OK;
  }
  return KsCombineQueries(wrapper_.Error(), narrowed.Get(), content.Get(),
                          anyMode ? KsSetOperation::Unite : KsSetOperation::Intersect, result);
}

HRESULT CKSFilterQueryBuilder::ExpandPlaceholders(std::vector<KsFilterCondition>& kept) {
  std::vector<VARIANT> values;
  for (KsFilterCondition& c : kept) values.push_back(c.value.Get());  // shallow: expanded in place, then put back
  HRESULT hr = KsExpandContextPlaceholders(wrapper_.Error(), contextTexts_, values.size(), values.data());
  for (size_t i = 0; i < kept.size(); ++i) *kept[i].value.Ptr() = values[i];
  return hr;
}

HRESULT CKSFilterQueryBuilder::NarrowByConditions(const std::vector<KsFilterCondition>& kept, bool anyMode,
                                                  IKSObjectQuery* caller, IKSObjectQuery** result) {
  std::vector<const KsFilterCondition*> properties, lookups;
  for (const KsFilterCondition& c : kept) (c.lookup ? lookups : properties).push_back(&c);
  ComPtr<IKSObjectQuery> lookupResult;
  HRESULT hr = S_OK;
  if (!lookups.empty() && FAILED(hr = ApplyLookupConditions(lookups, anyMode, caller, &lookupResult))) return hr;
  if (properties.empty()) {
    *result = lookupResult.Detach();
    return S_OK;
  }
  if (!anyMode && lookupResult) return SelectByConditions(properties, false, lookupResult.Get(), result);
  ComPtr<IKSObjectQuery> selected;
  if (FAILED(hr = SelectByConditions(properties, anyMode, caller, &selected))) return hr;
  if (!lookupResult) {
    *result = selected.Detach();
    return S_OK;
  }
  return KsCombineQueries(wrapper_.Error(), selected.Get(), lookupResult.Get(), KsSetOperation::Unite, result);
}

// ---- Lookup-value conditions

HRESULT CKSFilterQueryBuilder::LookupValueItems(IKSObjectQuery* caller, IKSObjectQuery** items) {
  CKSError& error = wrapper_.Error();
  ComPtr<IKSEngineQuery> documents, folders, values;
  HRESULT hr = caller->get_EngineQuery(&documents);
  if (FAILED(hr)) return error.TakeOver(hr, caller);
  BStr up(kFoldersAboveDocumentsPath), role(kLookupRolePath);
  if (!up.Get() || !role.Get()) return error.Raise(E_OUTOFMEMORY);
  if (FAILED(hr = documents->ApplyPath(up.Get(), &folders))) return error.TakeOver(hr, documents.Get());
  BSTR paths[] = {role.Get()};
  ULONG operators[] = {kHasValueOperator};
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  hr = folders->Select(kCombineAll, 1, paths, operators, none.Ptr(), 0, nullptr, 0, &values);
  if (FAILED(hr)) return error.TakeOver(hr, folders.Get());
  ComPtr<IKSSection2> section;
  if (FAILED(hr = error.Ask(wrapper_.GetSection(), IID_IKSSection2, section.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = section->CreateQueryFromEngineQuery(values.Get(), items))) return error.TakeOver(hr, section.Get());
  return *items ? S_OK : error.Raise(E_UNEXPECTED);
}

HRESULT CKSFilterQueryBuilder::DocumentsBelowMatching(IKSObjectQuery* items,
                                                      const std::vector<const KsFilterCondition*>& conditions,
                                                      IKSObjectQuery* caller, IKSObjectQuery** documents) {
  CKSError& error = wrapper_.Error();
  std::vector<KsFilterCondition> named;
  for (const KsFilterCondition* c : conditions) {
    KsFilterCondition byName;
    byName.setName = KsLoadStringCached(kIdsCommonPropertySet);
    byName.propertyName = KsLoadStringCached(kIdsSearchDisplayName);
    byName.op = c->op;
    byName.value = c->value;
    named.push_back(std::move(byName));
  }
  std::vector<const KsFilterCondition*> pointers;
  for (const KsFilterCondition& c : named) pointers.push_back(&c);
  ComPtr<IKSObjectQuery> matching, tree, filed;
  HRESULT hr = SelectByConditions(pointers, true, items, &matching, true);
  if (SUCCEEDED(hr)) hr = KsSubtree(error, matching.Get(), kKsFolderContainmentLink, allContexts_, &tree);
  if (SUCCEEDED(hr)) hr = KsStepLink(error, tree.Get(), kKsDocumentContainmentLink, true, allContexts_, &filed);
  if (FAILED(hr)) return hr;
  return KsCombineQueries(error, filed.Get(), caller, KsSetOperation::Intersect, documents);
}

HRESULT CKSFilterQueryBuilder::ApplyLookupConditions(const std::vector<const KsFilterCondition*>& conditions,
                                                     bool anyMode, IKSObjectQuery* caller, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> items;
  HRESULT hr = LookupValueItems(caller, &items);
  if (FAILED(hr)) return hr;
  if (anyMode) return DocumentsBelowMatching(items.Get(), conditions, caller, result);
  // "all": the documents below a value that meets each condition, one condition at a time.
  ComPtr<IKSObjectQuery> kept(caller);
  for (const KsFilterCondition* condition : conditions) {
    ComPtr<IKSObjectQuery> meeting;
    if (FAILED(hr = DocumentsBelowMatching(items.Get(), {condition}, kept.Get(), &meeting))) return hr;
    kept = meeting;
  }
  *result = kept.Detach();
  return S_OK;
}

HRESULT CKSFilterQueryBuilder::SelectByConditions(const std::vector<const KsFilterCondition*>& conditions,
                                                  bool anyMode, IKSObjectQuery* from, IKSObjectQuery** result,
                                                  bool everyLevel) {
  CKSError& error = wrapper_.Error();
  ConditionArrays arrays;
  for (const KsFilterCondition* c : conditions) {
    BStr path;
    HRESULT hr = KsBuildPropertyPathOf(error, nullptr, wrapper_.GetSection(),
                                       c->definitionId.empty() ? nullptr : c->definitionId.c_str(),
                                       c->setName.c_str(), c->propertyName.c_str(), &path);
    if (FAILED(hr)) return hr;
    arrays.paths.push_back(std::move(path));
    arrays.operators.push_back(static_cast<ULONG>(c->op));
    arrays.values.push_back(c->value);
  }
  for (BStr& path : arrays.paths) arrays.pathPointers.push_back(path.Get());
  for (VariantValue& value : arrays.values) arrays.valueCopies.push_back(value.Get());
  ComPtr<IKSObjectQuery> selected;
  HRESULT hr = from->SelectByPaths(anyMode ? kCombineAny : kCombineAll, static_cast<ULONG>(conditions.size()),
                                   arrays.pathPointers.data(), arrays.operators.data(), arrays.valueCopies.data(),
                                   (allContexts_ || everyLevel) ? 1 : 0, 1, &selected);
  if (FAILED(hr)) return error.TakeOver(hr, from);
  if (!selected) return KsEmptyQueryLike(error, from, result);
  *result = selected.Detach();
  return S_OK;
}

// ---- The content search

HRESULT CKSFilterQueryBuilder::RunContentSearch(const std::vector<KsContentTerm>& terms, bool anyMode,
                                                IKSObjectQuery* caller, IKSObjectQuery** result) {
  CKSError& error = wrapper_.Error();
  if (!contentSearch_) return error.Raise(E_NOTIMPL);
  std::vector<GUID> ids;
  HRESULT hr = contentSearch_->Find(error, terms, anyMode, &ids);
  if (FAILED(hr)) return hr;
  // The found items as a query of the caller's store, then the documents they are versions of. An item may also
  // be the document itself (the vault server's document source indexes the object a commit changed): the found
  // items stay in the set, and the intersection with the caller's documents below keeps only documents.
  ComPtr<IKSObjectQuery> versions, ofVersions, documents;
  if (FAILED(hr = KsQueryOfIds(error, wrapper_.GetSection(), caller, ids, &versions))) return hr;
  if (FAILED(hr = KsStepLink(error, versions.Get(), kKsVersionLink, false, allContexts_, &ofVersions))) return hr;
  hr = KsCombineQueries(error, ofVersions.Get(), versions.Get(), KsSetOperation::Unite, &documents);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> unindexed;
  UnindexedChanges(caller, unindexed);
  if (unindexed) {
    ComPtr<IKSObjectQuery> both;
    if (FAILED(hr = KsCombineQueries(error, documents.Get(), unindexed.Get(), KsSetOperation::Unite, &both))) {
      return hr;
    }
    documents = both;
  }
  return KsCombineQueries(error, caller, documents.Get(), KsSetOperation::Intersect, result);
}

void CKSFilterQueryBuilder::UnindexedChanges(IKSObjectQuery* caller, ComPtr<IKSObjectQuery>& changed) {
  if (allContexts_ || !userMode_) return;
  CKSError& error = wrapper_.Error();
  IKSInternalSection* section = wrapper_.GetSection();
  ComPtr<IKSExtendedDataStore2> store;
  ComPtr<IUnknown> server;
  ComPtr<IKSServer7> indexServer;
  BStr storeName;
  DATE indexed = 0;
  HRESULT hr = section->get_DataStore(&store);
  if (SUCCEEDED(hr) && store) hr = store->get_Server(&server);
  if (SUCCEEDED(hr) && server) hr = server->QueryInterface(IID_IKSServer7, reinterpret_cast<void**>(&indexServer));
  if (SUCCEEDED(hr) && indexServer) hr = section->get_DataStoreName(&storeName);
  if (SUCCEEDED(hr) && indexServer) hr = indexServer->GetLastFullTextFilter(storeName.Get(), &indexed);
  if (FAILED(hr)) {
    error.TakeOver(hr, section);  // recorded; the unindexed documents are left out
    return;
  }
  if (indexed > 0) KsChangedSince(error, caller, indexed, &changed);  // likewise
}

// ---- The name pattern

HRESULT CKSFilterQueryBuilder::ApplyNamePattern(const OLECHAR* pattern, IKSObjectQuery** query) {
  CKSError& error = wrapper_.Error();
  if (!query || !*query || !pattern || !*pattern) return error.Raise(E_INVALIDARG);
  CKSFilterConditions conditions;
  KsFilterInput input;
  input.hasDefinition = true;
  input.setName = KsLoadStringCached(kIdsCommonPropertySet);
  input.propertyName = KsLoadStringCached(kIdsSearchDisplayName);
  input.type = 1;  // text
  input.op = NamePatternOperator(pattern);
  input.value = VariantValue(pattern);
  HRESULT hr = conditions.Add(std::move(input));
  if (SUCCEEDED(hr)) return Build(conditions, false, query);
  (*query)->Release();
  *query = nullptr;
  return error.Raise(hr);
}

}  // namespace edm
