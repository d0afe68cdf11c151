#include "ImportFilterList.h"

#include <KsTools/KsToolsFileSystem.h>

#include <Com/BStr.h>

HRESULT ReadImportFilterList(const char16_t* computer, std::vector<ImportFilter>* filters) {
  filters->clear();
  BStr list;
  const HRESULT hr = KsReadImportFilters(computer, &list);
  if (hr != S_OK) return hr;
  const char16_t* text = list.Get();
  const char16_t* end = text + list.Length();
  // Pairs of texts, each ended by a NUL, until an empty mask.
  while (text < end && *text) {
    CString mask(text);
    text += mask.GetLength() + 1;
    CString description = text < end ? CString(text) : CString();
    text += description.GetLength() + 1;
    filters->emplace_back(std::move(mask), std::move(description));
  }
  return S_OK;
}
