// KSL::CKSItemArray: an array of item pointers. The array does not own its items: its destructor frees only
// the pointer storage; DeleteAll deletes the items. An index outside the array throws _com_error E_INVALIDARG.
#pragma once

#include <Ksl/CKSItem.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <vector>

CV_BEGIN_EXPORTS

namespace KSL {

class CKSItemArray {
 public:
  // count slots, each holding a new item with no text and value 0 (owned by whoever calls DeleteAll).
  explicit CKSItemArray(int count = 0);
  CKSItemArray(const CKSItemArray&) = delete;
  CKSItemArray& operator=(const CKSItemArray&) = delete;
  virtual ~CKSItemArray();

  int GetSize() const { return static_cast<int>(items_.size()); }
  CKSItem* GetAt(int index) const;
  void SetAt(int index, CKSItem* item);
  CKSItem*& operator[](int index);
  int Add(CKSItem* item);
  void RemoveAt(int index);
  // Forgets every pointer without deleting the items.
  void RemoveAll() { items_.clear(); }

  // Deletes every non-null item, empties the array and, with deleteArray, deletes the array object (which must
  // then have been made with new). A null array does nothing.
  static void DeleteAll(CKSItemArray* array, bool deleteArray);
  // The first item whose Compare(text, flags) is 0, and its position; null (position -1) when none matches or
  // the flags select no field.
  static CKSItem* Find(const CKSItemArray* array, const OLECHAR* text, DWORD flags, int* position = nullptr);

 private:
  void Check(int index) const;

  std::vector<CKSItem*> items_;  // not owned
};

}  // namespace KSL

CV_END_EXPORTS
