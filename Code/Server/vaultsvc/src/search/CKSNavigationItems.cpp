#include "search/CKSNavigationItems.h"

#include "CKSDocumentSearch.h"
#include "CKSSectionContextTexts.h"
#include "search/KsCollectionItems.h"
#include "search/KsContextPlaceholders.h"
#include "KsDistinctValueRows.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "search/KsNavigationViewUse.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsQuerySets.h"
#include "search/KsRepositoryDocumentContext.h"
#include "KsSearchDefinition.h"
#include "edm/KsTableViews.h"
#include "edm/CKSEDMBase.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr ULONG kEqual = 1;
constexpr ULONG kHasNoValue = 9;

bool IsMissingArgument(const VARIANT& value) { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }

// The values of a values path, in order (copies, for placeholders to be expanded in). S_FALSE for a path of
// another kind.
HRESULT PathValues(const VARIANT& values, std::vector<VariantValue>* out) {
  out->clear();
  const VARIANT* given = &values;
  if (values.vt == (VT_BYREF | VT_VARIANT)) {
    if (!values.pvarVal) return S_OK;
    given = values.pvarVal;
  }
  if (given->vt == VT_EMPTY || IsMissingArgument(*given)) return S_OK;
  if (given->vt == VT_BSTR || given->vt == (VT_BYREF | VT_BSTR)) {
    const BSTR text = given->vt == VT_BSTR ? given->bstrVal : (given->pbstrVal ? *given->pbstrVal : nullptr);
    return !text || !*text ? S_OK : S_FALSE;
  }
  SAFEARRAY* array = nullptr;
  if (given->vt == (VT_ARRAY | VT_VARIANT)) array = given->parray;
  if (given->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && given->pparray) array = *given->pparray;
  if (!array || SafeArrayGetDim(array) != 1) return S_FALSE;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  const auto* items = static_cast<const VARIANT*>(array->pvData);
  for (LONG i = 0; i <= upper - lower; ++i) out->emplace_back(items[i]);
  return S_OK;
}

}  // namespace

HRESULT CKSNavigationItems::NeedSection() {
  return repository_.GetSection() ? S_OK : repository_.Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
}

