// The view's creation, faces and lifetime, and the whole read path: counts, cells, row IDs and the ranged
// fetch with its row cache.
#include "CKSTableViewCollection.h"

#include "CKSTableViewCollectionRow.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <new>
#include <utility>

using KsTableView::Deref;

CKSTableViewCollection::Row::~Row() {
  for (size_t i = 0; i < propertySources.size(); ++i) {
    if (propertySources[i]) propertySources[i]->Unadvise(propertyCookies[i]);
  }
}

namespace {

// A SAFEARRAY of VT_VARIANT held while it is filled; destroyed unless handed on.
class OwnedArray {
 public:
  explicit OwnedArray(LONG count) : array_(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count))) {
    if (array_ && FAILED(SafeArrayAccessData(array_, reinterpret_cast<void**>(&cells_)))) cells_ = nullptr;
  }
  ~OwnedArray() {
    if (cells_) SafeArrayUnaccessData(array_);
    if (array_) SafeArrayDestroy(array_);
  }
  OwnedArray(const OwnedArray&) = delete;
  OwnedArray& operator=(const OwnedArray&) = delete;
  bool Ok() const { return cells_ != nullptr; }
  VARIANT* Cells() { return cells_; }
  // Hands the array over as VT_ARRAY | VT_VARIANT into out (which holds nothing that needs clearing).
  void MoveTo(VARIANT* out) {
    SafeArrayUnaccessData(array_);
    cells_ = nullptr;
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array_;
    array_ = nullptr;
  }

 private:
  SAFEARRAY* array_;
  VARIANT* cells_ = nullptr;
};

// The cells of a one-dimensional VT_ARRAY | VT_VARIANT (null when it is not one); *count its length.
VARIANT* CellsOf(const VARIANT& v, LONG* count) {
  *count = 0;
  if (v.vt != (VT_ARRAY | VT_VARIANT) || !v.parray || v.parray->cDims != 1) return nullptr;
  *count = static_cast<LONG>(v.parray->rgsabound[0].cElements);
  return static_cast<VARIANT*>(v.parray->pvData);
}

HRESULT ParseId(const OLECHAR* text, GUID* id) { return CLSIDFromString(text, id); }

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

HRESULT CKSTableViewCollection::CreateCombined(CLibrary* library, LONG count, IUnknown* const* parts,
                                               LONG readOnly, CKSTableViewCollection** out, CKSError* error) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CKSTableViewCollection* view = nullptr;
  HRESULT hr = CreateInstanceWith(library, nullptr, nullptr, readOnly, 0, &view);
  if (FAILED(hr)) return hr;
  hr = view->Combine(count, parts);
  if (FAILED(hr)) {
    if (error) error->AssignFrom(view->Error());
    view->CKSBase::Release();
    return hr;
  }
  *out = view;
  return hr;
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

CKSTableViewCollection::~CKSTableViewCollection() {
  otherSections_.reset();
  rowSource_ = nullptr;
  for (size_t i = 0; i < parts_.size(); ++i) UnadvisePart(i);
  parts_.clear();
  columnDefinitions_ = nullptr;
  columnDefinitionView_ = nullptr;
  rows_.clear();
  events_.ReleaseAll();
}

void* CKSTableViewCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewROCollection || iid == IID_IKSTableViewCollectionBase) {
    return static_cast<IKSTableViewROCollection*>(this);
  }
  if (iid == IID_IKSTableView || iid == IID_IKSTableView2) return static_cast<IKSTableView2*>(this);
  if (iid == IID_IKSTableViewWrite) return static_cast<IKSTableViewWrite*>(this);
  if ((iid == IID_IKSTableViewCollectionWrite || iid == IID_IKSTableViewCollectionWrite2 ||
       iid == IID_IKSTableViewCollectionWrite3) &&
      GetSection()) {
    return static_cast<IKSTableViewCollectionWrite3*>(this);
  }
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IKSContextTableViewCollection) return static_cast<IKSContextTableViewCollection*>(this);
  if (iid == IID_IKSThis) return static_cast<IKSThis*>(this);
  if (iid == IID_IKSRBSFilter) return static_cast<IKSRBSFilter*>(this);
  if (iid == IID_IKSTableViewCollectionReOrder && GetSection()) {
    return static_cast<IKSTableViewCollectionReOrder*>(this);
  }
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
  // Back to the owner's reference alone: only the first subscriber (the owner's) stays connected.
  if (count == 1) events_.ReleaseAllButFirst();
  if (PersistentObject()) PersistentObject()->Release();
}

