// How rows get into a view and how they are found, changed and ordered: the row-writing protocol, the keyed
// collection (Item, IndexOf, Add, Remove, Move, item data), rows added by ID, Sort and ReOrder, and the
// firing of the view's collection events.
#include "CKSTableViewCollection.h"

#include "CKSDispatchDriver.h"
#include "CKSTableViewCollectionRow.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomCollectionChecks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <utility>

using KsTableView::Deref;
using KsTableView::KeyText;
using KsTableView::Presence;

namespace {

constexpr DISPID kBeforeAdd = 1;
constexpr DISPID kBeforeRemove = 2;
constexpr DISPID kAfterAdd = 3;
constexpr DISPID kAfterRemove = 4;
constexpr DISPID kAfterMove = 5;
// The item goes to the sinks as it is (VT_VARIANT): the dispatch driver passes it without copying and leaves it
// to its owner, the caller of the change.
constexpr BYTE kItem = VT_VARIANT;
constexpr BYTE kAskTypes[] = {kItem, VT_BOOL | 0x40, 0};
constexpr BYTE kAddedTypes[] = {kItem, VT_I4, 0};
constexpr BYTE kRemovedTypes[] = {kItem, 0};
// The event's third argument is a VARIANT: it carries the target position as VT_I4.
constexpr BYTE kMovedTypes[] = {kItem, VT_I4, VT_VARIANT, 0};

// The hybrid kind of a document.
constexpr OLECHAR kHybridKindPath[] = u"KSDocumentPropertySet._ISHYBRID";

bool SameText(const OLECHAR* a, const VARIANT& v) { return v.vt == VT_BSTR && v.bstrVal && !_wcsicmp(a, v.bstrVal); }

}  // namespace

// ---- IKSTableViewWrite

HRESULT CKSTableViewCollection::AppendRows(LONG count, LONG idsPerRow, LONG columns) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  if (rowSource_) return Error().Raise(E_FAIL);
  if (count < 0 || columns < 0 || idsPerRow < 0) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    if (!rows_.empty() && (idsPerRow != idsPerRow_ || columns != columnCount_)) return Error().Raise(E_UNEXPECTED);
    std::vector<std::unique_ptr<Row>> batch;
    batch.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
      auto row = std::make_unique<Row>();
      row->ids.resize(static_cast<size_t>(idsPerRow));
      row->hasValues = columns > 0;
      row->values.resize(static_cast<size_t>(columns));  // zeroed: VT_EMPTY
      batch.push_back(std::move(row));
    }
    rows_.reserve(rows_.size() + batch.size());
    if (rows_.empty()) {
      columnCount_ = columns;
      idsPerRow_ = idsPerRow;
      cacheRows_ = 1;
    }
    lastAppendFirst_ = RowCount();
    for (auto& row : batch) rows_.push_back(std::move(row));
    return S_OK;
  });
}

HRESULT CKSTableViewCollection::SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                                        const VARIANT* values) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  if ((!values && valueCount > 0) || (!ids && idCount > 0)) return Error().Raise(E_INVALIDARG);
  if (first < 0 || count < 0 || idCount < 0 || valueCount < 0) return Error().Raise(E_INVALIDARG);
  if (first > RowCount() - lastAppendFirst_ - count) return Error().Raise(E_INVALIDARG);
  const long long rowsWritten = count;
  if (idCount != rowsWritten * idsPerRow_ || valueCount != rowsWritten * columnCount_) {
    return Error().Raise(E_INVALIDARG);
  }
  if (rows_.empty()) return Error().Raise(E_UNEXPECTED);
  for (LONG i = 0; i < count && columnCount_ > 0; ++i) {
    Row& row = *rows_[lastAppendFirst_ + first + i];
    if (!row.hasValues) return Error().Raise(E_UNEXPECTED);
    for (LONG c = 0; c < columnCount_; ++c) {
      HRESULT hr = VariantCopy(row.values[hiddenColumns_ + c].Ptr(), &values[i * columnCount_ + c]);
      if (FAILED(hr)) return Error().Raise(hr);
    }
  }
  for (LONG i = 0; i < count && idsPerRow_ > 0; ++i) {
    Row& row = *rows_[lastAppendFirst_ + first + i];
    row.ids.assign(ids + i * idsPerRow_, ids + (i + 1) * idsPerRow_);
    row.idsSet = 1;
  }
  return S_OK;
}

