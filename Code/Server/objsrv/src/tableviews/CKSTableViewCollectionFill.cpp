// Filling a view from a query, its column definitions, the visibility filter and context switches, and live
// rows: rows whose objects are live in the section subscribe to their property sets and take changed values.
#include "CKSTableViewCollection.h"

#include "CKSPropertyEventSink.h"
#include "CKSTableViewCollectionRow.h"
#include "KsPropertyPath.h"
#include "KsStringCache.h"
#include "KsPropertyNameIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Com/ValueOrder.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr LONG kDescending = 0x40000000;
// The columns of a definitions view made from a property set.
constexpr LONG kDefinitionColumns = 6;
// ID and key under which a section keeps the definitions view of the built-in columns.
constexpr GUID kBuiltInDefinitions = {0x1F2644F0, 0x0769, 0x11D2, {0xB5, 0x20, 0, 0, 0, 0, 0, 0}};

// How the rows of a fill are ordered: by the engine over a visible column, by the view over one of the two
// hidden ID columns, or as the query gives them.
struct FillOrder {
  LONG column = -1;  // visible column the engine sorts by, -1 none
  LONG idIndex = -1;  // hidden ID column (0 object ID, 1 second ID) the view sorts by, -1 none
  bool ascending = true;
};

// The view's sort argument: -1 keeps the query's order; -2 and -3 sort by the object ID and the second ID
// ascending, -4 and -5 descending; n >= 0 sorts by visible column n, descending when bit 30 is set. The engine
// numbers its sort column over the value columns (the query checks it against the columns it is given), so
// visible column n is passed as n; the hidden ID columns are no value columns of the engine and are sorted
// here. Anything else is out of range.
HRESULT SortArgument(LONG sort, FillOrder* order) {
  *order = FillOrder{};
  switch (sort) {
    case -1: return S_OK;
    case -2: case -3: order->idIndex = -2 - sort; return S_OK;
    case -4: case -5: order->idIndex = -4 - sort; order->ascending = false; return S_OK;
    default: break;
  }
  if (sort < 0) return E_INVALIDARG;
  order->column = sort & ~kDescending;
  order->ascending = (sort & kDescending) == 0;
  return S_OK;
}

// GUIDs in the order of their registry texts (which is the order the engine gives its ID columns).
bool IdBefore(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

}  // namespace

// ---- Filling

