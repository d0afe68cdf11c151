#include "VaultListReader.h"

#include <Com/OleAuto.h>

#include <utility>

namespace {

bool IsVariantArray(const VARIANT& value) { return value.vt == (VT_ARRAY | VT_VARIANT) && value.parray; }

// The element at indices, when it can be read.
bool ElementAt(SAFEARRAY* array, LONG* indices, VARIANT* element) {
  VariantInit(element);
  return SUCCEEDED(SafeArrayGetElement(array, indices, element));
}

LONG IntegerOf(const VARIANT& value, LONG fallback) { return value.vt == VT_I4 ? value.lVal : fallback; }

CString TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR && value.bstrVal ? CString(value.bstrVal) : CString();
}

// The columns of a described row after name, upgrade state and status.
constexpr LONG kEngineColumn = 3, kFullTextColumn = 4, kSectionsColumn = 5;

void ReadDescription(SAFEARRAY* array, LONG row, LONG firstColumn, DataStoreEntry* entry) {
  entry->described = true;
  LONG indices[2] = {row, firstColumn + kEngineColumn};
  VARIANT cell;
  if (ElementAt(array, indices, &cell)) entry->engine = TextOf(cell);
  VariantClear(&cell);
  indices[1] = firstColumn + kFullTextColumn;
  if (ElementAt(array, indices, &cell)) {
    const LONG fullText = IntegerOf(cell, -1);
    entry->fullText = fullText < 0 ? -1 : fullText ? 1 : 0;
  }
  VariantClear(&cell);
  indices[1] = firstColumn + kSectionsColumn;
  if (ElementAt(array, indices, &cell)) VaultListReader::ReadSections(cell, &entry->sections);
  VariantClear(&cell);
}

}  // namespace

bool VaultListReader::ReadDataStores(const VARIANT& answer, std::vector<DataStoreEntry>* stores) {
  stores->clear();
  if (!IsVariantArray(answer)) return false;
  SAFEARRAY* array = answer.parray;
  const UINT dimensions = SafeArrayGetDim(array);
  if (dimensions != 1 && dimensions != 2) return false;
  LONG first = 0, second = 0, last = 0;
  SafeArrayGetLBound(array, 1, &first);
  if (dimensions == 2) {
    SafeArrayGetLBound(array, 2, &second);
    SafeArrayGetUBound(array, 2, &last);
  }
  const bool described = dimensions == 2 && last - second >= kSectionsColumn;
  for (LONG row = first;; ++row) {
    LONG indices[2] = {row, second};
    VARIANT name;
    if (!ElementAt(array, indices, &name)) break;
    const CString text = TextOf(name);
    VariantClear(&name);
    if (text.IsEmpty() || text.GetAt(0) == u'_') continue;
    LONG upgradeState = 0, status = 0;
    if (dimensions == 2) {
      VARIANT cell;
      indices[1] = second + 1;
      if (ElementAt(array, indices, &cell)) upgradeState = IntegerOf(cell, 0);
      VariantClear(&cell);
      indices[1] = second + 2;
      if (ElementAt(array, indices, &cell)) status = IntegerOf(cell, 0);
      VariantClear(&cell);
    }
    DataStoreEntry entry{text, VaultState::FromUpgradeState(upgradeState, static_cast<DWORD>(status))};
    if (described) ReadDescription(array, row, second, &entry);
    stores->push_back(std::move(entry));
  }
  return true;
}

bool VaultListReader::ReadSections(const VARIANT& answer, std::vector<SectionEntry>* sections) {
  sections->clear();
  if (!IsVariantArray(answer) || SafeArrayGetDim(answer.parray) != 1) return false;
  LONG first = 0;
  SafeArrayGetLBound(answer.parray, 1, &first);
  for (LONG index = first;; ++index) {
    VARIANT element;
    if (!ElementAt(answer.parray, &index, &element)) break;
    const bool shaped = IsVariantArray(element) && SafeArrayGetDim(element.parray) == 1;
    if (shaped) {
      LONG low = 0;
      SafeArrayGetLBound(element.parray, 1, &low);
      VARIANT name, second;
      LONG at = low;
      const bool hasName = ElementAt(element.parray, &at, &name);
      at = low + 1;
      const bool hasSecond = ElementAt(element.parray, &at, &second);
      SectionEntry entry{hasName ? TextOf(name) : CString(), hasSecond ? TextOf(second) : CString()};
      if (entry.secondName.IsEmpty()) entry.secondName = entry.name;
      if (!entry.name.IsEmpty()) sections->push_back(entry);
      VariantClear(&name);
      VariantClear(&second);
    }
    VariantClear(&element);
    if (!shaped) break;
  }
  return true;
}