// The rows of an engine query, read lazily: nothing is read here but the counts.
HRESULT CKSTableViewCollection::AttachRowSource(IUnknown* source) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  if (!source) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSRowSource> rows;
  HRESULT hr = Error().Ask(source, IID_IKSRowSource, &rows);
  if (FAILED(hr)) return hr;
  LONG rowCount = 0;
  LONG columns = 0;
  hr = rows->GetRowCount(&rowCount);
  if (SUCCEEDED(hr)) hr = rows->GetColumnCount(&columns);
  if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());
  if (columns < 2) return Error().Raise(E_UNEXPECTED);
  if (rowCount > 0) {
    if (rowSource_ || !rows_.empty()) return Error().Raise(E_UNEXPECTED);
    hr = Error().Guard([&] {
      rows_.reserve(static_cast<size_t>(rowCount));
      for (LONG i = 0; i < rowCount; ++i) rows_.push_back(std::make_unique<Row>());
      return S_OK;
    }, E_OUTOFMEMORY);
    if (FAILED(hr)) return hr;
  }
  columnCount_ = columns - 2;
  rowSource_ = rows;
  hiddenColumns_ = 2;
  idsPerRow_ = 2;
  return S_OK;
}

// ---- Row lookup

// A position (anything that converts to a long, except a text) or a key (a non-empty text). A position must
// name an existing row (E_INVALIDARG otherwise, also on a view without rows: a lookup that finds nothing is
// never reported as success).
HRESULT CKSTableViewCollection::LookupRow(const VARIANT* index, LONG* row, bool positionOnly) {
  *row = -1;
  if (!index || Presence(*index) != S_OK) return Error().Raise(E_INVALIDARG);
  if (const OLECHAR* key = KeyText(*index)) {
    if (!*key) return Error().Raise(E_INVALIDARG);
    return FindKey(key, positionOnly, row);
  }
  VARIANT position;
  VariantInit(&position);
  if (FAILED(VariantChangeType(&position, &Deref(*index), 0, VT_I4))) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckRow(position.lVal);
  if (SUCCEEDED(hr)) *row = position.lVal;
  return hr;
}

// Whether the row's key (or, without one, its first column text), or its second column text, is the key
// (ignoring case). Engine-backed rows are read for it and dropped again unless caching.
HRESULT CKSTableViewCollection::RowMatchesKey(LONG row, const OLECHAR* key, bool* match) {
  *match = false;
  HRESULT hr = FetchRow(row);
  if (FAILED(hr)) return hr;
  const Row& r = *rows_[row];
  if (r.key.Get()) {
    *match = !_wcsicmp(key, r.key.Get());
  } else if (r.hasValues && columnCount_ > 0) {
    // An object without a name (its first column empty) is no match; any other non-text is malformed.
    const VARIANT& name = r.values[hiddenColumns_].Get();
    if (name.vt != VT_BSTR && name.vt != VT_EMPTY && name.vt != VT_NULL) hr = Error().Raise(E_UNEXPECTED);
    *match = SameText(key, name);
  }
  if (!*match && r.hasValues && columnCount_ > 1) *match = SameText(key, r.values[hiddenColumns_ + 1].Get());
  DropValuesUnlessCaching(row);
  return hr;
}

// With a section an ID text first matches rows by object ID (an engine-backed view asks its source for the
// position); otherwise, and when no row has that ID, the key is compared with the rows' keys and names.
HRESULT CKSTableViewCollection::FindKey(const OLECHAR* key, bool positionOnly, LONG* row) {
  if (IKSInternalSection* section = GetSection()) {
    GUID id{};
    HRESULT hr = section->IdFromString(key, &id);
    if (SUCCEEDED(hr)) {
      if (positionOnly && rowSource_) {
        BStr text(key);
        hr = rowSource_->FindRow(text.Get(), row);
        if (hr == KSCI_E_KEYNOTFOUND) return Error().Raise(KSOM_E_KEYNOTFOUND, 0, key);
        return Error().TakeOverFailure(hr, rowSource_.Get());
      }
      for (LONG i = 0; i < RowCount(); ++i) {
        GUID rowId;
        if (SUCCEEDED(RowId(i, 0, &rowId)) && rowId == id) {
          *row = i;
          return S_OK;
        }
      }
    } else if (hr == KSOM_E_INVALIDLONGID) {
      Error().ClearErrorInfo();
    } else {
      return Error().TakeOver(hr, section);
    }
  }
  for (LONG i = 0; i < RowCount(); ++i) {
    bool match = false;
    HRESULT hr = RowMatchesKey(i, key, &match);
    if (FAILED(hr)) return hr;
    if (match) {
      *row = i;
      return S_OK;
    }
  }
  return Error().Raise(KSOM_E_KEYNOTFOUND, 0, key);
}

