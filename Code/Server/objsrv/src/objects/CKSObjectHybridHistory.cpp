// CKSObject: history versions of hybrid documents: making one for the document's context level, and going back
// to the values of an earlier one. History versions are the engine's: frozen copies of the document's item,
// registered with the date they stand for and the contexts they are kept for.
#include "CKSObject.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <vector>

namespace {

constexpr LONG kStateHistory = 0x08;
constexpr LONG kStateVersioned = 0x10;
constexpr OLECHAR kContextPathName[] = u"KSVersionablePropertySet._CONTEXTPATH";
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;
// A return is made from a work area of the root context, never from a context nested below one.
constexpr LONG kDeepestReturnContext = 2;

// Hands every history version of versionSet to the stream service's version operations, which keep their
// streams as they are from then on.
HRESULT TakeVersionStreams(CKSError& error, IKSItemCopyService* versions, IKSEngineQuery* versionSet) {
  ULONG count = 0;
  HRESULT hr = versionSet->Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, versionSet);
  for (ULONG i = 0; i < count; ++i) {
    GUID id{};
    if (FAILED(hr = versionSet->GetAt(i, &id))) return error.TakeOver(hr, versionSet);
    if (FAILED(hr = versions->TakeVersionItem(id))) return error.TakeOver(hr, versions);
  }
  return S_OK;
}

}  // namespace

LONG CKSObject::OwnLevelIndex() const {
  const LONG count = contextPath_.GetLevelCount();
  if (count <= 0) return 0;
  return contextPath_.GetLevelValue(count - 1) == 0 ? count - 1 : std::max<LONG>(count - 2, 0);
}

HRESULT CKSObject::SetHistoryMoment(DATE moment, LONG flag) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (FAILED(hr = CheckVersionedClass(this, E_UNEXPECTED))) return hr;
  const LONG level = OwnLevelIndex();
  std::vector<GUID> contexts;
  if (level != 0) contexts.push_back(contextPath_.GetLevelIds()[level]);
  if (moment == 0 && FAILED(hr = GetSection()->get_MomentDate(&moment))) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  GUID id{};
  if (FAILED(hr = engineItem_->GetID(&id))) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IUnknown> made;
  ComPtr<IKSEngineQuery> members, versions;
  hr = service->CreateItemSet(1, &id, &made);
  if (FAILED(hr)) Error().TakeOver(hr, service.Get());
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSEngineQuery, &members);
  if (SUCCEEDED(hr)) {
    hr = members->GetVersionSet(moment, static_cast<LONG>(contexts.size()), contexts.data(), &versions);
    if (FAILED(hr)) Error().TakeOver(hr, members.Get());
  }
  if (SUCCEEDED(hr)) {
    ComPtr<IKSItemCopyService> streamVersions;
    hr = StreamVersionService(streamVersions);
    if (SUCCEEDED(hr)) hr = TakeVersionStreams(Error(), streamVersions.Get(), versions.Get());
  }
  if (SUCCEEDED(hr) && !flag) {
    hr = service->CompleteSet(versions.Get());
    if (SUCCEEDED(hr)) {
      hr = service->RegisterSet(versions.Get(), moment, static_cast<LONG>(contexts.size()), contexts.data());
    }
    if (FAILED(hr)) Error().TakeOver(hr, service.Get());
  }
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}

