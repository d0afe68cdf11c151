#include "CKSTableViewCollection.h"

#include "CClassFactory.h"
#include "CKSDispatchDriver.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>
#include <utility>

// One row. A row added by Add holds its item (and key); a row written through IKSTableViewWrite holds IDs
// (idsSet) and values.
struct CKSTableViewCollection::Row {
  Row() = default;
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  LONG idsSet = 0;
  GUID singleId{};
  std::vector<GUID> ids;  // idsPerRow entries, or none (rows made by Add)
  bool hasValues = false;
  std::vector<VariantValue> values;  // hiddenColumns + columnCount entries when hasValues
  VariantValue item;
  BStr key;
  VariantValue data;
};

namespace {

constexpr DISPID kBeforeAdd = 1;
constexpr DISPID kBeforeRemove = 2;
constexpr DISPID kAfterAdd = 3;
constexpr DISPID kAfterRemove = 4;
// The item goes to the sinks as it is (VT_VARIANT): the dispatch driver passes it without copying and leaves it
// to its owner, the caller of the change.
constexpr BYTE kItem = VT_VARIANT;
constexpr BYTE kAskTypes[] = {kItem, VT_BOOL | 0x40, 0};
constexpr BYTE kAddedTypes[] = {kItem, VT_I4, 0};
constexpr BYTE kRemovedTypes[] = {kItem, 0};

// The value a VARIANT stands for: automation callers pass arguments as VT_BYREF | VT_VARIANT.
const VARIANT& Deref(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

// An optional argument: absent (S_FALSE), present (S_OK) or malformed (E_INVALIDARG).
HRESULT Presence(const VARIANT& given) {
  const VARIANT& v = Deref(given);
  if (v.vt == VT_EMPTY) return S_FALSE;
  if (v.vt == VT_ERROR) return v.scode == DISP_E_PARAMNOTFOUND ? S_FALSE : E_INVALIDARG;
  return S_OK;
}

// The text of a key index (VT_BSTR, also by reference), or null when the index is not a text.
const OLECHAR* KeyText(const VARIANT& given) {
  const VARIANT& index = Deref(given);
  if (index.vt == VT_BSTR) return index.bstrVal ? index.bstrVal : u"";
  if (index.vt == (VT_BSTR | VT_BYREF) && index.pbstrVal) return *index.pbstrVal ? *index.pbstrVal : u"";
  return nullptr;
}

bool SameText(const OLECHAR* a, const VARIANT& v) { return v.vt == VT_BSTR && v.bstrVal && !_wcsicmp(a, v.bstrVal); }

}  // namespace

// ---- Creation

HRESULT CKSTableViewCollection::CreateInstance(CLibrary* library, IKSTableView** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CKSTableViewCollection* view = nullptr;
  HRESULT hr = CreateInstanceWith(library, nullptr, nullptr, 0, 0, &view);
  if (SUCCEEDED(hr)) *out = static_cast<IKSTableView2*>(view);
  return hr;
}

HRESULT CKSTableViewCollection::CreateInstanceWith(CLibrary* library, IUnknown* section, IUnknown* sourceObject,
                                                   LONG readOnly, LONG embedded, CKSTableViewCollection** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return CvComBoundary(
      [&] {
        *out = new CKSTableViewCollection(library, section, sourceObject, readOnly, embedded);
        return S_OK;
      },
      E_OUTOFMEMORY);
}

HRESULT KsNewTableViewCollection(CLibrary* library, CKSBase** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  CKSTableViewCollection* view = nullptr;
  HRESULT hr = CKSTableViewCollection::CreateInstanceWith(library, nullptr, nullptr, 0, 0, &view);
  if (SUCCEEDED(hr)) *object = view;
  return hr;
}

CKSTableViewCollection::CKSTableViewCollection(CLibrary* library, IUnknown* section, IUnknown* sourceObject,
                                               LONG readOnly, LONG embedded)
    : CKSEDMBase(0, library), readOnly_(readOnly ? 1 : 0), embedded_(embedded ? 1 : 0) {
  Error().SetInterfaceId(IID_IKSTableViewCollection);
  if (readOnly_) {
    InitTypeInfo(IID_IKSTableViewROCollection, static_cast<IKSTableViewROCollection*>(this));
  } else {
    InitTypeInfo(IID_IKSTableViewCollection, static_cast<IKSTableViewCollection*>(this));
  }
  if (section && SUCCEEDED(SetSection(section))) SetParentCounter(section);
  // A failure stays recorded in the error object; the view then has no source.
  if (sourceObject) SetPersistentObject(sourceObject, embedded_ ? 0 : 1);
}

CKSTableViewCollection::~CKSTableViewCollection() { events_.UnadviseAll(); }

void* CKSTableViewCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewROCollection || iid == IID_IKSTableViewCollectionBase) {
    return static_cast<IKSTableViewROCollection*>(this);
  }
  if (iid == IID_IKSTableView || iid == IID_IKSTableView2) return static_cast<IKSTableView2*>(this);
  if (iid == IID_IKSTableViewWrite) return static_cast<IKSTableViewWrite*>(this);
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IKSThis) return static_cast<IKSThis*>(this);
  if (iid == IID_IKSTableViewCollection && !readOnly_) return static_cast<IKSTableViewCollection*>(this);
  return CKSEDMBase::GetInterface(iid);
}