HRESULT CKSTableViewCollection::Fill(IUnknown* query, IUnknown* columns, LONG sort) {
  if (!query) return Error().Raise(E_INVALIDARG);
  FillOrder order;
  if (FAILED(SortArgument(sort, &order))) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> source(query);
  if (visibilityFilterPending_) {
    visibilityFilterPending_ = 0;
    ComPtr<IKSInternalObjectQuery> internal;
    HRESULT hr = Error().Ask(query, IID_IKSInternalObjectQuery, &internal);
    ComPtr<IKSObjectQuery> filtered;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(internal->GetActiveEnclosureQuery(&filtered), internal.Get());
    if (FAILED(hr)) return hr;
    if (hr == S_OK && filtered) source = filtered;
  }
  ComPtr<DKSObjectQuery> automation;
  HRESULT hr = Error().Ask(source.Get(), IID_DKSObjectQuery, &automation);
  if (FAILED(hr)) return hr;
  if (!columnDefinitions_ && (columns || GetSection())) {
    hr = TakeColumnDefinitions(columns);
    if (FAILED(hr)) return hr;
  }
  hr = automation->FillTableView(static_cast<IKSTableView2*>(this), columnDefinitions_.Get(), order.column,
                                 order.ascending ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) return Error().TakeOver(hr, automation.Get());
  if (order.idIndex >= 0 && FAILED(hr = SortByIdColumn(order.idIndex, order.ascending))) return hr;
  if (rowSource_ || rows_.empty()) return S_OK;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  for (LONG row = 0; row < RowCount() && columnDefinitions_; ++row) {
    const Row& r = *rows_[row];
    if (!r.idsSet || r.ids.empty()) return Error().Raise(E_UNEXPECTED);
    ComPtr<IUnknown> live;
    hr = GetSection()->FindCachedObject(r.ids[0], &live);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    if (live) hr = SubscribeRow(row, live.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Orders the rows by one of their two IDs (stable: rows with equal IDs keep the query's order). The engine's
// rows are read at once for it, as a chain sort reads them, and the view keeps them.
HRESULT CKSTableViewCollection::SortByIdColumn(LONG idIndex, bool ascending) {
  HRESULT hr = DropRowSource();
  if (FAILED(hr)) return hr;
  return Error().Guard([&]() -> HRESULT {
    // Every ID is read before a row moves: a failed read leaves the rows as they were.
    std::vector<std::pair<GUID, std::unique_ptr<Row>>> keyed;
    keyed.reserve(rows_.size());
    for (LONG row = 0; row < RowCount(); ++row) {
      GUID id{};
      HRESULT read = RowId(row, idIndex, &id);
      if (FAILED(read)) return read;
      keyed.emplace_back(id, nullptr);
    }
    for (size_t row = 0; row < keyed.size(); ++row) keyed[row].second = std::move(rows_[row]);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
      return ascending ? IdBefore(a.first, b.first) : IdBefore(b.first, a.first);
    });
    for (size_t row = 0; row < keyed.size(); ++row) rows_[row] = std::move(keyed[row].second);
    return S_OK;
  });
}

// The view's columns: with a section the vault's common properties ("CommonPropertySet": internal and display
// name) first, then the caller's columns when given; without a section (no meta store to hold the common set)
// only the caller's. Both parts are definitions views, joined as a combined view of this library.
HRESULT CKSTableViewCollection::TakeColumnDefinitions(IUnknown* columns) {
  ComPtr<IUnknown> builtIn, given;
  HRESULT hr = GetSection() ? BuiltInDefinitionsView(&builtIn) : S_OK;
  if (SUCCEEDED(hr) && columns) hr = CallerDefinitionsView(columns, &given);
  if (FAILED(hr)) return hr;
  if (!given) return UseColumnDefinitions(builtIn.Get());
  if (!builtIn) return UseColumnDefinitions(given.Get());
  IUnknown* parts[] = {builtIn.Get(), given.Get()};
  CKSTableViewCollection* combined = nullptr;
  hr = CreateCombined(Library(), 2, parts, 0, &combined, &Error());
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> held;
  held.Attach(static_cast<IKSTableViewROCollection*>(combined));
  return UseColumnDefinitions(held.Get());
}

HRESULT CKSTableViewCollection::UseColumnDefinitions(IUnknown* definitions) {
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = Error().Ask(definitions, IID_IKSTableViewCollection, &collection);
  ComPtr<IKSTableView> view;
  if (SUCCEEDED(hr)) hr = Error().Ask(definitions, IID_IKSTableView, &view);
  if (FAILED(hr)) return hr;
  columnDefinitions_ = collection;
  columnDefinitionView_ = view;
  return S_OK;
}

// The caller's columns are a view of property definitions made by this library (row k describes column k: the
// property's name first, its set's name last), or a container of property definitions (a property set), whose
// definitions in their order become such a view.
HRESULT CKSTableViewCollection::CallerDefinitionsView(IUnknown* columns, IUnknown** out) {
  *out = nullptr;
  ComPtr<IKSThis> self;
  if (FAILED(columns->QueryInterface(IID_IKSThis, reinterpret_cast<void**>(&self)))) {
    return DefinitionsViewOf(columns, out);
  }
  columns->AddRef();
  *out = columns;  // handed to the caller
  return S_OK;
}

// The definitions view of the vault's common properties, made once per section while the section caches
// objects.
HRESULT CKSTableViewCollection::BuiltInDefinitionsView(IUnknown** out) {
  *out = nullptr;
  IKSInternalSection* section = GetSection();
  ComPtr<IUnknown> view;
  HRESULT hr = section->FindKeyedObject(kBuiltInDefinitions, kBuiltInDefinitions, &view);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  if (!view) {
    BSTR setName = KsLoadStringCached(IDS_PN_COMMONPROPERTYSET);
    if (!setName) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSMetaStore> metaStore;
    hr = Error().TakeOverFailure(section->get_MetaStore(&metaStore), section);
    ComPtr<IKSPropertySet> set;
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(metaStore->GetPropertySet(setName, &set), metaStore.Get());
    }
    if (SUCCEEDED(hr)) hr = DefinitionsViewOf(set.Get(), &view);
    if (FAILED(hr)) return hr;
    // Not cached (object caching off, or no room): this view keeps its own.
    if (FAILED(section->CacheKeyedObject(kBuiltInDefinitions, kBuiltInDefinitions, view.Get()))) {
      Error().ClearErrorInfo();
      SetErrorInfo(0, nullptr);
    }
  }
  *out = view.Detach();  // handed to the caller
  return S_OK;
}

// A view of the definitions of container (IKSPropertyDefContainer) in their order: row k holds the k-th
// definition's ID and its cells (AppendDefinitionCells).
HRESULT CKSTableViewCollection::DefinitionsViewOf(IUnknown* container, IUnknown** out) {
  *out = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSPropertyDefContainer> definitions;
  HRESULT hr = Error().Ask(container, IID_IKSPropertyDefContainer, &definitions);
  GUID linkClass{}, orderLink{};
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(definitions->GetDefinitionLinkClass(&linkClass), definitions.Get());
  if (SUCCEEDED(hr)) {
    hr = definitions->GetDefinitionOrderKey(&orderLink);
    if (hr == E_NOTIMPL) {
      Error().ClearErrorInfo();
      orderLink = GUID_NULL;
      hr = S_OK;
    }
    hr = Error().TakeOverFailure(hr, definitions.Get());
  }
  ComPtr<IKSPropertySet> set;
  // A property set names the set of all its definitions; a list of definitions of several sets (a stored
  // collection of them) leaves each definition to name its own.
  BStr setName;
  if (SUCCEEDED(hr) && SUCCEEDED(container->QueryInterface(IID_IKSPropertySet, reinterpret_cast<void**>(&set)))) {
    hr = Error().TakeOverFailure(set->get_InternalName(&setName), set.Get());
  }
  VariantValue wrapper = KsTableView::UnknownVariant(container);
  ComPtr<IInternalKSObject2> setObject;
  if (SUCCEEDED(hr)) hr = GetInternalObjectOfVariant(&wrapper.Get(), &setObject);
  ComPtr<IUnknown> children;
  if (SUCCEEDED(hr)) {
    hr = setObject->GetChildrenTable(linkClass, orderLink, IID_IUnknown, 1, nullptr, -1, &children);
    hr = Error().TakeOverFailure(hr, setObject.Get());
  }
  ComPtr<IKSTableView2> rows;
  if (SUCCEEDED(hr)) hr = Error().Ask(children.Get(), IID_IKSTableView2, &rows);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(rows->get_RowCount(&count), rows.Get());
  if (FAILED(hr)) return hr;
  std::vector<GUID> ids(static_cast<size_t>(2 * count));
  std::vector<VariantValue> cells;
  for (LONG k = 0; k < count; ++k) {
    hr = Error().TakeOverFailure(rows->GetRowId(k, &ids[static_cast<size_t>(2 * k)]), rows.Get());
    if (SUCCEEDED(hr)) hr = AppendDefinitionCells(ids[static_cast<size_t>(2 * k)], setName, cells);
    if (FAILED(hr)) return hr;
  }
  std::vector<VARIANT> values;
  for (const VariantValue& cell : cells) values.push_back(cell.Get());
  CKSTableViewCollection* made = nullptr;
  hr = CreateInstanceWith(Library(), GetSection(), nullptr, 0, 0, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IUnknown> view;
  view.Attach(static_cast<IKSTableViewROCollection*>(made));
  hr = made->AppendRows(count, 2, kDefinitionColumns);
  if (SUCCEEDED(hr) && count > 0) {
    hr = made->SetRows(0, count, 2 * count, ids.data(), kDefinitionColumns * count, values.data());
  }
  if (FAILED(hr)) {
    Error().AssignFrom(made->Error());
    return hr;
  }
  *out = view.Detach();
  return S_OK;
}

// The cells of the definition with that ID, in the columns of a definitions view: internal name, display
// name, type, length, effectivity types, and last the set's name.
HRESULT CKSTableViewCollection::AppendDefinitionCells(const GUID& id, const BStr& setName,
                                                      std::vector<VariantValue>& cells) {
  ComPtr<IKSObject> object;
  HRESULT hr = Error().TakeOverFailure(GetSection()->OpenObject(id, &object), GetSection());
  ComPtr<IDispatch> typed;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetTypedObject(&typed), object.Get());
  ComPtr<DKSPropertyDef> definition;
  if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), IID_DKSPropertyDef, &definition);
  BStr name, displayName;
  LONG type = 0, effectivity = 0;
  SHORT length = 0;
  if (SUCCEEDED(hr)) hr = definition->get_InternalName(&name);
  if (SUCCEEDED(hr)) hr = definition->get_DisplayName(&displayName);
  if (SUCCEEDED(hr)) hr = definition->get_Type(&type);
  if (SUCCEEDED(hr)) hr = definition->get_Length(&length);
  if (SUCCEEDED(hr)) hr = definition->get_EffectivityTypes(&effectivity);
  BStr ownSetName;
  if (SUCCEEDED(hr) && !setName.Get()) {
    ComPtr<IKSPropertySet> ownSet;
    hr = definition->get_PropertySet(&ownSet);
    if (SUCCEEDED(hr) && ownSet) hr = ownSet->get_InternalName(&ownSetName);
  }
  if (FAILED(hr)) return definition ? Error().TakeOver(hr, definition.Get()) : hr;
  const BStr& set = setName.Get() ? setName : ownSetName;
  cells.emplace_back(name.Get() ? name.Get() : u"");
  cells.emplace_back(displayName.Get() ? displayName.Get() : u"");
  cells.emplace_back(type);
  cells.emplace_back(LONG{length});
  cells.emplace_back(effectivity);
  cells.emplace_back(set.Get() ? set.Get() : u"");
  return S_OK;
}