HRESULT CKSObject::CheckReturnTo(IKSObject* version, DATE* revertDate) {
  LONG flags = 0;
  HRESULT hr = GetStateFlags(&flags);
  if (FAILED(hr)) return hr;
  if (flags & kStateHistory) return Error().Raise(KSOM_E_HISTORYMODE);
  if (FAILED(hr = CheckWritable())) return hr;
  if (FAILED(hr = CheckDocumentLock(static_cast<IInternalKSObject2*>(this)))) return hr;
  LONG depth = 0;
  if (FAILED(hr = SectionContextDepth(&depth))) return hr;
  if (depth > kDeepestReturnContext) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  LONG needed = 0;
  if (FAILED(hr = engineItem_->HistoryStillNeeded(&needed))) return Error().TakeOver(hr, engineItem_.Get());
  if (needed != 0) return Error().Raise(KSOM_E_CANNOTREMOVE_OBJECT_HISTORY);
  ComPtr<IInternalKSObject2> earlier;
  if (FAILED(hr = InternalOf(version, earlier))) return hr;
  GUID ownId{}, versionId{};
  if (FAILED(hr = GetID(&ownId))) return hr;
  if (FAILED(hr = earlier->GetID(&versionId))) return Error().TakeOver(hr, earlier.Get());
  if (ownId != versionId) return Error().Raise(KSOM_E_DIFFERENTOBJECTVERSIONS);
  DATE shown = 0;
  if (FAILED(hr = earlier->GetContextValue(&shown))) return Error().TakeOver(hr, earlier.Get());
  if (shown == 0) return Error().Raise(KSOM_E_CANNOTRETURNTOACTIVEVER);
  if (contextPath_.GetLevelCount() < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  ComPtr<IKSItem> item;
  if (FAILED(hr = earlier->GetOwnItem(&item))) return Error().TakeOver(hr, earlier.Get());
  BStr name(kContextPathName);
  DATE written = 0;
  hr = item->WriteMoment(name, contextPath_.GetLevelCount(), PathIds(), &written);
  if (hr == KSCI_E_NOATTRIBUTE) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  *revertDate = written - kOneMillisecond;
  return S_OK;
}

HRESULT CKSObject::ReturnToLatestRevision(IKSObject* version) {
  if (!version) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  DATE revertDate = 0;
  if (FAILED(hr = CheckReturnTo(version, &revertDate))) return hr;
  hr = CutContextToLastUse();
  if (SUCCEEDED(hr)) {
    hr = engineItem_->RevertToDate(revertDate);
    if (FAILED(hr)) Error().TakeOver(hr, engineItem_.Get());
  }
  if (SUCCEEDED(hr)) hr = RefindVersionItem();
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}

HRESULT CKSObject::SectionContextDepth(LONG* depth) {
  *depth = 0;
  GUID* ids = nullptr;
  const HRESULT hr = GetSection()->GetContextIds(depth, &ids);
  CoTaskMemFree(ids);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::CutContextToLastUse() {
  GUID last{};
  HRESULT hr = ReadLastContextOf(&last);
  if (FAILED(hr)) return hr;
  const GUID* ids = contextPath_.GetLevelIds();
  const LONG count = contextPath_.GetLevelCount();
  const LONG level = static_cast<LONG>(std::find(ids, ids + count, last) - ids);
  if (level == count) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  if (level + 1 < count) {
    ComPtr<IKSObject> context;
    hr = GetSection()->OpenObject(last, &context);
    if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    CKSSimpleContext cut;
    if (FAILED(hr = cut.Load(Error(), context.Get(), ids[0]))) return hr;
    if (FAILED(hr = cut.MoveTo(contextPath_))) return Error().Raise(hr);
  }
  return ClearItemMode();
}

HRESULT CKSObject::RefindVersionItem() {
  ForgetStateFlags();
  GUID found{};
  DATE created = 0, seen = 0;
  HRESULT hr = engineItem_->FindChildInContext(kKsVersionLink, 0, 1, contextPath_.GetLevelCount(),
                                               const_cast<GUID*>(contextPath_.GetLevelIds()), &found, &created, &seen);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();  // the document keeps no version item of its own: it shows its item
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  ComPtr<IKSItem> version;
  if (FAILED(hr = service->OpenItem(found, &version))) return Error().TakeOver(hr, service.Get());
  versionItem_ = std::move(version);
  contextMoment_ = created;
  contextValue_ = seen;
  return S_OK;
}

HRESULT CKSObject::StreamVersionService(ComPtr<IKSItemCopyService>& versions) {
  ComPtr<IKSStreamService> streams;
  HRESULT hr = GetSection()->get_StreamService(&streams);
  if (SUCCEEDED(hr) && !streams) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return Error().Ask(streams.Get(), IID_IKSItemCopyService, &versions);
}

HRESULT CKSObject::RecordStreamVersionPair(IKSItem* older, IKSItem* newer, REFGUID olderId, REFGUID newerId) {
  ComPtr<IKSItem> history;
  IKSItem* asked = older;
  HRESULT hr = older->HistoryVersion(&history);
  if (hr == KSCI_E_NOOBJECT) {
    asked = newer;
    hr = newer->HistoryVersion(&history);
  }
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, asked);
  DATE date = 0, moment = 0;
  hr = GetSection()->get_MomentDate(&date);
  if (SUCCEEDED(hr)) hr = GetSection()->get_Moment(&moment);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSItemCopyService> versions;
  if (FAILED(hr = StreamVersionService(versions))) return hr;
  hr = versions->RecordVersionPair(olderId, newerId, date, moment);
  return FAILED(hr) ? Error().TakeOver(hr, versions.Get()) : S_OK;
}