// Embedded: the owner holds the view's first reference; every further one is also a reference on the owner,
// so that clients of the view keep the owner alive.
void CKSTableViewCollection::OnAddRef(LONG) {
  if (embedded_ && PersistentObject()) PersistentObject()->AddRef();
}

void CKSTableViewCollection::OnRelease(LONG count) {
  if (!embedded_ || count <= 0) return;
  if (count == 1) {
    // Back to the owner's reference alone: only the first subscriber (the owner's) stays connected.
    ComPtr<IEnumConnections> connections;
    if (SUCCEEDED(events_.EnumConnections(&connections))) {
      CONNECTDATA data{};
      ULONG fetched = 0;
      std::vector<DWORD> later;
      for (bool first = true; connections->Next(1, &data, &fetched) == S_OK && fetched == 1; first = false) {
        if (!first) later.push_back(data.dwCookie);
        ComPtr<IUnknown> sink;
        sink.Attach(data.pUnk);  // the enumerator handed us a reference on the sink
      }
      connections = nullptr;
      for (DWORD cookie : later) events_.Unadvise(cookie);
    }
  }
  if (PersistentObject()) PersistentObject()->Release();
}

// ---- Rows and IDs

HRESULT CKSTableViewCollection::CheckRow(LONG row) {
  if (row < 0 || row >= static_cast<LONG>(rows_.size())) return Error().Raise(E_INVALIDARG);
  return S_OK;
}