HRESULT CKSNavigationItems::Items(IUnknown* view, const VARIANT& values, IUnknown* columns, LONG sort,
                                  const Area& area, IKSTableViewROCollection** items) {
  CKSError& error = repository_.Error();
  if (!items) return error.Raise(E_POINTER);
  *items = nullptr;
  if (!view || area.limit < 0 || area.limit > kMaxAreaLimit) return error.Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return error.Guard([&] {
    ComPtr<IKSNavigationView> navigation;
    if (FAILED(view->QueryInterface(IID_IKSNavigationView, reinterpret_cast<void**>(&navigation)))) {
      return error.Raise(E_INVALIDARG);
    }
    ComPtr<IPersistKSObject> persist;
    HRESULT hr = error.Ask(view, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
    ComPtr<IUnknown> stored;
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persist->GetPersistentObject(&stored), persist.Get());
    ComPtr<IKSObject> object;
    if (SUCCEEDED(hr)) hr = error.Ask(stored.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = CheckUse(navigation.Get(), object.Get());
    if (FAILED(hr)) return hr;
    std::vector<VariantValue> path;
    if (PathValues(values, &path) != S_OK) return error.Raise(E_INVALIDARG);
    ComPtr<IKSObjectQuery> documents;
    if (FAILED(hr = ViewDocuments(navigation.Get(), object.Get(), area, &documents))) return hr;
    VARIANT_BOOL offersNotCategorised = VARIANT_FALSE;
    if (FAILED(hr = navigation->get_FlexibleDepth(&offersNotCategorised))) {
      return error.TakeOver(hr, navigation.Get());
    }
    bool byPosition = false;
    if (FAILED(hr = LevelsByPosition(object.Get(), &byPosition))) return hr;
    ComPtr<IKSNavigationLevel> level;
    size_t next = 0;
    for (LONG index = 0;; ++index) {
      const bool valuesLeft = next < path.size();
      std::vector<BStr> paths;
      VARIANT_BOOL notCategorised = VARIANT_FALSE;
      // A level is read while values remain for it, or for its nodes; the documents need none.
      if (valuesLeft || !columns) {
        ComPtr<IKSNavigationLevel> following;
        if (byPosition) {
          hr = LevelAt(navigation.Get(), index, &following);
        } else {
          hr = level ? level->get_NextLevel(&following) : navigation->get_FirstLevel(&following);
          if (SUCCEEDED(hr) && !following) hr = error.Raise(E_UNEXPECTED);
          if (FAILED(hr)) return level ? error.TakeOver(hr, level.Get()) : error.TakeOver(hr, navigation.Get());
        }
        if (FAILED(hr)) return hr;
        level = std::move(following);
        if (FAILED(hr = LevelPaths(level.Get(), &paths))) return hr;
        // Where the view offers its not-categorised documents apart, its nodes leave them out.
        if ((offersNotCategorised != VARIANT_TRUE || columns) &&
            FAILED(hr = level->get_IncludeNotCategorised(&notCategorised))) {
          return error.TakeOver(hr, level.Get());
        }
      }
      if (!valuesLeft) {
        if (FAILED(hr = VisibleOnly(documents))) return hr;
        return columns ? Documents(documents.Get(), columns, sort, items)
                       : Nodes(documents.Get(), paths, notCategorised != VARIANT_FALSE, items);
      }
      if (path.size() - next < paths.size()) return error.Raise(E_INVALIDARG);
      if (FAILED(hr = Narrow(documents, paths, path.data() + next))) return hr;
      next += paths.size();
    }
  });
}

HRESULT CKSNavigationItems::NotCategorizedItems(IUnknown* view, const VARIANT& values, IUnknown* columns, LONG sort,
                                                const Area& area, IKSTableViewROCollection** items) {
  CKSError& error = repository_.Error();
  if (!items) return error.Raise(E_POINTER);
  *items = nullptr;
  if (!view) return error.Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return error.Guard([&] {
    ComPtr<IKSNavigationView> navigation;
    if (FAILED(view->QueryInterface(IID_IKSNavigationView, reinterpret_cast<void**>(&navigation)))) {
      return error.Raise(E_INVALIDARG);
    }
    HRESULT hr = S_OK;
    VARIANT_BOOL offered = VARIANT_FALSE;
    if (FAILED(hr = navigation->get_FlexibleDepth(&offered))) return error.TakeOver(hr, navigation.Get());
    if (offered != VARIANT_TRUE) return S_OK;
    ComPtr<IKSTableViewCollection> levels;
    LONG levelCount = 0;
    if (FAILED(hr = navigation->get_Levels(&levels))) return error.TakeOver(hr, navigation.Get());
    if (FAILED(hr = levels->get_Count(&levelCount))) return error.TakeOver(hr, levels.Get());
    ComPtr<IDispatch> viewColumns;
    if (!columns) {
      if (FAILED(hr = navigation->get_PropertyDefCollection(&viewColumns))) return error.TakeOver(hr, navigation.Get());
      columns = viewColumns.Get();
    }
    // The path gets one more value, "no value", for the level below it; a path that reaches the last level
    // already, or is of another kind, goes on as given.
    std::vector<VariantValue> path;
    if (PathValues(values, &path) != S_OK || path.size() >= static_cast<size_t>(levelCount)) {
      return Items(view, values, columns, sort, area, items);
    }
    SAFEARRAY* extended = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(path.size() + 1));
    if (!extended) return error.Raise(E_OUTOFMEMORY);
    VariantValue longer;
    longer.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    longer.Ptr()->parray = extended;
    auto* slots = static_cast<VARIANT*>(extended->pvData);
    for (size_t i = 0; i < path.size(); ++i) {
      if (FAILED(hr = VariantCopy(&slots[i], path[i].Ptr()))) return error.Raise(hr);
    }
    slots[path.size()].vt = VT_NULL;
    return Items(view, longer.Get(), columns, sort, area, items);
  });
}