// ---- Parts of a combined view

// The part holding the global *row; *row becomes local to it. The last part takes any excess (its own range
// check then answers).
HRESULT CKSTableViewCollection::FindPart(LONG* row, size_t* part) {
  if (parts_.empty()) return Error().Raise(E_UNEXPECTED);
  size_t i = 0;
  while (i + 1 < parts_.size() && *row >= parts_[i].rows) *row -= parts_[i++].rows;
  *part = i;
  return S_OK;
}

HRESULT CKSTableViewCollection::PartOf(size_t part, REFIID iid, void** out) {
  *out = nullptr;
  IKSTableView* view = parts_[part].view.Get();
  return Error().TakeOverFailure(view->QueryInterface(iid, out), view);
}

// ---- Rows and IDs

HRESULT CKSTableViewCollection::CheckRow(LONG row) {
  if (row < 0 || row >= RowCount()) return Error().Raise(E_INVALIDARG);
  return S_OK;
}

HRESULT CKSTableViewCollection::RowId(LONG row, LONG which, GUID* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = GUID{};
  if (Combined()) {
    size_t part;
    HRESULT hr = FindPart(&row, &part);
    ComPtr<IKSTableView2> view;
    if (SUCCEEDED(hr)) hr = PartOf(part, IID_IKSTableView2, reinterpret_cast<void**>(&view));
    if (FAILED(hr)) return hr;
    hr = which == 0 ? view->GetRowId(row, id) : view->GetRowSecondId(row, id);
    return Error().TakeOverFailure(hr, view.Get());
  }
  if (rows_.empty()) return Error().Raise(E_UNEXPECTED);
  if (which < 0) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckRow(row);
  if (FAILED(hr)) return hr;
  Row& r = *rows_[row];
  if (rowSource_ && r.ids.empty()) {
    BStr text;
    hr = rowSource_->GetRowIdText(row, &text);
    if (FAILED(hr)) return Error().TakeOver(hr, rowSource_.Get());
    r.ids.assign(static_cast<size_t>(std::max<LONG>(idsPerRow_, 1)), GUID{});
    hr = ParseId(text.Get(), &r.ids[0]);
    if (FAILED(hr)) return Error().Raise(hr);
    r.idsSet = 1;
  }
  if (idsPerRow_ < 1) {
    if (which != 0) return Error().Raise(E_INVALIDARG);
    *id = r.singleId;
    return S_OK;
  }
  if (which >= idsPerRow_) return Error().Raise(E_INVALIDARG);
  if (which == 1 && rowSource_ && r.ids.size() > 1 && r.ids[1] == GUID{}) {
    BStr text;
    hr = rowSource_->GetRowSecondIdText(row, &text);
    if (FAILED(hr)) return Error().TakeOver(hr, rowSource_.Get());
    hr = ParseId(text.Get(), &r.ids[1]);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  if (which < static_cast<LONG>(r.ids.size())) *id = r.ids[which];
  return S_OK;
}

HRESULT CKSTableViewCollection::RowIdText(LONG row, LONG which, BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (Combined()) {
    size_t part;
    HRESULT hr = FindPart(&row, &part);
    if (FAILED(hr)) return hr;
    IKSTableView* view = parts_[part].view.Get();
    hr = which == 0 ? view->GetRowIdText(row, text) : view->GetRowSecondIdText(row, text);
    return Error().TakeOverFailure(hr, view);
  }
  GUID id;
  HRESULT hr = RowId(row, which, &id);
  if (FAILED(hr)) return hr;
  if (IKSInternalSection* section = GetSection()) {
    return Error().TakeOverFailure(section->IdToString(id, text), section);
  }
  OLECHAR buffer[40];
  StringFromGUID2(id, buffer, 40);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSTableViewCollection::GetRowIdText(LONG row, BSTR* text) { return RowIdText(row, 0, text); }
HRESULT CKSTableViewCollection::GetRowSecondIdText(LONG row, BSTR* text) { return RowIdText(row, 1, text); }
HRESULT CKSTableViewCollection::GetRowId(LONG row, GUID* id) { return RowId(row, 0, id); }
HRESULT CKSTableViewCollection::GetRowSecondId(LONG row, GUID* id) { return RowId(row, 1, id); }

// ---- Counts and cells

HRESULT CKSTableViewCollection::get_RowCount(LONG* count) { return get_Count(count); }

HRESULT CKSTableViewCollection::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  if (Combined()) {
    LONG sum = 0;
    for (const Part& part : parts_) sum += part.rows;
    *count = sum;
    return S_OK;
  }
  *count = RowCount();
  return S_OK;
}

HRESULT CKSTableViewCollection::get_ColumnCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  if (Combined()) return Error().TakeOverFailure(parts_[0].view->get_ColumnCount(count), parts_[0].view.Get());
  *count = columnCount_;
  return S_OK;
}