HRESULT CKSTableViewCollection::RowId(LONG row, LONG which, GUID* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = GUID{};
  if (rows_.empty()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckRow(row);
  if (FAILED(hr)) return hr;
  const Row& r = *rows_[row];
  if (idsPerRow_ < 1) {
    if (which != 0) return Error().Raise(E_INVALIDARG);
    *id = r.singleId;
    return S_OK;
  }
  if (which < 0 || which >= idsPerRow_) return Error().Raise(E_INVALIDARG);
  if (which < static_cast<LONG>(r.ids.size())) *id = r.ids[which];
  return S_OK;
}

HRESULT CKSTableViewCollection::RowIdText(LONG row, LONG which, BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  GUID id;
  HRESULT hr = RowId(row, which, &id);
  if (FAILED(hr)) return hr;
  OLECHAR buffer[40];
  StringFromGUID2(id, buffer, 40);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- IKSTableView

HRESULT CKSTableViewCollection::get_RowCount(LONG* count) { return get_Count(count); }

HRESULT CKSTableViewCollection::get_ColumnCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = columnCount_;
  return S_OK;
}

// In-memory rows are the only copy of their values: they are kept whatever the cache switch says (dropping
// them would lose them, as there is no source to fetch them from again).
HRESULT CKSTableViewCollection::GetValue(LONG row, LONG column, VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  HRESULT hr = CheckRow(row);
  if (FAILED(hr)) return hr;
  if (column < 0 || column >= columnCount_) return Error().Raise(E_INVALIDARG);
  const Row& r = *rows_[row];
  if (!r.hasValues) return Error().Raise(E_UNEXPECTED);
  hr = r.values[hiddenColumns_ + column].CopyTo(value);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSTableViewCollection::GetRowIdText(LONG row, BSTR* text) { return RowIdText(row, 0, text); }
HRESULT CKSTableViewCollection::GetRowSecondIdText(LONG row, BSTR* text) { return RowIdText(row, 1, text); }
HRESULT CKSTableViewCollection::GetRowId(LONG row, GUID* id) { return RowId(row, 0, id); }
HRESULT CKSTableViewCollection::GetRowSecondId(LONG row, GUID* id) { return RowId(row, 1, id); }

// One row as a VT_ARRAY | VT_VARIANT of its hidden values and its columns.
HRESULT CKSTableViewCollection::MakeRowArray(const Row& row, VARIANT* out) {
  if (!row.hasValues) return Error().Raise(E_NOTIMPL);
  const LONG width = hiddenColumns_ + columnCount_;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(width));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  VARIANT* cells = nullptr;
  HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&cells));
  for (LONG i = 0; SUCCEEDED(hr) && i < width; ++i) hr = row.values[i].CopyTo(&cells[i]);
  if (cells) SafeArrayUnaccessData(array);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return Error().Raise(hr);
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

HRESULT CKSTableViewCollection::GetRows(LONG first, LONG count, VARIANT* rows) {
  if (!rows) return Error().Raise(E_INVALIDARG);
  VariantInit(rows);
  const LONG available = static_cast<LONG>(rows_.size());
  if (first < 0 || count < -1) return Error().Raise(E_INVALIDARG);
  if (count == -1) count = available - first;
  if (count == 0) return S_OK;
  if (count < 0 || first > available - count) return Error().Raise(E_INVALIDARG);
  SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  if (!outer) return Error().Raise(E_OUTOFMEMORY);
  VARIANT* elements = nullptr;
  HRESULT hr = SafeArrayAccessData(outer, reinterpret_cast<void**>(&elements));
  for (LONG j = 0; SUCCEEDED(hr) && j < count; ++j) hr = MakeRowArray(*rows_[first + j], &elements[j]);
  if (elements) SafeArrayUnaccessData(outer);
  if (FAILED(hr)) {
    SafeArrayDestroy(outer);
    return hr;
  }
  rows->vt = VT_ARRAY | VT_VARIANT;
  rows->parray = outer;
  return S_OK;
}

HRESULT CKSTableViewCollection::get_CacheRows(VARIANT_BOOL* cache) {
  if (!cache) return Error().Raise(E_INVALIDARG);
  *cache = cacheRows_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSTableViewCollection::put_CacheRows(VARIANT_BOOL cache) {
  cacheRows_ = cache ? 1 : 0;
  return S_OK;
}

// ---- IKSTableViewWrite

HRESULT CKSTableViewCollection::AppendRows(LONG count, LONG idsPerRow, LONG columns) {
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
    lastAppendFirst_ = static_cast<LONG>(rows_.size());
    for (auto& row : batch) rows_.push_back(std::move(row));
    return S_OK;
  });
}