HRESULT CKSNavigationItems::CheckUse(IKSNavigationView* view, IKSObject* object) {
  CKSError& error = repository_.Error();
  IKSInternalSection* section = repository_.GetSection();
  bool allowed = false, roleBased = false;
  HRESULT hr = KsMayUseNavigationView(repository_, section, object, &allowed, &roleBased);
  if (SUCCEEDED(hr) && !allowed) {
    hr = error.Raise(roleBased ? KSEDM_E_NOPRIVILEGETOUSENAVIGATIONVIEW : E_ACCESSDENIED);
    if (roleBased) {
      // The description names the privilege that is missing.
      error.AppendDescription(kKsNavigationViewUsePrivilege);
      error.Publish();
    }
  }
  if (FAILED(hr)) return hr;
  LONG present = 1;
  if (FAILED(hr = section->get_IsPresent(&present))) return error.TakeOver(hr, section);
  if (present) return S_OK;
  VARIANT_BOOL history = VARIANT_FALSE;
  if (FAILED(hr = view->get_AllowHistoryMode(&history))) return error.TakeOver(hr, view);
  return history != VARIANT_FALSE ? S_OK : error.Raise(KSEDM_E_NVNOTALLOWEDINHISTORYMODE);
}

// The view is searched as a stored search query is: its filters from its object's links, its document types by
// the search, its area unless the caller gives one.
HRESULT CKSNavigationItems::ViewDocuments(IKSNavigationView* view, IKSObject* object, const Area& area,
                                          IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  KsSearchDefinition definition;
  definition.object = object;
  HRESULT hr = KsLinkedModelObjectsAs(error, repository_.GetSection(), object, kKsPropertyFilterOwnerLink,
                                      IID_IKSPropertyFilter, &definition.filters);
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(view->get_ShowOutOfScopeDocs(&flag), view);
  definition.outOfScope = flag != VARIANT_FALSE;
  ComPtr<IKSDocumentFilterEx> ex;
  if (SUCCEEDED(hr) && SUCCEEDED(view->QueryInterface(IID_IKSDocumentFilterEx, reinterpret_cast<void**>(&ex)))) {
    flag = VARIANT_FALSE;
    hr = error.TakeOverFailure(ex->get_LogicalOr(&flag), ex.Get());
    definition.logicalOr = flag != VARIANT_FALSE;
  }
  if (FAILED(hr)) return hr;
  if (area.given) {
    definition.searchArea = area.limit;
    definition.areaPath = area.path ? area.path : u"";
  } else {
    ComPtr<IKSSearchArea> stored;
    if (SUCCEEDED(view->QueryInterface(IID_IKSSearchArea, reinterpret_cast<void**>(&stored)))) {
      BStr areaPath;
      hr = error.TakeOverFailure(stored->get_SearchArea(&definition.searchArea), stored.Get());
      if (SUCCEEDED(hr)) hr = error.TakeOverFailure(stored->get_LimitToFolderPath(&areaPath), stored.Get());
      if (FAILED(hr)) return hr;
      definition.areaPath = areaPath.View();
    }
  }
  KsRepositoryDocumentContext context(repository_);
  CKSDocumentSearch search(repository_);
  search.SetContentSearch(contentSearch_);
  search.SetDocumentContext(&context);
  ComPtr<IKSObjectQuery> found;
  if (FAILED(hr = search.PrepareDocumentQuery(definition, nullptr, &found))) return hr;
  // Within a work package, the documents its reference view reaches from its own are the package's too.
  bool inPackage = false, userMode = false;
  if (!definition.outOfScope && FAILED(hr = context.GetWorkPackageContext(error, &inPackage, &userMode))) return hr;
  if (inPackage) {
    ComPtr<IKSObjectQuery> widened;
    if (FAILED(hr = context.ApplyReferenceView(error, found.Get(), &widened))) return hr;
    found = std::move(widened);
  }
  *documents = found.Detach();
  return S_OK;
}

