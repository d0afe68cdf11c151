#include "TypeInfoMemberIndex.h"

#include "TypeInfoTables.h"

#include <algorithm>
#include <utility>

namespace {

// Every function of the type and its bases with its member id, in the order FindFunc visits them.
std::vector<std::pair<MEMBERID, const CvFuncDesc*>> FunctionsInScanOrder(const CvTypeLibTable* lib,
                                                                         const CvTypeInfoTable* type) {
  std::vector<std::pair<MEMBERID, const CvFuncDesc*>> all;
  // Depth is bounded by the table size, as in FindFunc, so a malformed cyclic base chain cannot loop forever.
  for (UINT depth = 0; type && depth <= lib->cTypes; ++depth, type = cvti::BaseOf(lib, type))
    for (WORD i = 0; i < type->cFuncs; ++i) all.emplace_back(type->funcs[i].memid, &type->funcs[i]);
  // Stable: within one member id the scan order stays, so the first function of a kind is the one FindFunc finds.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return all;
}

}  // namespace

TypeInfoMemberIndex::TypeInfoMemberIndex(const CvTypeLibTable* lib, const CvTypeInfoTable* type) {
  auto all = FunctionsInScanOrder(lib, type);
  UINT distinct = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (i == 0 || all[i].first != all[i - 1].first) ++distinct;
  UINT bits = 1;
  while ((1u << bits) < 2 * distinct) ++bits;
  mask_ = (1u << bits) - 1;
  shift_ = 64 - bits;
  buckets_.assign(mask_ + 1, Bucket{0, 0, 0});
  funcs_.reserve(all.size());
  for (size_t i = 0; i < all.size();) {
    size_t end = i;
    while (end < all.size() && all[end].first == all[i].first) funcs_.push_back(all[end++].second);
    UINT slot = Slot(all[i].first);
    while (buckets_[slot].count) slot = (slot + 1) & mask_;
    buckets_[slot] = Bucket{all[i].first, static_cast<UINT>(i), static_cast<UINT>(end - i)};
    i = end;
  }
}
