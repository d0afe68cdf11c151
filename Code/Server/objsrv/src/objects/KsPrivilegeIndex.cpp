#include "KsPrivilegeIndex.h"

#include "CKSError.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <Base/WideString.h>

namespace {

// The rows of a privilege list as a vector view: lower bound and count of the outer array.
struct RowsView {
  SAFEARRAY* array = nullptr;
  LONG lower = 0;
  LONG count = 0;
};

HRESULT ViewArray(const VARIANT& value, RowsView* view) {
  if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1) return E_UNEXPECTED;
  LONG upper = 0;
  if (FAILED(SafeArrayGetLBound(value.parray, 1, &view->lower)) ||
      FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
    return E_UNEXPECTED;
  view->array = value.parray;
  view->count = upper < view->lower ? 0 : upper - view->lower + 1;
  return S_OK;
}

// The element at index of a VT_VARIANT array, without a copy.
const VARIANT* ElementOf(const RowsView& view, LONG index) {
  LONG at = view.lower + index;
  void* element = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(view.array, &at, &element))) return nullptr;
  return static_cast<const VARIANT*>(element);
}

// The third value of a row (the privilege's name); null when the row has another form.
const VARIANT* NameOfRow(const VARIANT* row) {
  RowsView fields;
  if (!row || FAILED(ViewArray(*row, &fields)) || fields.count < 3) return nullptr;
  return ElementOf(fields, 2);
}

}  // namespace

KsPrivilegeIndex::KsPrivilegeIndex(size_t bucketCount) : buckets_(std::max<size_t>(bucketCount, 1)) {}

uint64_t KsPrivilegeIndex::Hash(const OLECHAR* name, size_t length) {
  uint64_t hash = 0;
  for (size_t i = 0; i < length; ++i) hash = hash * 101 + static_cast<uint16_t>(name[i]);
  return hash;
}

void KsPrivilegeIndex::Insert(uint64_t hash, LONG row) {
  if (static_cast<double>(size_ + 1) > kUpperLoad * static_cast<double>(buckets_.size())) {
    Rehash(static_cast<size_t>(std::ceil(static_cast<double>(size_ + 1) / kOptimalLoad)));
  }
  buckets_[hash % buckets_.size()].emplace_back(hash, row);
  ++size_;
}

LONG KsPrivilegeIndex::Find(uint64_t hash) const {
  for (const auto& [entryHash, row] : buckets_[hash % buckets_.size()]) {
    if (entryHash == hash) return row;  // only the first entry of that hash is tried
  }
  return -1;
}

void KsPrivilegeIndex::Clear() {
  for (auto& bucket : buckets_) bucket.clear();
  size_ = 0;
}

void KsPrivilegeIndex::Rehash(size_t bucketCount) {
  std::vector<std::vector<std::pair<uint64_t, LONG>>> buckets(std::max<size_t>(bucketCount, 1));
  for (auto& bucket : buckets_) {
    for (auto& entry : bucket) buckets[entry.first % buckets.size()].push_back(entry);
  }
  buckets_ = std::move(buckets);
}

HRESULT KsPrivilegeIndex::Build(const VARIANT& rows, KsPrivilegeIndex* index) {
  index->Clear();
  if (rows.vt == VT_EMPTY || rows.vt == VT_NULL) return S_OK;
  RowsView view;
  if (FAILED(ViewArray(rows, &view))) return E_UNEXPECTED;
  try {
    for (LONG i = 0; i < view.count; ++i) {
      const VARIANT* name = NameOfRow(ElementOf(view, i));
      if (!name || name->vt != VT_BSTR) return E_UNEXPECTED;
      index->Insert(Hash(name->bstrVal, SysStringLen(name->bstrVal)), i);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT KsIsPrivilegeInList(CKSError& error, const KsPrivilegeIndex* index, const VARIANT& rows,
                            const OLECHAR* name) {
  if (rows.vt == VT_EMPTY) return S_FALSE;
  RowsView view;
  if (FAILED(ViewArray(rows, &view))) return error.Raise(E_UNEXPECTED);
  if (view.count == 0) return S_FALSE;
  if (!NameOfRow(ElementOf(view, 0))) return error.Raise(E_UNEXPECTED);
  const size_t length = name ? std::char_traits<char16_t>::length(name) : 0;
  if (index) {
    LONG row = index->Find(KsPrivilegeIndex::Hash(name, length));
    if (row >= 0 && row < view.count) {
      const VARIANT* listed = NameOfRow(ElementOf(view, row));
      if (!listed || listed->vt != VT_BSTR) return error.Raise(E_UNEXPECTED);
      if (SysStringLen(listed->bstrVal) == length &&
          std::equal(name, name + length, listed->bstrVal))
        return S_OK;
    }
  }
  for (LONG i = 0; i < view.count; ++i) {
    const VARIANT* listed = NameOfRow(ElementOf(view, i));
    if (!listed || listed->vt != VT_BSTR) return error.Raise(E_UNEXPECTED);
    if (CvIEquals(std::u16string_view(name, length), std::u16string_view(listed->bstrVal, SysStringLen(listed->bstrVal)))) return S_OK;
  }
  return S_FALSE;
}

HRESULT KsCopyPrivilegeIndex(std::unique_ptr<KsPrivilegeIndex>* target, const KsPrivilegeIndex* source) {
  if (*target) (*target)->Clear();
  if (!source) return S_OK;
  try {
    if (!*target) *target = std::make_unique<KsPrivilegeIndex>(source->BucketCount());
    source->ForEach([&](uint64_t hash, LONG row) { (*target)->Insert(hash, row); });
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