// A view read through a section other than the repository's, while the repository's shows a past moment, gives its
// levels by their position in its level collection: the chain of next-level links is walked only in the
// repository's own section.
HRESULT CKSNavigationItems::LevelsByPosition(IKSObject* view, bool* byPosition) {
  CKSError& error = repository_.Error();
  *byPosition = false;
  IKSInternalSection* section = repository_.GetSection();
  LONG present = 1;
  HRESULT hr = section->get_IsPresent(&present);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  if (present) return S_OK;
  ComPtr<IKSSection> viewSection;
  if (FAILED(hr = view->GetSectionInterface(IID_IKSSection, &viewSection))) return error.TakeOver(hr, view);
  ComPtr<IUnknown> theirs, ours;
  if (viewSection) viewSection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
  section->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ours));
  *byPosition = theirs != ours;
  return S_OK;
}

// The level at index of the view's level collection; one past the last: KSEDM_E_NONEXTNAVIGATIONLEVEL.
HRESULT CKSNavigationItems::LevelAt(IKSNavigationView* view, LONG index, IKSNavigationLevel** level) {
  CKSError& error = repository_.Error();
  ComPtr<IKSTableViewCollection> levels;
  HRESULT hr = view->get_Levels(&levels);
  if (FAILED(hr)) return error.TakeOver(hr, view);
  LONG count = 0;
  if (FAILED(hr = levels->get_Count(&count))) return error.TakeOver(hr, levels.Get());
  if (index >= count) return error.Raise(KSEDM_E_NONEXTNAVIGATIONLEVEL);
  VariantValue position(index), item;
  if (FAILED(hr = levels->Item(position.Get(), item.Ptr()))) return error.TakeOver(hr, levels.Get());
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return error.Raise(E_UNEXPECTED);
  hr = item.Get().pdispVal->QueryInterface(IID_IKSNavigationLevel, reinterpret_cast<void**>(level));
  return FAILED(hr) ? error.Raise(E_UNEXPECTED) : S_OK;
}

HRESULT CKSNavigationItems::LevelPaths(IKSNavigationLevel* level, std::vector<BStr>* paths) {
  CKSError& error = repository_.Error();
  ComPtr<IKSTableViewCollection> properties;
  HRESULT hr = level->get_PropertyDefs(&properties);
  if (FAILED(hr)) return error.TakeOver(hr, level);
  std::vector<ComPtr<DKSPropertyDef>> definitions;
  if (FAILED(hr = KsCollectionItemsAs(error, properties.Get(), IID_DKSPropertyDef, &definitions))) return hr;
  if (definitions.empty()) {
    BStr name;
    if (FAILED(hr = level->get_DisplayName(&name))) return error.TakeOver(hr, level);
    return error.Raise(KSEDM_E_NOLEVELPROPERTIESDEFINED, 0, name.Get() ? name.Get() : u"");
  }
  for (const auto& definition : definitions) {
    ComPtr<IKSPropertySet> set;
    BStr name, setName, path;
    hr = definition->get_PropertySet(&set);
    if (SUCCEEDED(hr)) hr = definition->get_InternalName(&name);
    if (FAILED(hr)) return error.TakeOver(hr, definition.Get());
    if (!set) return error.Raise(E_UNEXPECTED);
    if (FAILED(hr = set->get_InternalName(&setName))) return error.TakeOver(hr, set.Get());
    hr = KsBuildPropertyPathOf(error, definition.Get(), nullptr, nullptr, setName.Get(), name.Get(), &path);
    if (FAILED(hr)) return hr;
    paths->push_back(std::move(path));
  }
  return S_OK;
}

HRESULT CKSNavigationItems::Narrow(ComPtr<IKSObjectQuery>& documents, const std::vector<BStr>& paths,
                                   VariantValue* values) {
  CKSError& error = repository_.Error();
  const size_t count = paths.size();
  CKSSectionContextTexts texts(repository_.GetSection());
  std::vector<BSTR> raw;
  std::vector<ULONG> operators;
  std::vector<VARIANT> conditionValues;
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    hr = KsExpandContextPlaceholders(error, &texts, 1, values[i].Ptr());
    raw.push_back(paths[i].Get());
    operators.push_back(values[i].Type() == VT_NULL ? kHasNoValue : kEqual);
    conditionValues.push_back(values[i].Get());
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> narrowed;
  hr = documents->SelectByPaths(0, static_cast<ULONG>(count), raw.data(), operators.data(), conditionValues.data(), 0,
                                1, &narrowed);
  if (FAILED(hr)) return error.TakeOver(hr, documents.Get());
  if (!narrowed && FAILED(hr = KsEmptyQueryLike(error, documents.Get(), &narrowed))) return hr;
  documents = std::move(narrowed);
  return S_OK;
}

