#include "edm/CKSMetaObject.h"

#include <new>

namespace edm {

CKSMetaObject::CKSMetaObject(LONG propertySetId, IUnknown* module, REFGUID metaClassId)
    : CKSEDMBase(propertySetId, module), metaClassId_(metaClassId) {}

CKSMetaObject::~CKSMetaObject() {
  // The sinks first: a sink may still call into the section while it goes.
  entries_.clear();
  extendedSection_.Reset();
}

HRESULT CKSMetaObject::InitPersist(IUnknown* section, IUnknown* object) {
  HRESULT hr = CKSEDMBase::InitPersist(section, object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedSection> extended;
  hr = Error().Ask(GetSection(), IID_IKSExtendedSection, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  extendedSection_ = std::move(extended);
  return S_OK;
}

HRESULT CKSMetaObject::SetExtensionTable(LONG count, const KsLinkEntry* entries) {
  if (tableInstalled_) return Error().Raise(E_UNEXPECTED);
  if (count < 0 || count > kMaxLinkEntries || (count && !entries)) return Error().Raise(E_INVALIDARG);
  std::vector<Entry> copy;
  try {
    copy.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return Error().Raise(E_OUTOFMEMORY);
  }
  for (LONG i = 0; i < count; ++i) copy.push_back(Entry{entries[i], nullptr});
  entries_ = std::move(copy);
  tableInstalled_ = true;
  return S_OK;
}

const KsLinkEntry* CKSMetaObject::LinkEntry(LONG index) const {
  if (index < 0 || index >= LinkEntryCount()) return nullptr;
  return &entries_[static_cast<size_t>(index)].link;
}

IUnknown* CKSMetaObject::LinkEntrySink(LONG index) const {
  if (index < 0 || index >= LinkEntryCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].sink.Get();
}

HRESULT CKSMetaObject::SetLinkEntrySink(LONG index, IUnknown* sink) {
  if (index < 0 || index >= LinkEntryCount()) return Error().Raise(E_INVALIDARG);
  entries_[static_cast<size_t>(index)].sink = sink;
  return S_OK;
}

}  // namespace edm