// ---- Items

// The typed object of a row known by its ID, opened where the row says: in the view's section, or in a
// further section at the row's context and moment.
HRESULT CKSTableViewCollection::OpenRowObject(LONG row, ComPtr<IKSObject>& object, IDispatch** wrapper) {
  *wrapper = nullptr;
  HRESULT hr = OpenRowObjectInPlace(row, object);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetTypedObject(wrapper), object.Get());
  return hr;
}

HRESULT CKSTableViewCollection::OpenRowObjectInPlace(LONG row, ComPtr<IKSObject>& object) {
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  Row& r = *rows_[row];
  const GUID id = idsPerRow_ > 0 ? r.ids[0] : r.singleId;
  ComPtr<IKSSection> place;
  HRESULT hr = Error().Ask(section, IID_IKSSection, &place);
  if (FAILED(hr)) return hr;
  if (r.inContext) {
    ComPtr<IKSSection> further;
    hr = section->OpenSectionAtContext(r.contextId, r.moment, &further);
    if (FAILED(hr)) return Error().TakeOver(hr, section);
    place = further;
  }
  return Error().TakeOverFailure(place->OpenObject(id, &object), place.Get());
}

// Whether object is a hybrid document: its hybrid kind reads 2. An object without the kind is none.
bool CKSTableViewCollection::IsHybridDocument(IKSObject* object) {
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)))) return false;
  VariantValue kind;
  if (FAILED(extended->GetAttribute(BStr(kHybridKindPath).Get(), kind.Ptr()))) {
    SetErrorInfo(0, nullptr);
    return false;
  }
  return kind.Type() == VT_I4 && kind.Get().lVal == 2;
}

