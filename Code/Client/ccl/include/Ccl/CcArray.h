// CcArray: a growable array of values with an in-place sort.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class CcArray {
 public:
  int GetSize() const { return static_cast<int>(items_.size()); }
  int Add(T item) {
    items_.push_back(std::move(item));
    return GetSize() - 1;
  }
  void RemoveAll() { items_.clear(); }
  T& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }
  const T& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  const T& GetAt(int index) const { return items_[static_cast<std::size_t>(index)]; }

  // Ascending quicksort in place over all elements, by ordinal (case-sensitive) comparison of the elements'
  // Compare; the middle element of each range is its pivot; equal elements may change places.
  void Sort() {
    if (items_.size() > 1) QuickSort(0, GetSize() - 1);
  }

 private:
  void QuickSort(int low, int high) {
    while (low < high) {
      T pivot = items_[static_cast<std::size_t>(low + (high - low) / 2)];
      int i = low, j = high;
      while (i <= j) {
        while ((*this)[i].Compare(pivot) < 0) ++i;
        while ((*this)[j].Compare(pivot) > 0) --j;
        if (i <= j) std::swap((*this)[i++], (*this)[j--]);
      }
      // The smaller side recursively, the larger one by the loop, so the depth stays logarithmic.
      if (j - low < high - i) {
        QuickSort(low, j);
        low = i;
      } else {
        QuickSort(i, high);
        high = j;
      }
    }
  }

  std::vector<T> items_;
};