HRESULT CKSTableViewCollection::SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                                        const VARIANT* values) {
  if ((!values && valueCount > 0) || (!ids && idCount > 0)) return Error().Raise(E_INVALIDARG);
  if (first < 0 || count < 0 || idCount < 0 || valueCount < 0) return Error().Raise(E_INVALIDARG);
  const LONG total = static_cast<LONG>(rows_.size());
  if (first > total - lastAppendFirst_ - count) return Error().Raise(E_INVALIDARG);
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

HRESULT CKSTableViewCollection::AttachRowSource(IUnknown*) { return Error().Raise(E_NOTIMPL); }

// ---- Row lookup

// A position (anything that converts to a long, except a text) or a key (a non-empty text). A position must
// name an existing row (E_INVALIDARG otherwise, also on a view without rows).
HRESULT CKSTableViewCollection::LookupRow(const VARIANT* index, LONG* row) {
  *row = -1;
  if (!index || Presence(*index) != S_OK) return Error().Raise(E_INVALIDARG);
  if (const OLECHAR* key = KeyText(*index)) {
    if (!*key) return Error().Raise(E_INVALIDARG);
    return FindKey(key, row);
  }
  VARIANT position;
  VariantInit(&position);
  if (FAILED(VariantChangeType(&position, &Deref(*index), 0, VT_I4))) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckRow(position.lVal);
  if (SUCCEEDED(hr)) *row = position.lVal;
  return hr;
}

// With a section an ID text first matches rows by object ID; otherwise (and when no row has that ID) the key
// matches a row's key, or for a row without one its first column text, or its second column text, ignoring
// case. A row with neither key nor values cannot match a key.
HRESULT CKSTableViewCollection::FindKey(const OLECHAR* key, LONG* row) {
  if (IKSInternalSection* section = GetSection()) {
    GUID id{};
    HRESULT hr = section->IdFromString(key, &id);
    if (SUCCEEDED(hr)) {
      for (LONG i = 0; i < static_cast<LONG>(rows_.size()); ++i) {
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
  for (LONG i = 0; i < static_cast<LONG>(rows_.size()); ++i) {
    const Row& r = *rows_[i];
    bool match = false;
    if (r.key.Get()) {
      match = !_wcsicmp(key, r.key.Get());
    } else if (r.hasValues && columnCount_ > 0) {
      const VARIANT& name = r.values[hiddenColumns_].Get();
      if (name.vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
      match = SameText(key, name);
    }
    if (!match && r.hasValues && columnCount_ > 1) match = SameText(key, r.values[hiddenColumns_ + 1].Get());
    if (match) {
      *row = i;
      return S_OK;
    }
  }
  return Error().Raise(KSOM_E_KEYNOTFOUND, 0, key);
}

// ---- Collection

HRESULT CKSTableViewCollection::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = static_cast<LONG>(rows_.size());
  return S_OK;
}

// A row known by its IDs holds no item: its object would be opened through the section, which needs the
// persistent objects of a later part of the library (E_UNEXPECTED without a section, E_NOTIMPL with one).
HRESULT CKSTableViewCollection::Item(VARIANT index, VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  VariantInit(item);
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (FAILED(hr)) return hr;
  const Row& r = *rows_[row];
  if (r.idsSet) return Error().Raise(GetSection() ? E_NOTIMPL : E_UNEXPECTED);
  hr = r.item.CopyTo(item);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSTableViewCollection::IndexOf(VARIANT index, LONG* position) {
  if (!position) return Error().Raise(E_INVALIDARG);
  *position = -1;
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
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
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (FAILED(hr)) return hr;
  hr = rows_[row]->data.CopyTo(data);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSTableViewCollection::SetItemData(VARIANT index, VARIANT data) {
  LONG row;
  HRESULT hr = LookupRow(&index, &row);
  if (FAILED(hr)) return hr;
  hr = VariantCopy(rows_[row]->data.Ptr(), &data);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// The insert position: after + 1, else before, else the end. When both are given they must name one row.
HRESULT CKSTableViewCollection::InsertPosition(const VARIANT* before, const VARIANT* after, LONG* position) {
  *position = static_cast<LONG>(rows_.size());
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

HRESULT CKSTableViewCollection::Add(VARIANT item, VARIANT key, VARIANT before, VARIANT after) {
  if (Presence(item) != S_OK) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    auto row = std::make_unique<Row>();
    HRESULT hr = Presence(key);
    if (FAILED(hr)) return Error().Raise(hr);
    if (hr == S_OK) {
      VariantValue text;
      hr = VariantChangeType(&text, &Deref(key), 0, VT_BSTR);
      if (FAILED(hr)) return Error().Raise(hr);
      VARIANT converted;
      text.Detach(&converted);
      row->key.Attach(converted.bstrVal);
    }
    LONG position;
    hr = InsertPosition(&before, &after, &position);
    if (FAILED(hr)) return hr;
    hr = AskSinks(Ask::Add, &item);
    if (FAILED(hr)) return hr;
    hr = VariantCopyInd(row->item.Ptr(), &item);
    if (FAILED(hr)) return Error().Raise(hr);
    rows_.insert(rows_.begin() + position, std::move(row));
    hr = TellSinks(Ask::Add, &item, position);
    if (FAILED(hr)) rows_.erase(rows_.begin() + position);
    return hr;
  });
}

HRESULT CKSTableViewCollection::Remove(VARIANT index) {
  return Error().Guard([&]() -> HRESULT {
    LONG position;
    HRESULT hr = LookupRow(&index, &position);
    if (FAILED(hr)) return hr;
    VariantValue item;
    hr = Item(index, &item);
    if (FAILED(hr)) return hr;
    hr = AskSinks(Ask::Remove, item.Ptr());
    if (SUCCEEDED(hr)) {
      std::unique_ptr<Row> removed = std::move(rows_[position]);
      rows_.erase(rows_.begin() + position);
      hr = TellSinks(Ask::Remove, item.Ptr(), position);
      // Refused afterwards: the row goes back to its place (reserved: erase never shrinks the capacity).
      if (FAILED(hr)) rows_.insert(rows_.begin() + position, std::move(removed));
    }
    return hr;
  });
}

HRESULT CKSTableViewCollection::Move(VARIANT, LONG) { return Error().Raise(E_NOTIMPL); }

// ---- Events

HRESULT CKSTableViewCollection::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return Error().Raise(E_INVALIDARG);
  *ppCP = nullptr;
  return CvConnectionPointContainer::FindConnectionPoint(riid, ppCP);
}

// Calls the event on every connected sink, in cookie order, late-bound. DISP_E_MEMBERNOTFOUND counts as
// success; another failure ends the firing (its error information is taken over, *allowed becomes
// VARIANT_FALSE); for the asking events a sink that leaves *allowed at VARIANT_FALSE ends it too.
HRESULT CKSTableViewCollection::FireEach(DISPID dispId, const BYTE* types, VARIANT* item, VARIANT_BOOL* allowed,
                                         LONG position) {
  if (allowed) *allowed = VARIANT_TRUE;
  std::vector<ComPtr<IUnknown>> sinks = events_.Sinks();
  if (sinks.empty()) return S_OK;
  ComPtr<CKSDispatchDriver> driver;
  driver.Attach(new CKSDispatchDriver(IID_IKSTableViewCollectionEvents));
  HRESULT hr = S_OK;
  for (const ComPtr<IUnknown>& sink : sinks) {
    driver->SetTarget(static_cast<IKSTableViewCollectionEvents*>(sink.Get()), false);
    if (allowed) {
      hr = driver->InvokeHelper(dispId, DISPATCH_METHOD, VT_EMPTY, nullptr, types, item, allowed);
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

// ---- IKSThis

HRESULT CKSTableViewCollection::GetThis(void** self) {
  if (!self) return Error().Raise(E_INVALIDARG);
  *self = this;
  return S_OK;
}