// A row's item: the item that was added, or the row's object opened by ID (then kept in the row when it was
// opened in the view's own section). In context mode the item of a context row is the context's host object.
HRESULT CKSTableViewCollection::RowItem(LONG row, VARIANT* item) {
  GUID id;
  HRESULT hr = RowId(row, 0, &id);
  if (FAILED(hr)) return hr;
  Row& r = *rows_[row];
  if (!r.idsSet) {
    hr = r.item.CopyTo(item);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  ComPtr<IKSObject> object;
  ComPtr<IDispatch> wrapper;
  hr = OpenRowObject(row, object, &wrapper);
  if (SUCCEEDED(hr) && columnDefinitions_ && cacheRows_) hr = SubscribeRow(row, object.Get());
  if (FAILED(hr)) return hr;
  if (contextMode_) {
    ComPtr<IKSContext> context;
    hr = Error().Ask(wrapper.Get(), IID_IKSContext, &context);
    ComPtr<IDispatch> host;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(context->get_ContextHost(&host), context.Get());
    if (FAILED(hr)) return hr;
    wrapper = host;
  }
  // A hybrid document (kind 2) is opened afresh each time; other objects keep their wrapper in the row when
  // they were opened in the view's own section.
  if (!r.inContext && !IsHybridDocument(object.Get())) {
    r.item = KsTableView::DispatchVariant(wrapper.Get());
    r.idsSet = 0;
  }
  if (wrapper) {
    item->vt = VT_DISPATCH;
    item->pdispVal = wrapper.Detach();
  }
  DropValuesUnlessCaching(row);
  return S_OK;
}

HRESULT CKSTableViewCollection::Item(VARIANT index, VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  VariantInit(item);
  if (Combined()) {
    return CombinedByIndex(index, [&](IKSTableViewCollectionBase* part, VARIANT local) {
      return part->Item(local, item);
    });
  }
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (FAILED(hr)) return hr;
  return RowItem(row, item);
}

HRESULT CKSTableViewCollection::IndexOf(VARIANT index, LONG* position) {
  if (!position) return Error().Raise(E_INVALIDARG);
  *position = -1;
  if (Combined()) return CombinedIndexOf(index, position);
  LONG row;
  HRESULT hr = LookupRow(&index, &row, true);
  if (SUCCEEDED(hr)) *position = row;
  return hr;
}

HRESULT CKSTableViewCollection::get__NewEnum(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  ComPtr<IEnumVARIANT> made;
  HRESULT hr = KsNewTableViewEnumerator(this, 0, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  *enumerator = made.Detach();  // handed to the caller
  return S_OK;
}

HRESULT CKSTableViewCollection::GetItemData(VARIANT index, VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantInit(data);
  if (Combined()) {
    return CombinedByIndex(index, [&](IKSTableViewCollectionBase* part, VARIANT local) {
      ComPtr<IKSTableViewROCollection> rows;
      HRESULT hr = part->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
      return SUCCEEDED(hr) ? rows->GetItemData(local, data) : hr;
    });
  }
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (FAILED(hr)) return hr;
  hr = rows_[row]->data.CopyTo(data);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSTableViewCollection::SetItemData(VARIANT index, VARIANT data) {
  if (Combined()) {
    return CombinedByIndex(index, [&](IKSTableViewCollectionBase* part, VARIANT local) {
      ComPtr<IKSTableViewCollection> rows;
      HRESULT hr = part->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&rows));
      return SUCCEEDED(hr) ? rows->SetItemData(local, data) : hr;
    });
  }
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (SUCCEEDED(hr)) hr = AskItemDataChecks(&index);
  if (FAILED(hr)) return hr;
  hr = VariantCopy(rows_[row]->data.Ptr(), &data);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// ---- Add, Remove, Move

// The insert position: after + 1, else before, else the end. When both are given they must name one row.
HRESULT CKSTableViewCollection::InsertPosition(const VARIANT* before, const VARIANT* after, LONG* position) {
  *position = RowCount();
  const HRESULT hasBefore = Presence(*before);
  const HRESULT hasAfter = Presence(*after);
  if (FAILED(hasBefore) || FAILED(hasAfter)) return Error().Raise(E_INVALIDARG);
  LONG beforeRow = -1;
  LONG afterRow = -1;
  HRESULT hr = S_OK;
  if (hasBefore == S_OK) hr = LookupRow(before, &beforeRow);
  if (SUCCEEDED(hr) && hasAfter == S_OK) hr = LookupRow(after, &afterRow);
  if (FAILED(hr)) return hr;
  if (hasBefore == S_OK && hasAfter == S_OK && beforeRow != afterRow) return Error().Raise(E_INVALIDARG);
  if (hasAfter == S_OK) {
    *position = afterRow + 1;
  } else if (hasBefore == S_OK) {
    *position = beforeRow;
  }
  return S_OK;
}

// The key of an item added without one: the internal name of the object it stands for; an item that is no
// object of a vault has none.
HRESULT CKSTableViewCollection::KeyOfItem(const VARIANT& item, BStr& key) {
  const VARIANT& value = Deref(item);
  const VARTYPE base = value.vt & ~VT_BYREF;
  if (base != VT_DISPATCH && base != VT_UNKNOWN) return S_OK;
  ComPtr<IUnknown> persistent;
  if (FAILED(GetPersistentObjectOfVariant(&value, &persistent))) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  ComPtr<IKSObject> object;
  HRESULT hr = Error().Ask(persistent.Get(), IID_IKSObject, &object);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetInternalName(&key), object.Get());
  return hr;
}

HRESULT CKSTableViewCollection::IdTextOfItem(const VARIANT& item, BStr& text) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = GetPersistentObjectOfVariant(&Deref(item), &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, &object);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetIDText(&text), object.Get());
  return hr;
}

// A row added as an object is known by the object's ID as well (its row ID), so that the view's owner can
// find the object of any row by position; an item that is no object leaves the ID zero.
void CKSTableViewCollection::RememberItemId(Row& row) {
  ComPtr<IUnknown> persistent;
  ComPtr<IKSObject> object;
  GUID id{};
  if (FAILED(GetPersistentObjectOfVariant(&Deref(row.item.Get()), &persistent)) ||
      FAILED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object))) ||
      FAILED(object->GetID(&id))) {
    Error().ClearErrorInfo();
    SetErrorInfo(0, nullptr);
    return;
  }
  if (idsPerRow_ < 1) {
    row.singleId = id;
    return;
  }
  row.ids.assign(static_cast<size_t>(idsPerRow_), GUID{});
  row.ids[0] = id;
}

