#include <Ksl/CKSItemArray.h>

#include <Ccl/_com_error.h>

namespace KSL {

CKSItemArray::CKSItemArray(int count) {
  items_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) items_.push_back(new CKSItem());
}

CKSItemArray::~CKSItemArray() = default;

void CKSItemArray::Check(int index) const {
  if (index < 0 || index >= GetSize()) throw _com_error(E_INVALIDARG);
}

CKSItem* CKSItemArray::GetAt(int index) const {
  Check(index);
  return items_[static_cast<size_t>(index)];
}

void CKSItemArray::SetAt(int index, CKSItem* item) {
  Check(index);
  items_[static_cast<size_t>(index)] = item;
}

CKSItem*& CKSItemArray::operator[](int index) {
  Check(index);
  return items_[static_cast<size_t>(index)];
}

int CKSItemArray::Add(CKSItem* item) {
  items_.push_back(item);
  return GetSize() - 1;
}

void CKSItemArray::RemoveAt(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

void CKSItemArray::DeleteAll(CKSItemArray* array, bool deleteArray) {
  if (!array) return;
  for (CKSItem* item : array->items_) delete item;
  array->items_.clear();
  if (deleteArray) delete array;
}

CKSItem* CKSItemArray::Find(const CKSItemArray* array, const OLECHAR* text, DWORD flags, int* position) {
  if (position) *position = -1;
  if (!array || !(flags & (KS_ITEM_NAME | KS_ITEM_SECOND_NAME | KS_ITEM_TEXT))) return nullptr;
  for (int i = 0; i < array->GetSize(); ++i) {
    CKSItem* item = array->items_[static_cast<size_t>(i)];
    if (item && item->Compare(text, flags) == 0) {
      if (position) *position = i;
      return item;
    }
  }
  return nullptr;
}

}  // namespace KSL