// A view that no query fills takes its columns before its first row; AddEntry reads each row's values then and
// the view keeps them (it has no engine to read them from later).
HRESULT CKSTableViewCollection::SetEntryColumns(IUnknown* columns) {
  if (Combined() || rowSource_ || !rows_.empty() || columnDefinitions_ || !GetSection()) {
    return Error().Raise(E_UNEXPECTED);
  }
  HRESULT hr = TakeColumnDefinitions(columns);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(columnDefinitions_->get_Count(&count), columnDefinitions_.Get());
  if (FAILED(hr)) {
    columnDefinitions_.Reset();
    columnDefinitionView_.Reset();
    return hr;
  }
  columnCount_ = count;
  idsPerRow_ = 2;
  hiddenColumns_ = 0;
  cacheRows_ = 1;
  return S_OK;
}

HRESULT CKSTableViewCollection::FillInSection(IUnknown* query, IUnknown* section, IUnknown* columns) {
  if (!query || !section) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Fill(query, columns, -1);
  if (FAILED(hr)) return hr;
  // The rows are read at once and kept: the query's section may end before the view does.
  return DropRowSource();
}

// The objects linked to the view's source object (children for FillByNavigate1, parents for 2), ordered by
// the chain under orderLink when it is given.
namespace {
HRESULT NavigateFromSource(CKSError& error, IInternalKSObject2* object, bool children, REFGUID linkClass,
                           LONG allContexts, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> own;
  HRESULT hr = error.TakeOverFailure(object->GetParentsQuery(&own), object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> stepped;
  hr = children ? own->Navigate1(linkClass, 0, &stepped) : own->Navigate2(linkClass, 0, &stepped);
  if (FAILED(hr)) return error.TakeOver(hr, own.Get());
  if (!allContexts && stepped) {
    ComPtr<IKSObjectQuery> restricted;
    hr = stepped->DeriveQueryA(0, &restricted);
    if (FAILED(hr)) return error.TakeOver(hr, stepped.Get());
    if (restricted) stepped = restricted;
  }
  *result = stepped.Detach();
  return S_OK;
}
}  // namespace

HRESULT CKSTableViewCollection::FillByNavigate1(REFGUID linkClass, REFGUID orderLink, LONG allContexts,
                                                IUnknown* columns, LONG sort) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  if ((orderLink != GUID_NULL && sort != -1) || !PersistentObject()) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = NavigateFromSource(Error(), PersistentObject(), true, linkClass, allContexts, &query);
  if (FAILED(hr) || !query) return hr;
  hr = Fill(query.Get(), columns, sort);
  if (SUCCEEDED(hr) && orderLink != GUID_NULL) hr = Sort(PersistentObject(), orderLink);
  return hr;
}

