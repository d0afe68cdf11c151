#include "AttributeEnumerator.h"

#include "StoreCall.h"

#include <Com/ComBase.h>
#include <Com/SnapshotEnum.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <cstring>

const CvInterfaceEntry* AttributeEnumerator::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntryAs<AttributeEnumerator, IEnumKSAttribute>(IID_IUnknown),
                                           CvEntry<AttributeEnumerator, IEnumKSAttribute>(),
                                           CvEntry<AttributeEnumerator, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT AttributeEnumerator::Create(std::vector<StoreAttribute> rows, size_t cursor, IEnumKSAttribute** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return StoreCall([&] {
    auto* e = new AttributeEnumerator();
    e->rows_ = std::move(rows);
    e->cursor_ = static_cast<ULONG>(cursor);
    return CvFinishCreation(e, IID_IEnumKSAttribute, reinterpret_cast<void**>(out));
  });
}

HRESULT AttributeEnumerator::Fill(const StoreAttribute& row, KSATTRIBUTE* record) {
  static_assert(sizeof(KSATTRIBUTE) == 80);
  std::memset(record, 0, sizeof *record);
  size_t bytes = (row.name.size() + 1) * sizeof(char16_t);
  auto* name = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
  if (!name) return E_OUTOFMEMORY;
  std::memcpy(name, row.name.c_str(), bytes);
  VariantInit(&record->value);
  HRESULT hr = StoreValueToVariant(row.value, &record->value);
  if (FAILED(hr)) {
    CoTaskMemFree(name);
    return hr;
  }
  record->name = name;
  record->mode = row.mode ? 1.0 : 0.0;
  record->context = row.level;
  return S_OK;
}

HRESULT AttributeEnumerator::Next(ULONG count, KSATTRIBUTE* records, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (count > 0 && !records) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No record array was given.");
  const ULONG n = CvEnumItemsToFetch(cursor_, static_cast<ULONG>(rows_.size()), count);
  for (ULONG i = 0; i < n; ++i) {
    HRESULT hr = Fill(rows_[cursor_ + i], &records[i]);
    if (FAILED(hr)) {
      for (ULONG k = 0; k < i; ++k) {
        CoTaskMemFree(records[k].name);
        VariantClear(&records[k].value);
      }
      return CvSetErrorInfo(hr, u"Engine", u"An attribute record could not be made.");
    }
  }
  cursor_ += n;
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT AttributeEnumerator::Skip(ULONG count) {
  return CvEnumSkip(&cursor_, static_cast<ULONG>(rows_.size()), count);
}

HRESULT AttributeEnumerator::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT AttributeEnumerator::Clone(IEnumKSAttribute** clone) { return Create(rows_, cursor_, clone); }
