#include "CContentIndexResults.h"

#include <algorithm>

const CvInterfaceEntry* CContentIndexResults::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CContentIndexResults, IContentIndexResults>(), CvEndEntry()};
  return table;
}

HRESULT CContentIndexResults::Make(std::vector<GUID> ids, IContentIndexResults** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  CContentIndexResults* fresh = nullptr;
  try {
    fresh = new CContentIndexResults(std::move(ids));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return CvFinishCreation(fresh, IID_IContentIndexResults, reinterpret_cast<void**>(results));
}

HRESULT CContentIndexResults::Next(ULONG count, GUID* ids, ULONG* got) {
  if (!got) return E_POINTER;
  *got = 0;
  if (count > 0 && !ids) return E_POINTER;
  std::lock_guard lock(mutex_);
  const size_t take = std::min<size_t>(count, ids_.size() - next_);
  std::copy_n(ids_.begin() + static_cast<ptrdiff_t>(next_), take, ids);
  next_ += take;
  *got = static_cast<ULONG>(take);
  return next_ < ids_.size() ? S_OK : S_FALSE;
}