HRESULT CKSTableViewCollection::FillByNavigate2(REFGUID linkClass, REFGUID orderLink, LONG allContexts,
                                                IUnknown* columns, LONG sort) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  if ((orderLink != GUID_NULL && sort != -1) || !PersistentObject()) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = NavigateFromSource(Error(), PersistentObject(), false, linkClass, allContexts, &query);
  if (FAILED(hr) || !query) return hr;
  hr = Fill(query.Get(), columns, sort);
  if (SUCCEEDED(hr) && orderLink != GUID_NULL) hr = Sort(PersistentObject(), orderLink);
  return hr;
}

// ---- Switches

HRESULT CKSTableViewCollection::get_ContextMode(LONG* mode) {
  if (!mode) return Error().Raise(E_INVALIDARG);
  *mode = contextMode_;
  return S_OK;
}

HRESULT CKSTableViewCollection::put_ContextMode(LONG mode) {
  contextMode_ = mode;
  return S_OK;
}

// The filtering itself is the query's: the next Fill takes only objects whose active enclosure the user may
// work in. Rows already in the view stay.
HRESULT CKSTableViewCollection::SetFilterActive() {
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSMetaStore3> filterSwitch;
  hr = Error().Ask(metaStore.Get(), IID_IKSMetaStore3, &filterSwitch);
  VARIANT_BOOL use = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(filterSwitch->get_UseVisibilityFilter(&use), filterSwitch.Get());
  if (FAILED(hr)) return hr;
  visibilityFilterPending_ = use ? 1 : 0;
  return S_OK;
}

