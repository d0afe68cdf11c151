#include "CContentIndexQuery.h"

#include "CContentIndexResults.h"
#include "FtIndexServer.h"

#include <ftindex/FtIndexIds.h>

#include <Registry/Registry.h>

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
                                           CvEntry<CContentIndexQuery, IContentIndexTerms>(), CvEndEntry()};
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
