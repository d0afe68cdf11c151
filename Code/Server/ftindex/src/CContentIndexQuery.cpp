#include "CContentIndexQuery.h"

#include "CContentIndexResults.h"
#include "FtIndexServer.h"

#include <ftindex/FtIndexIds.h>

#include <Registry/Registry.h>

#include <algorithm>
#include <vector>

namespace {

// The data store a catalog indexes: the one its setting names, else the one of its own name.
std::u16string DataStoreOf(const std::u16string& catalog) {
  DWORD size = 0;
  if (catalog.empty() || RegGetValueW(HKEY_LOCAL_MACHINE, kFtIndexCatalogsKey, catalog.c_str(), RRF_RT_REG_SZ,
                                      nullptr, nullptr, &size) != ERROR_SUCCESS || size < sizeof(char16_t)) {
    return catalog;
  }
  std::vector<char16_t> text(size / sizeof(char16_t) + 1);
  size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kFtIndexCatalogsKey, catalog.c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                   &size) != ERROR_SUCCESS) {
    return catalog;
  }
  return std::u16string(text.data());
}

}  // namespace

const CvInterfaceEntry* CContentIndexQuery::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CContentIndexQuery, IContentIndexQuery>(),
                                           CvEntry<CContentIndexQuery, IContentIndexTerms>(),
                                           CvEntry<CContentIndexQuery, IContentIndexSearch>(), CvEndEntry()};
  return table;
}

HRESULT CContentIndexQuery::SetScope(BSTR catalog, BSTR) {
  std::u16string store = DataStoreOf(catalog ? catalog : u"");
  std::lock_guard lock(mutex_);
  catalog_ = std::move(store);
  scoped_ = true;
  return S_OK;
}

HRESULT CContentIndexQuery::SetFlags(ULONG flags) {
  std::lock_guard lock(mutex_);
  flags_ = flags;
  return S_OK;
}

HRESULT CContentIndexQuery::AddTerm(FtsField field, BSTR text, ULONG flags) {
  std::lock_guard lock(mutex_);
  try {
    terms_.push_back({field, text ? text : u"", flags});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CContentIndexQuery::AddDocumentContentTerm(BSTR text, ULONG flags) {
  return AddTerm(FtsField::kContent, text, flags);
}
HRESULT CContentIndexQuery::AddMemoFieldsTerm(BSTR text, ULONG flags) { return AddTerm(FtsField::kMemo, text, flags); }
HRESULT CContentIndexQuery::AddTextAndMemoTerm(BSTR text, ULONG flags) {
  return AddTerm(FtsField::kTextAndMemo, text, flags);
}
HRESULT CContentIndexQuery::AddTextAndAllContentTerm(BSTR text, ULONG flags) {
  return AddTerm(FtsField::kTextAndAll, text, flags);
}

HRESULT CContentIndexQuery::Start(LONG reserved) {
  if (reserved != 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (!scoped_) return E_UNEXPECTED;
  FtsIndexStore* index = FtIndexServer::Index();
  if (!index) return E_UNEXPECTED;
  std::vector<GUID> ids;
  HRESULT hr = index->Find(catalog_, FtsQueryText::Build(terms_), &ids);
  terms_.clear();
  if (FAILED(hr)) return hr;
  return CContentIndexResults::Make(std::move(ids), &results_);
}

HRESULT CContentIndexQuery::GetResults(IContentIndexResults** results) {
  if (!results) return E_POINTER;
  std::lock_guard lock(mutex_);
  *results = results_.Get();
  if (!*results) return E_UNEXPECTED;
  (*results)->AddRef();
  return S_OK;
}

HRESULT CContentIndexQuery::Search(BSTR catalog, BSTR, ULONG, ULONG count, ULONG* kinds, BSTR* texts,
                                   ULONG* termFlags, ULONG batch, GUID* ids, ULONG* got, IContentIndexResults** rest) {
  if (rest) *rest = nullptr;
  if (got) *got = 0;
  if (!got || !rest || (batch > 0 && !ids) || (count > 0 && (!kinds || !texts || !termFlags))) return E_POINTER;
  static constexpr FtsField kFields[] = {FtsField::kContent, FtsField::kMemo, FtsField::kTextAndMemo,
                                         FtsField::kTextAndAll};
  std::vector<FtsTerm> terms;
  try {
    terms.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
      if (kinds[i] >= std::size(kFields)) return E_INVALIDARG;
      terms.push_back({kFields[kinds[i]], texts[i] ? texts[i] : u"", termFlags[i]});
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  FtsIndexStore* index = FtIndexServer::Index();
  if (!index) return E_UNEXPECTED;
  std::vector<GUID> found;
  if (HRESULT hr = index->Find(DataStoreOf(catalog ? catalog : u""), FtsQueryText::Build(terms), &found); FAILED(hr)) {
    return hr;
  }
  const size_t first = std::min<size_t>(batch, found.size());
  std::copy_n(found.begin(), first, ids);
  *got = static_cast<ULONG>(first);
  if (first == found.size()) return S_FALSE;
  std::vector<GUID> others;
  try {
    others.assign(found.begin() + static_cast<ptrdiff_t>(first), found.end());
  } catch (...) {
    *got = 0;
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = CContentIndexResults::Make(std::move(others), rest);
  if (FAILED(hr)) *got = 0;
  return FAILED(hr) ? hr : S_OK;
}