HRESULT CKSTableViewCollection::FilterNewObject(IKSInternalSection*, IKSItem*, REFGUID) {
  return Error().Raise(E_NOTIMPL);
}

// ---- Live rows

namespace {

// The text in column `column` of row `row` of a definitions view.
HRESULT DefinitionText(CKSError& error, IKSTableView* view, LONG row, LONG column, BStr& text) {
  VariantValue value;
  HRESULT hr = view->GetValue(row, column, value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, view);
  if (value.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
  VARIANT moved;
  value.Detach(&moved);
  text.Attach(moved.bstrVal);
  return S_OK;
}

// The property collection of object for the property set named setName.
HRESULT PropertyCollectionOf(CKSError& error, IKSInternalSection* section, IUnknown* object, const BStr& setName,
                             ComPtr<IDispatch>& collection) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSPropertySet> set;
  hr = metaStore->GetPropertySet(setName.Get(), &set);
  if (FAILED(hr)) return error.TakeOver(hr, metaStore.Get());
  ComPtr<IKSObject> persistent;
  hr = error.Ask(object, IID_IKSObject, &persistent);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persistent->GetPropertyCollection(set.Get(), &collection), persistent.Get());
  return hr;
}

}  // namespace

// Subscribes the row to the property sets of its live object (one subscription per run of columns of one set).
// An object whose status says it is not live (bit 0) is left alone; a row that is subscribed already stays so.
HRESULT CKSTableViewCollection::SubscribeRow(LONG row, IUnknown* object) {
  if (!columnDefinitions_ || !columnDefinitionView_ || !object || row < 0 || row >= RowCount()) {
    return Error().Raise(E_UNEXPECTED);
  }
  Row& r = *rows_[row];
  if (!r.propertySources.empty()) return S_OK;
  // A row opened in another context or at another moment shows an object of another section: what changes in
  // the view's section is not its object, and re-reading it here would give the wrong version.
  if (r.idsSet && r.inContext) return S_OK;
  ComPtr<IKSInternalInfo> info;
  if (SUCCEEDED(object->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)))) {
    LONG status = 0;
    if (SUCCEEDED(info->GetInternalFlags(&status)) && (status & 1)) return S_OK;
  }
  LONG columns = 0;
  HRESULT hr = columnDefinitionView_->get_ColumnCount(&columns);
  if (FAILED(hr)) return Error().TakeOver(hr, columnDefinitionView_.Get());
  if (!propertyEvents_) propertyEvents_ = std::make_unique<PropertyEvents>(this);
  if (!propertySink_) {
    hr = CKSPropertyEventSink::CreateInstance(Error(), propertyEvents_.get(), &propertySink_);
    if (FAILED(hr)) return hr;
  }
  BStr previous;
  for (LONG k = 0; k < columnCount_; ++k) {
    BStr setName;
    hr = DefinitionText(Error(), columnDefinitionView_.Get(), k, columns - 1, setName);
    if (FAILED(hr)) return hr;
    if (previous.Get() && !_wcsicmp(previous.Get(), setName.Get())) continue;
    ComPtr<IDispatch> collection;
    hr = PropertyCollectionOf(Error(), GetSection(), object, setName, collection);
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(hr)) hr = Error().Ask(collection.Get(), IID_IConnectionPointContainer, &container);
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(container->FindConnectionPoint(IID_IKSPropertyEvents, &point), container.Get());
    }
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(point->Advise(propertySink_.Get(), &cookie), point.Get());
    if (FAILED(hr)) return hr;
    r.propertySources.push_back(point);
    r.propertyCookies.push_back(cookie);
    previous = std::move(setName);
  }
  return FollowOtherSections();
}

