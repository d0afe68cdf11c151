#include "StartPageList.h"

#include <QString>

namespace {

std::vector<VARIANT> Elements(const VARIANT& array) {
  std::vector<VARIANT> elements;
  if (array.vt != (VT_ARRAY | VT_VARIANT) || !array.parray) return elements;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array.parray, 1, &low);
  SafeArrayGetUBound(array.parray, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    VARIANT value;
    VariantInit(&value);
    SafeArrayGetElement(array.parray, &i, &value);
    elements.push_back(value);
  }
  return elements;
}

void Clear(std::vector<VARIANT>* elements) {
  for (VARIANT& value : *elements) VariantClear(&value);
}

bool IsText(const std::vector<VARIANT>& row, size_t index) {
  return index < row.size() && row[index].vt == VT_BSTR;
}

std::u16string Text(const std::vector<VARIANT>& row, size_t index) {
  const BSTR text = row[index].bstrVal;
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

bool Admitted(const std::vector<VARIANT>& row) {
  return row.size() > 9 && row[9].vt == VT_BOOL && row[9].boolVal != VARIANT_FALSE;
}

}  // namespace

std::vector<StartPageList::Entry> StartPageList::FromRows(const VARIANT& rows) {
  std::vector<Entry> entries;
  std::vector<VARIANT> all = Elements(rows);
  for (const VARIANT& rowValue : all) {
    std::vector<VARIANT> row = Elements(rowValue);
    const bool caption = IsText(row, 10) && !Text(row, 10).empty();
    if (Admitted(row) && (caption || IsText(row, 3))) {
      Entry entry;
      entry.text = Text(row, caption ? 10 : 3);
      if (IsText(row, 0)) entry.id = Text(row, 0);
      entries.push_back(std::move(entry));
    }
    Clear(&row);
  }
  Clear(&all);
  return entries;
}

int StartPageList::Find(const std::vector<Entry>& entries, const std::u16string& id) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (QString::fromStdU16String(entries[i].id).compare(QString::fromStdU16String(id), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}