HRESULT CKSTableViewCollection::Add(VARIANT item, VARIANT key, VARIANT before, VARIANT after) {
  if (Combined()) return CombinedAdd(item, key, before, after);
  if (Presence(item) != S_OK) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    auto row = std::make_unique<Row>();
    HRESULT hr = Presence(key);
    if (FAILED(hr)) return Error().Raise(hr);
    if (hr == S_OK) {
      VariantValue text;
      hr = VariantChangeType(text.Ptr(), &Deref(key), 0, VT_BSTR);
      if (FAILED(hr)) return Error().Raise(hr);
      VARIANT converted;
      text.Detach(&converted);
      row->key.Attach(converted.bstrVal);
    } else {
      hr = KeyOfItem(item, row->key);
      if (FAILED(hr)) return hr;
    }
    LONG position;
    hr = InsertPosition(&before, &after, &position);
    if (FAILED(hr)) return hr;
    // The engine's list only appends: a view that places the item elsewhere keeps its rows itself, as a moved
    // one does.
    if (rowSource_ && position != RowCount() && FAILED(hr = DropRowSource())) return hr;
    hr = AskSinks(Ask::Add, &item);
    if (FAILED(hr)) return hr;
    if (rowSource_) {
      BStr idText;
      hr = IdTextOfItem(item, idText);
      if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(rowSource_->AppendObject(idText.Get()), rowSource_.Get());
      // An object the engine's list holds already is in the view: nothing is added (S_FALSE).
      if (hr != S_OK) return hr;
    }
    hr = VariantCopyInd(row->item.Ptr(), &item);
    if (FAILED(hr)) return Error().Raise(hr);
    RememberItemId(*row);
    rows_.insert(rows_.begin() + position, std::move(row));
    hr = TellSinks(Ask::Add, &item, position);
    if (FAILED(hr)) {
      rows_.erase(rows_.begin() + position);
      return hr;
    }
    if (columnDefinitions_ && idsPerRow_ >= 2) return LoadRowValues(position);
    return S_OK;
  });
}

HRESULT CKSTableViewCollection::Remove(VARIANT index) {
  if (Combined()) {
    return CombinedByIndex(index, [&](IKSTableViewCollectionBase* part, VARIANT local) {
      ComPtr<IKSTableViewCollection> rows;
      HRESULT hr = part->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&rows));
      return SUCCEEDED(hr) ? rows->Remove(local) : hr;
    });
  }
  return Error().Guard([&]() -> HRESULT {
    LONG position;
    HRESULT hr = LookupRow(&index, &position);
    if (FAILED(hr)) return hr;
    VariantValue item;
    hr = RowItem(position, item.Ptr());
    if (FAILED(hr)) return hr;
    hr = AskSinks(Ask::Remove, item.Ptr());
    if (FAILED(hr)) return hr;
    std::unique_ptr<Row> removed = std::move(rows_[position]);
    rows_.erase(rows_.begin() + position);
    hr = TellSinks(Ask::Remove, item.Ptr(), position);
    if (FAILED(hr)) {
      // Refused afterwards: the row goes back to its place.
      rows_.insert(rows_.begin() + position, std::move(removed));
      return hr;
    }
    if (!rowSource_) return S_OK;
    BStr idText;
    hr = IdTextOfItem(item.Get(), idText);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(rowSource_->RemoveObject(idText.Get()), rowSource_.Get());
    if (SUCCEEDED(hr)) return S_OK;
    // The engine's list kept the row: it goes back, and the sinks that were told of its removal learn that
    // it is there again.
    rows_.insert(rows_.begin() + position, std::move(removed));
    FireEach(kAfterAdd, kAddedTypes, item.Ptr(), nullptr, position);
    return hr;
  });
}