// The values of a row that holds an object (after Add or AddEntry): read from the object's properties.
HRESULT CKSTableViewCollection::LoadRowValues(LONG row) {
  if (idsPerRow_ < 2) return Error().Raise(E_UNEXPECTED);
  if (!cacheRows_ && !rowSource_) return Error().Raise(E_UNEXPECTED);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  Row& r = *rows_[row];
  if (r.ids.size() < 2) r.ids.resize(2);
  ComPtr<IUnknown> persistent;
  HRESULT hr = S_OK;
  if (r.idsSet) {
    // Where the row names it: a row of an earlier revision shows that revision's values, not the present's.
    ComPtr<IKSObject> opened;
    hr = OpenRowObjectInPlace(row, opened);
    if (FAILED(hr)) return hr;
    persistent = opened;
  } else {
    hr = GetPersistentObjectOfVariant(&r.item.Get(), &persistent);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSObject> object;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, &object);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetID(&r.ids[0]), object.Get());
  if (FAILED(hr)) return hr;
  if (!cacheRows_ || rowSource_) return S_OK;
  if (!r.hasValues) {
    r.values.assign(static_cast<size_t>(hiddenColumns_ + columnCount_), VariantValue());
    r.hasValues = true;
  }
  hr = SubscribeRow(row, persistent.Get());
  if (FAILED(hr)) return hr;
  LONG definitionColumns = 0;
  hr = columnDefinitionView_->get_ColumnCount(&definitionColumns);
  if (FAILED(hr)) return Error().TakeOver(hr, columnDefinitionView_.Get());
  ComPtr<DKSPropertyCollection> properties;
  BStr currentSet;
  for (LONG k = 0; k < columnCount_; ++k) {
    BStr setName;
    BStr name;
    hr = DefinitionText(Error(), columnDefinitionView_.Get(), k, definitionColumns - 1, setName);
    if (SUCCEEDED(hr)) hr = DefinitionText(Error(), columnDefinitionView_.Get(), k, 0, name);
    if (FAILED(hr)) return hr;
    if (!properties || _wcsicmp(currentSet.Get(), setName.Get())) {
      ComPtr<IDispatch> collection;
      hr = PropertyCollectionOf(Error(), GetSection(), persistent.Get(), setName, collection);
      if (SUCCEEDED(hr)) hr = Error().Ask(collection.Get(), IID_DKSPropertyCollection, &properties);
      if (FAILED(hr)) return hr;
      currentSet = std::move(setName);
    }
    ComPtr<DKSProperty> property;
    VariantValue key(name.Get());
    hr = properties->get_Item(key.Get(), &property);
    if (SUCCEEDED(hr)) hr = property->get_Value(&r.values[hiddenColumns_ + k]);
    if (FAILED(hr)) return Error().TakeOver(hr, properties.Get());
  }
  return S_OK;
}

