// A combined view: the rows of several views one after another. Its collection operations go to the part
// that holds a position or, for a key, to the parts in order; its parts' events come back through one
// CKSCombinedCollectionEventSink per part and are re-fired as the combined view's own.
#include "CKSTableViewCollection.h"

#include "CKSCombinedCollectionEventSink.h"
#include "CKSTableViewCollectionRow.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

using KsTableView::Deref;
using KsTableView::KeyText;
using KsTableView::Presence;

namespace {

constexpr DISPID kBeforeAdd = 1;
constexpr DISPID kAfterAdd = 3;
constexpr DISPID kAfterRemove = 4;
constexpr DISPID kAfterMove = 5;
constexpr BYTE kAskTypes[] = {VT_VARIANT, VT_BOOL | 0x40, 0};
constexpr BYTE kAddedTypes[] = {VT_VARIANT, VT_I4, 0};
constexpr BYTE kRemovedTypes[] = {VT_VARIANT, 0};
constexpr BYTE kMovedTypes[] = {VT_VARIANT, VT_I4, VT_VARIANT, 0};

}  // namespace

HRESULT CKSTableViewCollection::Combine(LONG count, IUnknown* const* parts) {
  if (count <= 1 || !parts) return Error().Raise(E_INVALIDARG);
  if (Combined() || !rows_.empty() || rowSource_) return Error().Raise(E_UNEXPECTED);
  std::vector<Part> made(static_cast<size_t>(count));
  LONG columns = 0;
  for (LONG k = 0; k < count; ++k) {
    if (!parts[k]) return Error().Raise(E_INVALIDARG);
    HRESULT hr = Error().Ask(parts[k], IID_IKSTableView, &made[k].view);
    LONG partColumns = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(made[k].view->get_ColumnCount(&partColumns), made[k].view.Get());
    if (FAILED(hr)) return hr;
    if (k == 0) columns = partColumns;
    if (partColumns != columns) return Error().Raise(E_INVALIDARG);
  }
  if (!partEvents_) partEvents_ = std::make_unique<PartEvents>(this);
  parts_ = std::move(made);
  HRESULT hr = S_OK;
  for (size_t k = 0; SUCCEEDED(hr) && k < parts_.size(); ++k) {
    Part& part = parts_[k];
    hr = Error().TakeOverFailure(part.view->get_RowCount(&part.rows), part.view.Get());
    if (SUCCEEDED(hr)) {
      hr = KsCreateCombinedCollectionSink(Error(), static_cast<LONG>(k), partEvents_.get(), part.view.Get(),
                                          &part.cookie);
      part.advised = SUCCEEDED(hr);
    }
  }
  if (FAILED(hr)) {
    for (size_t k = 0; k < parts_.size(); ++k) UnadvisePart(k);
    parts_.clear();
  }
  return hr;
}

// Failures are recorded in the error information and do not stop the caller's loop.
void CKSTableViewCollection::UnadvisePart(size_t part) {
  Part& p = parts_[part];
  if (!p.advised) return;
  p.advised = false;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = Error().Ask(p.view.Get(), IID_IConnectionPointContainer, &container);
  ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point),
                                 container.Get());
  }
  if (SUCCEEDED(hr)) Error().TakeOverFailure(point->Unadvise(p.cookie), point.Get());
}

// A position goes to the part holding it (made local); a key is asked of the parts in order until one has it.
// A text is always a key, as in a view that is not combined.
HRESULT CKSTableViewCollection::CombinedByIndex(
    const VARIANT& index, const std::function<HRESULT(IKSTableViewCollectionBase*, VARIANT)>& call) {
  if (Presence(index) != S_OK) return Error().Raise(E_INVALIDARG);
  if (!KeyText(index)) {
    VARIANT position;
    VariantInit(&position);
    if (FAILED(VariantChangeType(&position, &Deref(index), 0, VT_I4))) return Error().Raise(E_INVALIDARG);
    size_t part;
    HRESULT hr = FindPart(&position.lVal, &part);
    ComPtr<IKSTableViewCollectionBase> rows;
    if (SUCCEEDED(hr)) hr = PartOf(part, IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows));
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(call(rows.Get(), position), rows.Get());
    return hr;
  }
  HRESULT hr = E_UNEXPECTED;
  for (size_t part = 0; part < parts_.size(); ++part) {
    ComPtr<IKSTableViewCollectionBase> rows;
    hr = PartOf(part, IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows));
    if (FAILED(hr)) return hr;
    hr = call(rows.Get(), Deref(index));
    if (SUCCEEDED(hr)) return hr;
    if (hr != KSOM_E_KEYNOTFOUND || part + 1 == parts_.size()) return Error().TakeOver(hr, rows.Get());
    Error().ClearErrorInfo();
  }
  return hr;
}