// A row of an engine-backed view that holds no values is read alone (kept for the caller's read; subscribing
// only when the view caches). In-memory rows are the only copy of their values and are never dropped.
HRESULT CKSTableViewCollection::FetchRow(LONG row, Subscribe subscribe) {
  Row& r = *rows_[row];
  if (r.hasValues || !rowSource_) return S_OK;
  const LONG caching = cacheRows_;
  cacheRows_ = 1;
  HRESULT hr = Fetch(row, 1, nullptr, caching ? subscribe : Subscribe::Off);
  cacheRows_ = caching;
  if (FAILED(hr)) return hr;
  return r.hasValues ? S_OK : Error().Raise(E_UNEXPECTED);
}

void CKSTableViewCollection::DropValuesUnlessCaching(LONG row) {
  if (!cacheRows_ && rowSource_ && row >= 0 && row < RowCount()) rows_[row]->DropValues();
}

HRESULT CKSTableViewCollection::GetValue(LONG row, LONG column, VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  if (Combined()) {
    size_t part;
    HRESULT hr = FindPart(&row, &part);
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(parts_[part].view->GetValue(row, column, value), parts_[part].view.Get());
  }
  HRESULT hr = CheckRow(row);
  if (FAILED(hr)) return hr;
  if (column < 0 || column >= columnCount_) return Error().Raise(E_INVALIDARG);
  hr = FetchRow(row);
  if (FAILED(hr)) return hr;
  const Row& r = *rows_[row];
  if (!r.hasValues) return Error().Raise(E_UNEXPECTED);
  hr = r.values[hiddenColumns_ + column].CopyTo(value);
  DropValuesUnlessCaching(row);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// ---- Ranged fetch

// One in-memory row as a VT_ARRAY | VT_VARIANT of its hidden values (the ID texts) and its columns.
HRESULT CKSTableViewCollection::MakeRowArray(LONG row, VARIANT* out) {
  const Row& r = *rows_[row];
  if (!r.hasValues) return Error().Raise(E_NOTIMPL);
  const LONG width = hiddenColumns_ + columnCount_;
  OwnedArray array(width);
  if (!array.Ok()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = S_OK;
  for (LONG i = 0; SUCCEEDED(hr) && i < hiddenColumns_ && i < 2; ++i) {
    BStr text;
    hr = RowIdText(row, i, &text);
    if (SUCCEEDED(hr)) {
      array.Cells()[i].vt = VT_BSTR;
      array.Cells()[i].bstrVal = text.Detach();
    }
  }
  for (LONG i = hiddenColumns_; SUCCEEDED(hr) && i < width; ++i) hr = r.values[i].CopyTo(&array.Cells()[i]);
  if (FAILED(hr)) return Error().Raise(hr);
  array.MoveTo(out);
  return S_OK;
}

// Takes one delivered engine row: its ID texts give the row's IDs when not known yet; while caching, its
// values move into the row (element, when given, gets a copy first), otherwise the row moves into element.
HRESULT CKSTableViewCollection::TakeSourceRow(LONG row, VARIANT& delivered, VARIANT* element, Subscribe subscribe) {
  Row& r = *rows_[row];
  LONG width = 0;
  VARIANT* cells = CellsOf(delivered, &width);
  if (!cells || width < hiddenColumns_ + columnCount_) return Error().Raise(E_UNEXPECTED);
  if (r.ids.empty()) {
    if (cells[0].vt != VT_BSTR || cells[1].vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
    r.ids.assign(static_cast<size_t>(std::max<LONG>(idsPerRow_, 2)), GUID{});
    HRESULT hr = ParseId(cells[0].bstrVal, &r.ids[0]);
    if (SUCCEEDED(hr)) hr = ParseId(cells[1].bstrVal, &r.ids[1]);
    if (FAILED(hr)) return Error().Raise(hr);
    r.idsSet = 1;
  }
  if (!cacheRows_) {
    if (!element) return Error().Raise(E_INVALIDARG);
    *element = delivered;
    VariantInit(&delivered);
    return S_OK;
  }
  if (element) {
    HRESULT hr = VariantCopy(element, &delivered);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  r.values.clear();
  r.values.resize(static_cast<size_t>(hiddenColumns_ + columnCount_));
  for (LONG i = 0; i < hiddenColumns_ + columnCount_; ++i) r.values[i].Attach(&cells[i]);
  r.hasValues = true;
  if (subscribe == Subscribe::Off || !columnDefinitions_ || !GetSection()) return S_OK;
  ComPtr<IUnknown> live;
  HRESULT hr = GetSection()->FindCachedObject(r.ids[0], &live);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return live ? SubscribeRow(row, live.Get()) : S_OK;
}

// count rows from first read from the engine in one call into elements (null: only into the cache).
HRESULT CKSTableViewCollection::FetchFromSource(LONG first, LONG count, VARIANT* elements, Subscribe subscribe) {
  VariantValue delivered;
  HRESULT hr = rowSource_->GetRows(first, count, delivered.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, rowSource_.Get());
  LONG got = 0;
  VARIANT* rows = CellsOf(delivered.Get(), &got);
  if (!rows || got < count) return Error().Raise(E_UNEXPECTED);
  for (LONG j = 0; j < count; ++j) {
    hr = TakeSourceRow(first + j, rows[j], elements ? &elements[j] : nullptr, subscribe);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The ranged fetch of a view that is not combined: cached rows are served from the cache, each run of rows
// without values is read from the engine in one call.
HRESULT CKSTableViewCollection::Fetch(LONG first, LONG count, VARIANT* out, Subscribe subscribe) {
  if (first > RowCount() - count) return Error().Raise(E_INVALIDARG);
  if (!out && !cacheRows_) return Error().Raise(E_INVALIDARG);
  std::unique_ptr<OwnedArray> outer;
  if (out) {
    outer = std::make_unique<OwnedArray>(count);
    if (!outer->Ok()) return Error().Raise(E_OUTOFMEMORY);
  }
  VARIANT* elements = outer ? outer->Cells() : nullptr;
  HRESULT hr = S_OK;
  for (LONG j = 0; SUCCEEDED(hr) && j < count;) {
    const LONG row = first + j;
    if (!rowSource_) {
      hr = out ? MakeRowArray(row, &elements[j]) : S_OK;
      ++j;
      continue;
    }
    if (cacheRows_ && rows_[row]->hasValues) {
      if (out) {
        VariantValue array;
        hr = MakeRowArray(row, array.Ptr());
        if (SUCCEEDED(hr)) array.Detach(&elements[j]);
      }
      ++j;
      continue;
    }
    LONG run = 1;
    if (cacheRows_) {
      while (j + run < count && !rows_[row + run]->hasValues) ++run;
    } else {
      run = count - j;
    }
    hr = FetchFromSource(row, run, elements ? &elements[j] : nullptr, subscribe);
    j += run;
  }
  if (FAILED(hr)) return hr;
  if (out) outer->MoveTo(out);
  return S_OK;
}

// Without a result VARIANT the call only fills the cache (E_INVALIDARG unless caching).
HRESULT CKSTableViewCollection::GetRows(LONG first, LONG count, VARIANT* rows) {
  if (!rows && (!cacheRows_ || Combined())) return Error().Raise(E_INVALIDARG);
  if (rows) VariantInit(rows);
  if (first < 0 || count < -1) return Error().Raise(E_INVALIDARG);
  if (!Combined()) {
    if (count == -1) count = RowCount() - first;
    if (count == 0) return S_OK;
    if (count < 0) return Error().Raise(E_INVALIDARG);
    return Fetch(first, count, rows, Subscribe::Allowed);
  }
  LONG local = first;
  size_t part;
  HRESULT hr = FindPart(&local, &part);
  if (FAILED(hr)) return hr;
  LONG available = 0;  // rows from the part's start on
  for (size_t i = part; i < parts_.size(); ++i) available += parts_[i].rows;
  if (count == -1) count = available - local;
  if (count == 0) return S_OK;
  if (count < 0 || local > available - count) return Error().Raise(E_INVALIDARG);
  OwnedArray outer(count);
  if (!outer.Ok()) return Error().Raise(E_OUTOFMEMORY);
  for (LONG j = 0; j < count; ++part, local = 0) {
    if (part >= parts_.size()) return Error().Raise(E_UNEXPECTED);
    const LONG take = std::min(parts_[part].rows - local, count - j);
    if (take <= 0) continue;  // an empty part
    VariantValue got;
    hr = parts_[part].view->GetRows(local, take, got.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, parts_[part].view.Get());
    LONG delivered = 0;
    VARIANT* cells = CellsOf(got.Get(), &delivered);
    if (!cells || delivered != take) return Error().Raise(E_UNEXPECTED);
    for (LONG k = 0; k < take; ++k) {
      outer.Cells()[j + k] = cells[k];
      VariantInit(&cells[k]);
    }
    j += take;
  }
  outer.MoveTo(rows);
  return S_OK;
}

HRESULT CKSTableViewCollection::get_CacheRows(VARIANT_BOOL* cache) {
  if (!cache) return Error().Raise(E_INVALIDARG);
  *cache = cacheRows_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Switching the cache off drops nothing at once: rows drop their values when next read.
HRESULT CKSTableViewCollection::put_CacheRows(VARIANT_BOOL cache) {
  cacheRows_ = cache ? 1 : 0;
  for (Part& part : parts_) part.view->put_CacheRows(cache);
  return S_OK;
}

// A view that reads from the engine becomes an in-memory one: every row is read and kept.
HRESULT CKSTableViewCollection::DropRowSource() {
  if (!rowSource_) return S_OK;
  cacheRows_ = 1;
  if (!rows_.empty()) {
    HRESULT hr = Fetch(0, RowCount(), nullptr, Subscribe::Allowed);
    if (FAILED(hr)) return hr;
  }
  rowSource_ = nullptr;
  return S_OK;
}

// ---- IKSThis

HRESULT CKSTableViewCollection::GetThis(void** self) {
  if (!self) return Error().Raise(E_INVALIDARG);
  *self = this;
  return S_OK;
}