HRESULT CKSTableViewCollection::OnPropertyChanged(BSTR objectId, IDispatch* property) {
  if (!objectId || !property) return Error().Raise(E_INVALIDARG);
  if (!cacheRows_ || rows_.empty() || !columnDefinitions_) return Error().Raise(E_UNEXPECTED);
  ComPtr<DKSProperty> changed;
  HRESULT hr = Error().Ask(property, IID_DKSProperty, &changed);
  BStr name;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(changed->get_InternalName(&name), changed.Get());
  if (FAILED(hr)) return hr;
  LONG column = -1;
  hr = columnDefinitions_->IndexOf(VariantValue(name.Get()).Get(), &column);
  if (hr == KSOM_E_KEYNOTFOUND) {
    Error().ClearErrorInfo();
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, columnDefinitions_.Get());
  GUID id{};
  hr = GetSection() ? GetSection()->IdFromString(objectId, &id) : E_UNEXPECTED;
  if (FAILED(hr)) return GetSection() ? Error().TakeOver(hr, GetSection()) : Error().Raise(hr);
  for (LONG row = 0; row < RowCount(); ++row) {
    Row& r = *rows_[row];
    if (r.ids.empty() || r.ids[0] != id) continue;
    hr = FetchRow(row);
    if (FAILED(hr)) return hr;
    if (!r.hasValues) return Error().Raise(E_UNEXPECTED);
    VariantValue value;
    hr = changed->get_Value(value.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, changed.Get());
    return TakeChangedValue(row, column, std::move(value));
  }
  return S_OK;
}

