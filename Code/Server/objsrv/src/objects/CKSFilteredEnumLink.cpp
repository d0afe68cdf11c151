#include "CKSFilteredEnumLink.h"

#include "KsErrorTable.h"

#include <new>
#include <Engine/EngineLinks.h>

namespace {

constexpr GUID kSystemKinds[] = {
    kKsVersionLink,  // version links
    kKsStreamItemLink,  // stream-item links
    kKsRelatedItemLink,  // hybrid-part links
};
constexpr ULONG kOwningWord = 0xFFFF;

bool IsSystemKind(const GUID& kind) {
  for (const GUID& system : kSystemKinds) {
    if (kind == system) return true;
  }
  return false;
}

bool SameIdentity(const KSLINK& a, const KSLINK& b) {
  return a.parentId == b.parentId && a.childId == b.childId && a.linkObjectId == b.linkObjectId &&
         a.linkKind == b.linkKind;
}

// A record of the same link that still exists, or one made later, makes the tested ended record stale.
bool Supersedes(const KSLINK& other, const KSLINK& tested) {
  if (other.deletedContext == GUID{} && other.deleted == 0.0) return true;
  return other.created > tested.created;
}

}  // namespace

CKSFilteredEnumLink::CKSFilteredEnumLink(IUnknown* library) : CKSObjectCounter(library), library_(library) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IEnumKSLINK);
}

HRESULT CKSFilteredEnumLink::Create(CKSError& error, IUnknown* library, IKSInternalSection* section, IKSItem* item,
                                    bool toChildren, REFGUID kind, const CKSSimpleContext& path,
                                    IEnumKSLINK* engineEnum, LONG filter, IEnumKSLINK** out) {
  *out = nullptr;
  if (!engineEnum) return error.Raise(E_INVALIDARG);
  ComPtr<CKSFilteredEnumLink> made;
  made.Attach(new (std::nothrow) CKSFilteredEnumLink(library));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = path.CopyTo(made->contextPath_);
  if (FAILED(hr)) return error.Raise(hr);
  made->engineEnum_ = engineEnum;
  made->filter_ = filter;
  made->kind_ = kind;
  made->item_ = item;
  made->toChildren_ = toChildren;
  made->section_ = section;
  *out = static_cast<IEnumKSLINK*>(made.Detach());
  return S_OK;
}

void* CKSFilteredEnumLink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IEnumKSLINK) return static_cast<IEnumKSLINK*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSFilteredEnumLink::IsHidden(const KSLINK& record, bool* hidden) {
  *hidden = false;
  if ((filter_ & kHideSystemKinds) && IsSystemKind(record.linkKind)) {
    *hidden = true;
    return S_OK;
  }
  if (!(filter_ & kHistoryView)) return S_OK;
  if (record.deleted == 0.0) {
    *hidden = true;  // the history view shows ended links only
    return S_OK;
  }
  HRESULT hr = SupersededInScan(record, hidden);
  if (FAILED(hr) || *hidden || record.word != kOwningWord) return hr;
  return SupersededAtFarEnd(record, hidden);
}

HRESULT CKSFilteredEnumLink::SupersededIn(IEnumKSLINK* links, const KSLINK& record, bool sameWord, bool* hidden) {
  KSLINK other{};
  ULONG got = 0;
  HRESULT hr;
  while ((hr = links->Next(1, &other, &got)) == S_OK && got == 1) {
    bool same = sameWord ? (other.word == record.word && other.linkKind == record.linkKind)
                         : SameIdentity(other, record);
    if (same && Supersedes(other, record)) {
      *hidden = true;
      return S_OK;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CKSFilteredEnumLink::SupersededInScan(const KSLINK& record, bool* hidden) {
  HRESULT hr = scanEnum_ ? scanEnum_->Reset() : engineEnum_->Clone(&scanEnum_);
  if (FAILED(hr)) return Error().TakeOver(hr, scanEnum_ ? scanEnum_.Get() : engineEnum_.Get());
  hr = SupersededIn(scanEnum_.Get(), record, false, hidden);
  return FAILED(hr) ? Error().TakeOver(hr, scanEnum_.Get()) : S_OK;
}

HRESULT CKSFilteredEnumLink::SupersededAtFarEnd(const KSLINK& record, bool* hidden) {
  if (!section_) return S_OK;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = section_->get_CompoundItemService(&service);
  if (SUCCEEDED(hr) && !service) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  ComPtr<IKSItem> far;
  hr = service->OpenItem(toChildren_ ? record.childId : record.parentId, &far);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  GUID kind = record.linkKind;
  GUID* ids = const_cast<GUID*>(contextPath_.GetLevelIds());
  ComPtr<IEnumKSLINK> links;
  hr = toChildren_ ? far->EnumParents(&kind, 1, 0, contextPath_.GetLevelCount(), ids, &links)
                   : far->EnumChildren(&kind, 1, 0, contextPath_.GetLevelCount(), ids, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, far.Get());
  hr = SupersededIn(links.Get(), record, true, hidden);
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

// S_OK with the next shown record, S_FALSE at the end, or the failure.
HRESULT CKSFilteredEnumLink::ReadShown(KSLINK* record) {
  for (;;) {
    ULONG got = 0;
    HRESULT hr = engineEnum_->Next(1, record, &got);
    if (FAILED(hr)) return Error().TakeOver(hr, engineEnum_.Get());
    if (hr != S_OK || got != 1) return S_FALSE;
    bool hidden = false;
    hr = IsHidden(*record, &hidden);
    if (FAILED(hr)) return hr;
    if (!hidden) return S_OK;
  }
}

HRESULT CKSFilteredEnumLink::Next(ULONG count, KSLINK* records, ULONG* fetched) {
  if (!records || !fetched) return Error().Raise(E_INVALIDARG);
  *fetched = 0;
  ULONG stored = 0;
  while (stored < count) {
    HRESULT hr = ReadShown(&records[stored]);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) break;
    ++stored;
  }
  *fetched = stored;
  return stored < count ? S_FALSE : S_OK;
}

HRESULT CKSFilteredEnumLink::Skip(ULONG count) {
  KSLINK record{};
  for (ULONG passed = 0; passed < count; ++passed) {
    HRESULT hr = ReadShown(&record);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

HRESULT CKSFilteredEnumLink::Reset() {
  HRESULT hr = engineEnum_->Reset();
  return FAILED(hr) ? Error().TakeOver(hr, engineEnum_.Get()) : hr;
}

HRESULT CKSFilteredEnumLink::Clone(IEnumKSLINK** clone) {
  if (!clone) return Error().Raise(E_INVALIDARG);
  *clone = nullptr;
  ComPtr<IEnumKSLINK> engineClone;
  HRESULT hr = engineEnum_->Clone(&engineClone);
  if (FAILED(hr)) return Error().TakeOver(hr, engineEnum_.Get());
  return Create(Error(), library_.Get(), section_.Get(), item_.Get(), toChildren_, kind_, contextPath_,
                engineClone.Get(), filter_, clone);
}