HRESULT CKSTableViewCollection::Move(VARIANT index, LONG offset) {
  if (Combined()) return Error().Raise(E_NOTIMPL);
  if (offset == 0) return Error().Raise(E_INVALIDARG);
  LONG from;
  HRESULT hr = LookupRow(&index, &from);
  if (FAILED(hr)) return hr;
  // The item is only opened for the sinks that are told of the move.
  VariantValue item;
  if (events_.HasSinks()) hr = RowItem(from, item.Ptr());
  if (FAILED(hr)) return hr;
  const long long to = static_cast<long long>(from) + offset;
  if (to < 0 || to >= RowCount()) return Error().Raise(E_INVALIDARG);
  hr = AskMoveChecks(item.Ptr());
  if (FAILED(hr)) return hr;
  // Engine rows are read by position: a view whose order differs from its source's keeps its rows itself.
  hr = DropRowSource();
  if (FAILED(hr)) return hr;
  MoveRow(from, static_cast<LONG>(to));
  return TellMoved(item.Ptr(), from, static_cast<LONG>(to));
}

void CKSTableViewCollection::MoveRow(LONG from, LONG to) {
  if (to > from) {
    std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
  } else {
    std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
  }
}

// ---- Rows by ID

HRESULT CKSTableViewCollection::AddEntry(LONG inContext, GUID contextId, DATE moment, GUID objectId, VARIANT key,
                                         VARIANT data) {
  if (Combined()) return Error().Raise(E_UNEXPECTED);
  return Error().Guard([&]() -> HRESULT {
    auto row = std::make_unique<Row>();
    HRESULT hr = Presence(key);
    if (FAILED(hr)) return Error().Raise(hr);
    if (hr == S_OK) {
      VariantValue text;
      hr = VariantChangeType(text.Ptr(), &Deref(key), 0, VT_BSTR);
      if (FAILED(hr)) return Error().Raise(hr);
      VARIANT converted;
      text.Detach(&converted);
      row->key.Attach(converted.bstrVal);
    }
    if (idsPerRow_ > 0) {
      row->ids.assign(static_cast<size_t>(idsPerRow_), GUID{});
      row->ids[0] = objectId;
    } else {
      row->singleId = objectId;
    }
    row->moment = moment;
    row->contextId = contextId;
    row->inContext = inContext;
    row->idsSet = 1;
    hr = Presence(data);
    if (hr == S_OK) hr = VariantCopy(row->data.Ptr(), &data);
    if (FAILED(hr)) return Error().Raise(hr);
    // The engine's list learns of the row too, so that its positions stay the view's.
    if (rowSource_) {
      OLECHAR text[40];
      StringFromGUID2(objectId, text, 40);
      hr = rowSource_->AppendObject(BStr(text).Get());
      if (FAILED(hr)) return Error().TakeOver(hr, rowSource_.Get());
      if (hr == S_FALSE) return S_FALSE;  // in the view already: nothing is added
    }
    rows_.push_back(std::move(row));
    if (!columnDefinitions_ || idsPerRow_ < 2) return S_OK;
    hr = LoadRowValues(RowCount() - 1);
    if (FAILED(hr)) rows_.pop_back();
    return hr;
  });
}

// ---- Ordering

// The first row at or after position whose object ID is id changes places with the row at position.
HRESULT CKSTableViewCollection::SwapRowWithId(LONG position, const GUID& id) {
  for (LONG k = position; k < RowCount(); ++k) {
    GUID rowId;
    if (FAILED(RowId(k, 0, &rowId))) break;
    if (rowId == id) {
      std::swap(rows_[position], rows_[k]);
      return S_OK;
    }
  }
  Error().Clear();
  return Error().Raise(KSOM_E_OBJECTNOTFOUND);
}

HRESULT CKSTableViewCollection::Sort(IUnknown* startObject, REFGUID link) {
  if (!startObject) return Error().Raise(E_INVALIDARG);
  if (Combined()) return Error().Raise(KSOM_E_CANNOTSORT);
  HRESULT hr = DropRowSource();
  if (FAILED(hr)) return hr;
  if (RowCount() < 2) return S_OK;
  VariantValue start = KsTableView::UnknownVariant(startObject);
  ComPtr<IUnknown> persistent;
  hr = GetPersistentObjectOfVariant(&start.Get(), &persistent);
  ComPtr<IKSObject> current;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, &current);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i + 1 < RowCount(); ++i) {
    ComPtr<IInternalKSObject2> chain;
    hr = Error().Ask(current.Get(), IID_IInternalKSObject2, &chain);
    ComPtr<IKSObject> next;
    if (SUCCEEDED(hr)) hr = chain->GetUniqueChild(link, &next);
    if (FAILED(hr)) {
      Error().TakeOver(hr, chain.Get());
      return Error().Raise(KSOM_E_CANNOTSORT, 1);
    }
    GUID id;
    hr = next->GetID(&id);
    if (FAILED(hr)) return Error().TakeOver(hr, next.Get());
    hr = SwapRowWithId(i, id);
    if (FAILED(hr)) return hr;
    current = next;
  }
  return S_OK;
}