// The row's cell in column takes value; in column 0 the row's key (when it has one) is renamed with it, and a
// value that is no text is refused before anything changes.
HRESULT CKSTableViewCollection::TakeChangedValue(LONG row, LONG column, VariantValue value) {
  Row& r = *rows_[row];
  if (column == 0 && r.key.Get()) {
    if (value.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
    r.key = BStr(value.Get().bstrVal);
  }
  r.values[hiddenColumns_ + column] = std::move(value);
  return S_OK;
}

// ---- Live rows and the commits of other sections

namespace {

bool IsNoValue(const VARIANT& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL; }

// Whether the stored value fresh equals the cell's value shown (no value and no value are equal; a value of
// another type is compared in the cell's type).
bool SameValue(const VariantValue& shown, const VariantValue& fresh) {
  if (IsNoValue(shown.Get()) || IsNoValue(fresh.Get())) return IsNoValue(shown.Get()) && IsNoValue(fresh.Get());
  VariantValue left(shown.Get());
  VariantValue right;
  if (FAILED(VariantChangeType(right.Ptr(), &fresh.Get(), 0, shown.Type()))) return false;
  return CvCompareValues(left.Get(), right.Get(), 0, 0) == VARCMP_EQ;
}

}  // namespace

HRESULT CKSTableViewCollection::FollowOtherSections() {
  if (otherSections_ || !GetSection()) return S_OK;
  HRESULT hr = KsCommitBroadcast::Subscribe(GetSection(), this, &otherSections_);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

void CKSTableViewCollection::OtherSectionCommitted() {
  ComPtr<IKSTableViewROCollection> keep(static_cast<IKSTableViewROCollection*>(this));
  if (!cacheRows_ || !columnDefinitionView_ || !GetSection()) return;
  // The columns' property paths are the same for every row: read once, when the first live row needs them.
  std::vector<BStr> paths;
  bool havePaths = false;
  for (LONG row = 0; row < RowCount(); ++row) {
    const Row& r = *rows_[row];
    if (r.propertySources.empty() || !r.hasValues || r.ids.empty()) continue;
    if (!havePaths && FAILED(LiveColumnPaths(paths))) return;  // the failure stays in the error object
    havePaths = true;
    (void)RefreshLiveRow(row, paths);  // a failure stays in the error object; the other rows still follow
  }
}

// The property path of each visible column, from the column definitions.
HRESULT CKSTableViewCollection::LiveColumnPaths(std::vector<BStr>& paths) {
  paths.clear();
  LONG definitionColumns = 0;
  HRESULT hr = Error().TakeOverFailure(columnDefinitionView_->get_ColumnCount(&definitionColumns),
                                       columnDefinitionView_.Get());
  for (LONG k = 0; SUCCEEDED(hr) && k < columnCount_; ++k) {
    BStr setName, name, path;
    hr = DefinitionText(Error(), columnDefinitionView_.Get(), k, definitionColumns - 1, setName);
    if (SUCCEEDED(hr)) hr = DefinitionText(Error(), columnDefinitionView_.Get(), k, 0, name);
    if (SUCCEEDED(hr)) hr = KsBuildPropertyPath(Error(), setName.Get(), name.Get(), &path);
    if (SUCCEEDED(hr)) paths.push_back(std::move(path));
  }
  if (FAILED(hr)) paths.clear();
  return hr;
}

// Reads the row's columns (paths: one per column) again from its object in the view's section, which sees the
// other section's commit, and takes each value that changed.
HRESULT CKSTableViewCollection::RefreshLiveRow(LONG row, const std::vector<BStr>& paths) {
  ComPtr<IKSObject> object;
  HRESULT hr = GetSection()->OpenObject(rows_[row]->ids[0], &object);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSExtendedObject> reader;
  hr = Error().Ask(object.Get(), IID_IKSExtendedObject, &reader);
  for (LONG k = 0; SUCCEEDED(hr) && k < columnCount_; ++k) {
    VariantValue fresh;
    hr = Error().TakeOverFailure(reader->GetAttribute(paths[k].Get(), fresh.Ptr()), reader.Get());
    if (SUCCEEDED(hr) && !SameValue(rows_[row]->values[hiddenColumns_ + k], fresh)) {
      hr = TakeChangedValue(row, k, std::move(fresh));
    }
  }
  return hr;
}