// Where the vault limits what a user sees to the enclosures he may work in, nodes and documents are counted
// only among those documents, as the object layer's table views show them.
HRESULT CKSNavigationItems::VisibleOnly(ComPtr<IKSObjectQuery>& documents) {
  CKSError& error = repository_.Error();
  IKSInternalSection* section = repository_.GetSection();
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSMetaStore3> switches;
  VARIANT_BOOL filtered = VARIANT_FALSE;
  hr = error.Ask(metaStore.Get(), IID_IKSMetaStore3, switches.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(switches->get_UseVisibilityFilter(&filtered), switches.Get());
  if (FAILED(hr) || filtered == VARIANT_FALSE) return hr;
  ComPtr<IKSInternalObjectQuery> internal;
  if (FAILED(hr = error.Ask(documents.Get(), IID_IKSInternalObjectQuery, internal.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSObjectQuery> visible;
  if (FAILED(hr = internal->GetActiveEnclosureQuery(&visible))) return error.TakeOver(hr, internal.Get());
  if (hr == S_OK && visible) documents = std::move(visible);
  return S_OK;
}

HRESULT CKSNavigationItems::Documents(IKSObjectQuery* documents, IUnknown* columns, LONG sort,
                                      IKSTableViewROCollection** items) {
  CKSError& error = repository_.Error();
  ComPtr<IKSTableViewROCollection> view;
  HRESULT hr = KsGetTableViewCollection(&repository_, repository_.GetSection(), &view);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionWrite> filling;
  if (FAILED(hr = error.Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = filling->Fill(documents, columns, sort))) return error.TakeOver(hr, filling.Get());
  *items = view.Detach();
  return S_OK;
}

HRESULT CKSNavigationItems::Nodes(IKSObjectQuery* documents, const std::vector<BStr>& paths, bool notCategorised,
                                  IKSTableViewROCollection** items) {
  CKSError& error = repository_.Error();
  std::vector<BSTR> raw;
  for (const BStr& path : paths) raw.push_back(path.Get());
  const LONG columns = static_cast<LONG>(raw.size());
  VariantValue read;
  HRESULT hr = documents->ReadValues(nullptr, read.Ptr(), columns, raw.data(), 0, 0, 0);
  if (FAILED(hr)) return error.TakeOver(hr, documents);
  KsDistinctValueRows rows;
  if (FAILED(hr = KsGroupDistinctValueRows(error, read.Get(), columns, notCategorised, &rows))) return hr;
  read = VariantValue();
  ComPtr<IKSTableViewROCollection> view;
  if (FAILED(hr = KsGetTableViewCollection(&repository_, repository_.GetSection(), &view))) return hr;
  const LONG count = rows.Rows();
  if (count > 0) {
    ComPtr<IKSTableViewWrite> writer;
    if (FAILED(hr = error.Ask(view.Get(), IID_IKSTableViewWrite, writer.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = writer->AppendRows(count, 1, columns))) return error.TakeOver(hr, writer.Get());
    // A node is no object: its rows carry the zero ID.
    const std::vector<GUID> ids(static_cast<size_t>(count), GUID{});
    std::vector<VARIANT> values;
    values.reserve(rows.values.size());
    for (const VariantValue& value : rows.values) values.push_back(value.Get());
    hr = writer->SetRows(0, count, count, ids.data(), static_cast<LONG>(values.size()), values.data());
    if (FAILED(hr)) return error.TakeOver(hr, writer.Get());
  }
  *items = view.Detach();
  return S_OK;
}

}  // namespace edm