HRESULT CKSTableViewCollection::ReOrder(LONG count, const GUID* ids) {
  if (Combined()) return Error().Raise(KSOM_E_CANNOTSORT);
  if (rows_.empty()) return Error().Raise(E_UNEXPECTED);
  if (count < 1 || !ids) return Error().Raise(E_INVALIDARG);
  HRESULT hr = DropRowSource();
  if (FAILED(hr)) return hr;
  if (RowCount() < 2) return S_OK;
  if (count != RowCount()) return Error().Raise(KSOM_E_CANNOTSORT);
  for (LONG i = 0; i + 1 < count; ++i) {
    hr = SwapRowWithId(i, ids[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- Events

HRESULT CKSTableViewCollection::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return Error().Raise(E_INVALIDARG);
  *ppCP = nullptr;
  if (riid != IID_IKSTableViewCollectionEvents) return CONNECT_E_NOCONNECTION;
  *ppCP = &events_;
  events_.AddRef();
  return S_OK;
}

HRESULT CKSTableViewCollection::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

// Calls the event on every connected sink (the first limit of them), in cookie order, late-bound.
// DISP_E_MEMBERNOTFOUND counts as success; another failure ends the firing (its error information is taken over,
// *allowed becomes VARIANT_FALSE); for the asking events a sink that leaves *allowed at VARIANT_FALSE ends it too.
// *told (optional): how many sinks took the event.
HRESULT CKSTableViewCollection::FireEach(DISPID dispId, const BYTE* types, VARIANT* item, VARIANT_BOOL* allowed,
                                         LONG position, VARIANT* argument, size_t* told, size_t limit) {
  if (allowed) *allowed = VARIANT_TRUE;
  if (told) *told = 0;
  std::vector<ComPtr<IUnknown>> sinks = events_.Sinks();
  if (sinks.size() > limit) sinks.resize(limit);
  if (sinks.empty()) return S_OK;
  ComPtr<CKSDispatchDriver> driver;
  driver.Attach(new CKSDispatchDriver(IID_IKSTableViewCollectionEvents));
  HRESULT hr = S_OK;
  for (const ComPtr<IUnknown>& sink : sinks) {
    driver->SetTarget(static_cast<IKSTableViewCollectionEvents*>(sink.Get()), false);
    if (allowed) {
      hr = driver->InvokeHelper(dispId, DISPATCH_METHOD, VT_EMPTY, nullptr, types, item, allowed);
    } else if (argument) {
      hr = driver->InvokeHelper(dispId, DISPATCH_METHOD, VT_EMPTY, nullptr, types, item, position, argument);
    } else if (dispId == kAfterAdd) {
      hr = driver->InvokeHelper(dispId, DISPATCH_METHOD, VT_EMPTY, nullptr, types, item, position);
    } else {
      hr = driver->InvokeHelper(dispId, DISPATCH_METHOD, VT_EMPTY, nullptr, types, item);
    }
    driver->SetTarget(nullptr, false);
    if (hr == DISP_E_MEMBERNOTFOUND) {
      driver->Error().ClearErrorInfo();
      SetErrorInfo(0, nullptr);
      hr = S_OK;
      continue;
    }
    if (FAILED(hr)) {
      Error().AssignFrom(driver->Error());
      if (allowed) *allowed = VARIANT_FALSE;
      return hr;
    }
    if (told) ++*told;
    if (allowed && *allowed == VARIANT_FALSE) break;
  }
  return hr;
}

HRESULT CKSTableViewCollection::AskSinks(Ask ask, VARIANT* item) {
  VARIANT_BOOL allowed = VARIANT_TRUE;
  HRESULT hr = FireEach(ask == Ask::Add ? kBeforeAdd : kBeforeRemove, kAskTypes, item, &allowed, 0);
  if (SUCCEEDED(hr) && allowed != VARIANT_FALSE) return S_OK;
  if (SUCCEEDED(hr)) Error().Clear();
  return Error().Raise(ask == Ask::Add ? KSOM_E_ADDINGNOTALLOWED : KSOM_E_REMOVINGNOTALLOWED, 1);
}

// After a change; a failure is reported as the refusal of the change (E_ACCESSDENIED of a remove as itself).
HRESULT CKSTableViewCollection::TellSinks(Ask ask, VARIANT* item, LONG position) {
  HRESULT hr = ask == Ask::Add ? FireEach(kAfterAdd, kAddedTypes, item, nullptr, position)
                               : FireEach(kAfterRemove, kRemovedTypes, item, nullptr, 0);
  if (SUCCEEDED(hr)) return S_OK;
  if (ask == Ask::Remove && hr == E_ACCESSDENIED) {
    Error().Publish();
    return hr;
  }
  return Error().Raise(ask == Ask::Add ? KSOM_E_ADDINGNOTALLOWED : KSOM_E_REMOVINGNOTALLOWED, 1);
}

// Every connected sink that answers the check face Check must allow the change that call asks it about; a failure or
// a refusal (E_ACCESSDENIED) is the change's.
template <class Check, class Call>
HRESULT CKSTableViewCollection::AskChecks(REFIID iid, Call call) {
  for (const ComPtr<IUnknown>& sink : events_.Sinks()) {
    ComPtr<Check> check;
    if (FAILED(sink->QueryInterface(iid, reinterpret_cast<void**>(&check)))) continue;
    VARIANT_BOOL allowed = VARIANT_TRUE;
    const HRESULT hr = call(check.Get(), &allowed);
    if (FAILED(hr)) return Error().TakeOver(hr, check.Get());
    if (allowed == VARIANT_FALSE) return Error().Raise(E_ACCESSDENIED);
  }
  return S_OK;
}

// Before a move: every sink that checks moves must allow it. The events tell of a move only after it is made, and
// undoing it there would write the owner's order twice.
HRESULT CKSTableViewCollection::AskMoveChecks(VARIANT* item) {
  return AskChecks<IKSCollectionMoveCheck>(IID_IKSCollectionMoveCheck,
                                           [&](IKSCollectionMoveCheck* check, VARIANT_BOOL* allowed) {
                                             return check->BeforeMove(item, allowed);
                                           });
}

// Before an item's data changes. The rows of a persistent owner's list are that owner's: a caller without the edit
// right on it may not change their data, as it may not add or remove them; then every sink that checks item data
// must allow it.
HRESULT CKSTableViewCollection::AskItemDataChecks(VARIANT* item) {
  if (PersistentObject()) {
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, &security);
    LONG mask = 0;
    if (SUCCEEDED(hr) && FAILED(hr = security->GetObjectAccessMask(&mask))) Error().TakeOver(hr, security.Get());
    if (FAILED(hr)) return hr;
    if (!(mask & kKsRightEdit)) return Error().Raise(E_ACCESSDENIED);
  }
  return AskChecks<IKSCollectionItemDataCheck>(IID_IKSCollectionItemDataCheck,
                                               [&](IKSCollectionItemDataCheck* check, VARIANT_BOOL* allowed) {
                                                 return check->BeforeSetItemData(item, allowed);
                                               });
}

// After a move; a sink that fails refuses it: the row goes back to its place, and the sinks told of the move
// before the failing one are told that it moved back, so that what they keep follows the view again.
HRESULT CKSTableViewCollection::TellMoved(VARIANT* item, LONG from, LONG to) {
  VARIANT target = KsTableView::PositionVariant(to);
  size_t told = 0;
  HRESULT hr = FireEach(kAfterMove, kMovedTypes, item, nullptr, from, &target, &told);
  if (SUCCEEDED(hr)) return hr;
  MoveRow(to, from);
  if (told > 0) {
    CKSError refusal;
    refusal.AssignFrom(Error());
    VARIANT back = KsTableView::PositionVariant(from);
    FireEach(kAfterMove, kMovedTypes, item, nullptr, to, &back, nullptr, told);
    Error().AssignFrom(refusal);
  }
  Error().Publish();
  return hr;
}