// A position is checked against the combined rows (never handed back unchecked); a key's position is the
// part's local position plus the rows of the parts before it.
HRESULT CKSTableViewCollection::CombinedIndexOf(const VARIANT& index, LONG* position) {
  if (Presence(index) != S_OK) return Error().Raise(E_INVALIDARG);
  if (!KeyText(index)) {
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &Deref(index), 0, VT_I4))) return Error().Raise(E_INVALIDARG);
    LONG count = 0;
    get_Count(&count);
    if (converted.lVal < 0 || converted.lVal >= count) return Error().Raise(E_INVALIDARG);
    *position = converted.lVal;
    return S_OK;
  }
  LONG before = 0;
  for (size_t part = 0; part < parts_.size(); ++part) {
    ComPtr<IKSTableViewCollectionBase> rows;
    HRESULT hr = PartOf(part, IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows));
    if (FAILED(hr)) return hr;
    LONG local = -1;
    hr = rows->IndexOf(Deref(index), &local);
    if (SUCCEEDED(hr)) {
      *position = before + local;
      return hr;
    }
    if (hr != KSOM_E_KEYNOTFOUND || part + 1 == parts_.size()) return Error().TakeOver(hr, rows.Get());
    Error().ClearErrorInfo();
    before += parts_[part].rows;
  }
  return Error().Raise(E_UNEXPECTED);
}

// The parts are asked in order to take the item; a part that refuses it hands it on to the next.
HRESULT CKSTableViewCollection::CombinedAdd(VARIANT item, VARIANT key, VARIANT before, VARIANT after) {
  if (Presence(item) != S_OK) return Error().Raise(E_INVALIDARG);
  if (Presence(before) != S_FALSE || Presence(after) != S_FALSE) return Error().Raise(E_INVALIDARG);
  VARIANT absent;
  VariantInit(&absent);
  for (size_t part = 0; part < parts_.size(); ++part) {
    ComPtr<IKSTableViewCollection> rows;
    HRESULT hr = PartOf(part, IID_IKSTableViewCollection, reinterpret_cast<void**>(&rows));
    if (FAILED(hr)) return hr;
    hr = rows->Add(item, key, absent, absent);
    if (SUCCEEDED(hr)) return hr;
    if (hr != KSOM_E_ADDINGNOTALLOWED || part + 1 == parts_.size()) return Error().TakeOver(hr, rows.Get());
    Error().ClearErrorInfo();
  }
  return Error().Raise(E_UNEXPECTED);
}

// ---- The parts' events

HRESULT CKSTableViewCollection::PartBeforeChange(LONG tag, DISPID event, VARIANT* item, VARIANT_BOOL* allowed) {
  if (tag < 0 || tag >= static_cast<LONG>(parts_.size())) return Error().Raise(E_UNEXPECTED);
  return FireEach(event == kBeforeAdd ? 1 : 2, kAskTypes, item, allowed, 0);
}

HRESULT CKSTableViewCollection::PartAfterAdd(LONG tag, VARIANT* item, LONG position) {
  if (tag < 0 || tag >= static_cast<LONG>(parts_.size())) return Error().Raise(E_UNEXPECTED);
  LONG before = 0;
  for (LONG k = 0; k < tag; ++k) before += parts_[k].rows;
  HRESULT hr = FireEach(kAfterAdd, kAddedTypes, item, nullptr, before + position);
  if (FAILED(hr)) return hr;
  Part& part = parts_[tag];
  return Error().TakeOverFailure(part.view->get_RowCount(&part.rows), part.view.Get());
}

HRESULT CKSTableViewCollection::PartAfterRemove(LONG tag, VARIANT* item) {
  if (tag < 0 || tag >= static_cast<LONG>(parts_.size())) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = FireEach(kAfterRemove, kRemovedTypes, item, nullptr, 0);
  if (FAILED(hr)) return hr;
  Part& part = parts_[tag];
  return Error().TakeOverFailure(part.view->get_RowCount(&part.rows), part.view.Get());
}

// A move inside a part is announced with the part's own positions.
HRESULT CKSTableViewCollection::PartMoved(LONG tag, VARIANT* item, LONG from, VARIANT* to) {
  if (tag < 0 || tag >= static_cast<LONG>(parts_.size())) return Error().Raise(E_UNEXPECTED);
  return FireEach(kAfterMove, kMovedTypes, item, nullptr, from, to);
}
