#include "WorkItemEnum.h"

#include "TaskMemory.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>

#include <algorithm>

const CvInterfaceEntry* WorkItemEnum::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<WorkItemEnum, IEnumWorkItems>(IID_IUnknown),
                                           CvEntry<WorkItemEnum, IEnumWorkItems>(), CvEndEntry()};
  return table;
}

HRESULT WorkItemEnum::Make(std::vector<std::u16string> names, size_t position, IEnumWorkItems** out) {
  *out = nullptr;
  ComPtr<IEnumWorkItems> made;
  const HRESULT hr = CvCreator<WorkItemEnum>::CreateInstance(nullptr, IID_IEnumWorkItems, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  auto* self = static_cast<WorkItemEnum*>(made.Get());
  self->names_ = std::move(names);
  self->position_ = position;
  *out = made.Detach();
  return S_OK;
}

HRESULT WorkItemEnum::Next(ULONG celt, LPWSTR** rgpwszNames, ULONG* pceltFetched) {
  if (!rgpwszNames) return E_POINTER;
  *rgpwszNames = nullptr;
  if (pceltFetched) *pceltFetched = 0;
  if (celt == 0) return E_INVALIDARG;
  const size_t start = position_.load();
  const size_t count = std::min<size_t>(celt, names_.size() - std::min(start, names_.size()));
  if (count == 0) return S_FALSE;
  auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(count * sizeof(LPWSTR)));
  if (!array) return E_OUTOFMEMORY;
  for (size_t i = 0; i < count; ++i) {
    if (FAILED(CopyToTaskMemory(names_[start + i], &array[i]))) {
      for (size_t j = 0; j < i; ++j) CoTaskMemFree(array[j]);
      CoTaskMemFree(array);
      return E_OUTOFMEMORY;
    }
  }
  position_ = start + count;
  *rgpwszNames = array;
  if (pceltFetched) *pceltFetched = static_cast<ULONG>(count);
  return count == celt ? S_OK : S_FALSE;
}

HRESULT WorkItemEnum::Skip(ULONG celt) {
  const size_t start = position_.load();
  position_ = std::min(names_.size(), start + celt);
  return start + celt <= names_.size() ? S_OK : S_FALSE;
}

HRESULT WorkItemEnum::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT WorkItemEnum::Clone(IEnumWorkItems** ppEnumWorkItems) {
  if (!ppEnumWorkItems) return E_POINTER;
  return Make(names_, position_.load(), ppEnumWorkItems);
}
