// Revisions of a persistent object in work areas and working copies. An object is seen through its context path;
// changing it inside a context means giving it a revision of its own in the innermost context first. The
// revision later goes up one level (submit) or is dropped (revoke).
//
// States of an object against its context path (n levels, "__LAST_CONTEXT" = L):
//   released in the parent   L = level n-2   -> CreateRevision -> revision in progress
//   revision in progress     L = level n-1   -> ProcessRevision (submit: the revision's data moves up one level;
//                                               revoke: it is dropped) -> released in the parent
//   elsewhere                any other L      every operation here fails with KSOM_E_NOTINTHISCONTEXT
// Every failure after the first change in the store marks the section's transaction failed; nothing is undone
// here, the transaction's rollback undoes it.
#include "CKSObject.h"

#include "CKSEnumKSLINK.h"
#include "CKSEnumerator.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <Engine/EngineCodes.h>

#include <Com/OleAuto.h>
#include <Engine/EngineLinks.h>

#include <algorithm>
#include <vector>

namespace {

constexpr ULONG kLayerWord = 0xFFFF;
constexpr LONG kLinkKind = 7;
constexpr LONG kStateReadOnly = 0x01;
constexpr LONG kStateHistory = 0x08;
constexpr LONG kStateRevisable = 0x10;
constexpr ULONG kFetchBatch = 50;
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;
constexpr OLECHAR kWorkflowStart[] = u"__WORKFLOW_START";

bool IsNull(const GUID& id) { return id == GUID{}; }

// Reads every record of links into records.
HRESULT ReadAll(IEnumKSLINK* links, std::vector<KSLINK>& records) {
  KSLINK batch[kFetchBatch];
  for (;;) {
    ULONG fetched = 0;
    const HRESULT hr = links->Next(kFetchBatch, batch, &fetched);
    if (FAILED(hr)) return hr;
    records.insert(records.end(), batch, batch + fetched);
    if (hr != S_OK || fetched < kFetchBatch) return S_OK;
  }
}

// Creation date first; on equal dates the record deleted in the context where the other was created goes first.
// A strict order (never both ways), so the insertion sort below always ends.
bool RevisionBefore(const KSLINK& a, const KSLINK& b) {
  if (a.created != b.created) return a.created < b.created;
  return a.deletedContext == b.createdContext && !(b.deletedContext == a.createdContext);
}

void SortRevisions(std::vector<KSLINK>& records) {
  for (size_t i = 1; i < records.size(); ++i) {
    for (size_t j = i; j > 0 && RevisionBefore(records[j], records[j - 1]); --j) std::swap(records[j], records[j - 1]);
  }
}

bool SameRecord(const KSLINK& a, const KSLINK& b) {
  return a.childId == b.childId && a.linkObjectId == b.linkObjectId && a.created == b.created &&
         a.deleted == b.deleted && a.createdContext == b.createdContext && a.deletedContext == b.deletedContext;
}

}  // namespace

// ---- Helpers

// The engine item's links over role (null: any) where it is the parent (children) or the child, through the first
// levelCount levels of the path (0: every context); liveOnly 0 takes ended links too.
HRESULT CKSObject::EngineLinks(bool children, const GUID* role, LONG liveOnly, LONG levelCount,
                               std::vector<KSLINK>& records) {
  GUID kind = role ? *role : GUID{};
  GUID* ids = levelCount > 0 ? PathIds() : nullptr;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = children ? engineItem_->EnumChildren(role ? &kind : nullptr, 0, liveOnly, levelCount, ids, &links)
                        : engineItem_->EnumParents(role ? &kind : nullptr, 0, liveOnly, levelCount, ids, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  hr = ReadAll(links.Get(), records);
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

HRESULT CKSObject::RevisionEventHost(ComPtr<IKSSectionEventSinkHost>& host) {
  host = nullptr;
  GetSection()->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&host));
  return S_OK;
}

HRESULT CKSObject::ReadLastContextOf(GUID* id) { return KsLastContextId(Error(), true, engineItem_.Get(), nullptr, 0, id); }

HRESULT CKSObject::WriteLastContextAt(LONG level) {
  GUID id = contextPath_.GetLevelIds()[level];
  return KsLastContextId(Error(), false, engineItem_.Get(), contextPath_.GetLevelIds(),
                         contextPath_.GetLevelFlags(level), &id);
}

bool CKSObject::IsOnPath(const GUID& id) const {
  const GUID* ids = contextPath_.GetLevelIds();
  return std::find(ids, ids + contextPath_.GetLevelCount(), id) != ids + contextPath_.GetLevelCount();
}

HRESULT CKSObject::RevisionServices(IKSItemCopyService** copy, IKSCompoundItemService** items) {
  HRESULT hr = GetSection()->get_ItemService(copy);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return GetItemService(GetSection(), items);
}

// Whether a revision of this object was begun in the running transaction: the revision link found over the
// levels above the current one was created at the transaction's moment.
HRESULT CKSObject::IsRevisionOfThisTransaction(bool* answer) {
  *answer = false;
  DATE now = 0;
  HRESULT hr = GetSection()->get_Moment(&now);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  GUID found{};
  DATE created = 0;
  DATE seen = 0;
  hr = engineItem_->FindChildInContext(kKsVersionLink, 0, 1, contextPath_.GetLevelCount() - 1, PathIds(), &found,
                                       &created, &seen);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  *answer = created == now;
  return S_OK;
}

// ---- Beginning a revision

HRESULT CKSObject::CanCreateRevision(VARIANT_BOOL* canCreate) {
  if (canCreate) *canCreate = VARIANT_FALSE;
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  // With an out pointer a refusal is an answer, without one it is raised.
  const auto refuse = [&](HRESULT code) { return canCreate ? S_OK : Error().Raise(code); };
  LONG state = 0;
  HRESULT hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return refuse(KSOM_E_NOTONSUBOBJECT);
  if (!(state & kStateRevisable)) return refuse(KSOM_E_NONEWVERSIONSALLOWED);
  hr = CheckWritable();
  if (SUCCEEDED(hr)) hr = CheckDocumentLock(static_cast<IInternalKSObject2*>(this));
  if (FAILED(hr)) {
    if (!canCreate) return hr;
    Error().ClearErrorInfo();
    return S_OK;
  }
  const LONG n = contextPath_.GetLevelCount();
  if (n < 2) return refuse(KSOM_E_NOTINTHISCONTEXT);
  GUID last{};
  hr = ReadLastContextOf(&last);
  if (FAILED(hr)) return hr;
  if (last != contextPath_.GetLevelIds()[n - 2]) return refuse(KSOM_E_NOTINTHISCONTEXT);
  if (contextPath_.IsInUserContext()) {
    bool already = false;
    hr = IsRevisionOfThisTransaction(&already);
    if (FAILED(hr)) return hr;
    if (already) return refuse(KSOM_E_VERSIONALREADYCREATED);
  }
  if (!canCreate) return ClearItemMode();
  *canCreate = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::CreateRevision(GUID* revisionId) {
  if (revisionId) *revisionId = GUID{};
  HRESULT hr = CanCreateRevision(static_cast<VARIANT_BOOL*>(nullptr));
  if (FAILED(hr)) return hr;
  hr = MakeRevisionItem(revisionId);
  if (FAILED(hr)) return hr;
  const LONG current = contextPath_.GetLevelCount() - 1;
  if (FAILED(WriteLastContextAt(current))) MarkTransactionFailed();
  hr = FilterNewObject(GetSection(), engineItem_.Get(), contextPath_.GetLevelIds()[current]);
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}

HRESULT CKSObject::MakeRevisionItem(GUID* revisionId) {
  ComPtr<IKSSectionEventSinkHost> host;
  RevisionEventHost(host);
  IKSObject* self = static_cast<IInternalKSObject2*>(this);
  HRESULT hr = host ? host->BeforeCreateRevision(self, 0) : S_OK;
  if (FAILED(hr)) return Error().TakeOver(hr, host.Get());
  DATE base = 0;
  DATE now = 0;
  hr = GetSection()->get_MomentDate(&base);
  if (SUCCEEDED(hr)) hr = GetSection()->get_Moment(&now);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSItemCopyService> copy;
  ComPtr<IKSCompoundItemService> items;
  hr = RevisionServices(&copy, &items);
  if (FAILED(hr)) return hr;
  GUID shown{};
  if (versionItem_ && FAILED(hr = versionItem_->GetID(&shown))) return Error().TakeOver(hr, versionItem_.Get());
  GUID newId{};
  hr = GetSection()->NewObjectId(&newId);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  const LONG n = contextPath_.GetLevelCount();
  hr = copy->Copy(shown, newId, base, n, PathIds(), now, PathIds()[n - 1]);
  if (FAILED(hr)) return Error().TakeOver(hr, copy.Get());
  ComPtr<IKSItem> made;
  hr = items->OpenItem(newId, &made);
  if (FAILED(hr)) {
    MarkTransactionFailed();
    return Error().TakeOver(hr, items.Get());
  }
  hr = ReplaceRevisionLink(shown, newId);
  if (FAILED(hr)) return hr;
  versionItem_ = std::move(made);
  contextMoment_ = now;
  if (revisionId) *revisionId = newId;
  ForgetStateFlags();
  hr = CreateRelatedRevisions(copy.Get(), items.Get(), base, now);
  if (FAILED(hr)) return hr;
  hr = host ? host->AfterCreateRevision(self, 0) : S_OK;
  return FAILED(hr) ? Error().TakeOver(hr, host.Get()) : S_OK;
}

// In the current context the object's revision link leads to the new revision item instead of the shown one.
HRESULT CKSObject::ReplaceRevisionLink(REFGUID shownId, REFGUID newId) {
  const LONG n = contextPath_.GetLevelCount();
  HRESULT hr = engineItem_->AddLink(nullptr, newId, kKsVersionLink, kLayerWord, n, PathIds(), kLinkKind);
  if (SUCCEEDED(hr) && !IsNull(shownId)) {
    hr = engineItem_->DeleteLink(shownId, nullptr, kKsVersionLink, n, n, PathIds(), kLinkKind);
  }
  if (FAILED(hr)) {
    Error().TakeOver(hr, engineItem_.Get());
    MarkTransactionFailed();
  }
  return hr;
}

// The related items of the object (over the related-item link within the context path) in order.
HRESULT CKSObject::RelatedItems(std::vector<GUID>& ids) {
  ids.clear();
  std::vector<KSLINK> records;
  HRESULT hr = EngineLinks(true, &kKsRelatedItemLink, 1, contextPath_.GetLevelCount(), records);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) ids.push_back(record.childId);
  return S_OK;
}

HRESULT CKSObject::CreateRelatedRevisions(IKSItemCopyService* copy, IKSCompoundItemService* items, DATE base,
                                          DATE now) {
  std::vector<GUID> related;
  HRESULT hr = RelatedItems(related);
  if (FAILED(hr)) return hr;
  const LONG n = contextPath_.GetLevelCount();
  for (size_t i = 0; i < related.size(); ++i) {
    GUID newId{};
    hr = GetSection()->NewObjectId(&newId);
    if (FAILED(hr)) hr = Error().TakeOver(hr, GetSection());
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(copy->Copy(related[i], newId, base, n, PathIds(), now,
                                                               PathIds()[n - 1]), copy);
    ComPtr<IKSItem> old;
    ComPtr<IKSItem> made;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(items->OpenItem(related[i], &old), items);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(items->OpenItem(newId, &made), items);
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(
          engineItem_->AddLink(nullptr, newId, kKsRelatedItemLink, kLayerWord, n, PathIds(), kLinkKind),
          engineItem_.Get());
    }
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(engineItem_->UpdateLinkWord(related[i], nullptr, kKsRelatedItemLink, 0, n, PathIds()),
                                   engineItem_.Get());
    }
    if (SUCCEEDED(hr)) hr = SetHybridVersionLink(Error(), newId, old.Get(), PathIds()[0], true);
    if (FAILED(hr)) {
      if (i > 0 || made) MarkTransactionFailed();
      return hr;
    }
  }
  return S_OK;
}

// ---- In progress

HRESULT CKSObject::IsRevisionInProgress(LONG* inProgress) {
  if (!inProgress) return Error().Raise(E_INVALIDARG);
  *inProgress = 0;
  if (!engineItem_) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_ && mainObject_) {
    const HRESULT hr = mainObject_->IsRevisionInProgress(inProgress);
    return FAILED(hr) ? Error().TakeOver(hr, mainObject_.Get()) : hr;
  }
  const LONG count = contextPath_.GetLevelCount();
  LONG i = count - 1;
  if (i < 0 || contextPath_.GetLevelValue(i) == 1) {
    GUID last{};
    const HRESULT hr = ReadLastContextOf(&last);
    if (FAILED(hr)) return hr;
    if (i < 0 || last != contextPath_.GetLevelIds()[i]) --i;
  }
  if (i < 1) return S_OK;
  std::vector<KSLINK> records;
  HRESULT hr = EngineLinks(false, nullptr, 1, i, records);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) {
    if ((record.word & kLayerWord) == kLayerWord) {
      *inProgress = 1;
      break;
    }
  }
  return S_OK;
}

// ---- Ending a revision

HRESULT CKSObject::SubmitRevision(LONG revoke) { return ProcessRevision(revoke, 1); }

HRESULT CKSObject::ProcessRevision(LONG revoke, LONG option) {
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  HRESULT hr = CheckRevisionMayEnd(revoke);
  if (FAILED(hr)) return hr;
  hr = EndRevision(revoke, option);
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}

// The checks before anything changes: context, state, locks, the class's privilege, storages.
HRESULT CKSObject::CheckRevisionMayEnd(LONG revoke) {
  HRESULT hr = CheckWritable();
  if (FAILED(hr)) return hr;
  const LONG n = contextPath_.GetLevelCount();
  if (n <= 1) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  GUID last{};
  hr = ReadLastContextOf(&last);
  if (FAILED(hr)) return hr;
  if (last != contextPath_.GetLevelIds()[n - 1]) {
    return Error().Raise(last == contextPath_.GetLevelIds()[n - 2] ? KSOM_E_NONEWVERSIONINPROGRESS
                                                                   : KSOM_E_NOTINTHISCONTEXT);
  }
  LONG state = 0;
  hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  if (!(state & kStateRevisable)) return Error().Raise(KSOM_E_NONEWVERSIONSALLOWED);
  if ((state & kStateReadOnly) && FAILED(hr = CheckWritable())) return hr;
  hr = CheckDocumentLock(static_cast<IInternalKSObject2*>(this));
  if (SUCCEEDED(hr)) hr = ClearItemMode();
  if (SUCCEEDED(hr)) hr = CheckRevisionPrivilege(revoke);
  if (FAILED(hr)) return hr;
  if (!revoke) {
    bool already = false;
    hr = IsRevisionOfThisTransaction(&already);
    if (FAILED(hr)) return hr;
    if (already) return Error().Raise(KSOM_E_VERSIONALREADYCREATED);
  }
  return CheckStoragesEnded();
}

HRESULT CKSObject::CheckRevisionPrivilege(LONG revoke) {
  ComPtr<IKSClass> cls;
  HRESULT hr = GetClass(&cls);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedRoleBasedSecuredClass> rights;
  hr = Error().Ask(cls.Get(), IID_IKSExtendedRoleBasedSecuredClass, &rights);
  if (FAILED(hr)) return hr;
  BStr privilege;
  const bool userContext = contextPath_.IsInUserContext();
  const bool own = contextPath_.OwnUserContext() != 0;
  if (userContext && own) {
    hr = revoke ? rights->get_CanRevokeWCPrivilegeName(&privilege) : rights->get_CanSubmitWCPrivilegeName(&privilege);
  } else if (userContext) {
    hr = revoke ? rights->get_CanRevokeOtherWCPrivilegeName(&privilege)
                : rights->get_CanSubmitOtherWCPrivilegeName(&privilege);
  } else {
    hr = revoke ? rights->get_CanRevokeWAPrivilegeName(&privilege) : rights->get_CanReleaseWAPrivilegeName(&privilege);
  }
  if (hr == KSOM_E_PRIVILEGENOTFOUND) {
    // No privilege assigned to that right: none is required.
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, rights.Get());
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = HasPrivilege(privilege.Get(), &granted);
  if (FAILED(hr)) return hr;
  if (granted) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(privilege.Get());
  return E_ACCESSDENIED;
}

// No storage of the object may have an unfinished new version.
HRESULT CKSObject::CheckStoragesEnded() {
  std::vector<KSLINK> records;
  HRESULT hr = EngineLinks(true, &kKsStreamItemLink, 1, contextPath_.GetLevelCount(), records);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) {
    if (FAILED(hr = CheckStorageVersionEnded(record.childId))) return hr;
  }
  return S_OK;
}

// A storage's new version is begun and ended by the content-stream operations; until they record a version
// left unfinished, a storage whose item opens counts as ended.
HRESULT CKSObject::CheckStorageVersionEnded(REFGUID storageId) {
  ComPtr<IKSCompoundItemService> items;
  HRESULT hr = GetItemService(GetSection(), &items);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> storage;
  hr = items->OpenItem(storageId, &storage);
  return FAILED(hr) ? Error().TakeOver(hr, items.Get()) : S_OK;
}

// The engine's part of ending the revision, its related items, and the refresh of the object.
HRESULT CKSObject::EndRevision(LONG revoke, LONG option) {
  ComPtr<IKSSectionEventSinkHost> host;
  RevisionEventHost(host);
  const LONG n = contextPath_.GetLevelCount();
  const LONG w = n >= 2 ? (contextPath_.GetLevelFlags(n - 2) & 1) : 0;
  const LONG u = (contextPath_.GetLevelValue(n - 1) == 0 && (contextPath_.GetLevelFlags(n - 1) & 1)) ? 1 : 0;
  DATE date = contextMoment_;
  HRESULT hr = S_OK;
  if (!revoke) {
    hr = Error().TakeOverFailure(engineItem_->Submit(n, n, PathIds(), u, w, option), engineItem_.Get());
  } else {
    hr = RevokeAt(u, &date);
  }
  if (SUCCEEDED(hr)) hr = EndRelatedRevisions(revoke, u, w, option, date);
  bool rewrite = true;
  if (SUCCEEDED(hr)) hr = RefreshAfterRevision(revoke, &rewrite);
  if (SUCCEEDED(hr) && rewrite) {
    GUID parent = contextPath_.GetLevelIds()[n - 2];
    hr = KsLastContextId(Error(), false, engineItem_.Get(), contextPath_.GetLevelIds(),
                         contextPath_.GetLevelFlags(n - 2), &parent);
    if (SUCCEEDED(hr)) hr = FilterNewObject(GetSection(), engineItem_.Get(), parent);
  }
  if (FAILED(hr)) return hr;
  ForgetStateFlags();
  revisionProcessed_ = 1;
  return S_OK;
}

// Revokes the revision at the date the rules give: the revision's own moment, moved back to the start of the
// object's workflow where one began inside the revision.
HRESULT CKSObject::RevokeAt(LONG u, DATE* date) {
  DATE m = contextMoment_;
  if (u) {
    *date = m;
    GUID root = PathIds()[0];
    return Error().TakeOverFailure(engineItem_->Revoke(contextPath_.GetLevelCount(), contextPath_.GetLevelCount(),
                                                       PathIds(), u, m, &root),
                                   engineItem_.Get());
  }
  ComPtr<IEnumKSLINK> revisions;
  HRESULT hr = EnumRevisions(&revisions);
  if (FAILED(hr)) return hr;
  std::vector<KSLINK> records;
  hr = ReadAll(revisions.Get(), records);
  if (FAILED(hr)) return Error().TakeOver(hr, revisions.Get());
  const GUID current = PathIds()[contextPath_.GetLevelCount() - 1];
  DATE w = m;
  for (const KSLINK& record : records) {
    w = std::min(w, record.created);
    if (record.deleted != 0 && record.createdContext == current && IsNull(record.deletedContext)) {
      m = std::min(m, record.deleted);
    }
  }
  VariantValue start;
  hr = engineItem_->GetAttribute(BStr(kWorkflowStart), contextPath_.GetLevelCount(), PathIds(), &start);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  const DATE v = start.Type() == VT_DATE ? start.Get().date : 0;
  if (v != 0 && m > v) {
    DATE chosen = v;
    if (v <= w) {
      DATE d = w;
      hr = EarliestContainment(&d);
      if (FAILED(hr)) return hr;
      chosen = std::min(v, d);
    }
    *date = chosen;
    return Error().TakeOverFailure(engineItem_->RevisionStartUpdate(current, chosen), engineItem_.Get());
  }
  *date = m;
  GUID root = PathIds()[0];
  return Error().TakeOverFailure(
      engineItem_->Revoke(contextPath_.GetLevelCount(), contextPath_.GetLevelCount(), PathIds(), u, m, &root),
      engineItem_.Get());
}

// *date := the smallest of *date and the creation dates of the object's containment links (all contexts).
HRESULT CKSObject::EarliestContainment(DATE* date) {
  std::vector<KSLINK> records;
  HRESULT hr = EngineLinks(false, &kKsDocumentContainmentLink, 0, 0, records);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) *date = std::min(*date, record.created);
  return S_OK;
}

HRESULT CKSObject::EndRelatedRevisions(LONG revoke, LONG u, LONG w, LONG option, DATE date) {
  std::vector<GUID> related;
  HRESULT hr = RelatedItems(related);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> items;
  if (!related.empty() && FAILED(hr = GetItemService(GetSection(), &items))) return hr;
  const LONG n = contextPath_.GetLevelCount();
  GUID root = PathIds()[0];
  for (const GUID& id : related) {
    ComPtr<IKSItem> item;
    hr = items->OpenItem(id, &item);
    if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
    hr = revoke ? item->Revoke(n, n, PathIds(), u, date, &root) : item->Submit(n, n, PathIds(), u, w, option);
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  }
  return S_OK;
}

// After the engine ended the revision: the object shows the revision its path now leads to. *rewrite: whether
// the last context is to be written (not when the object has left the path altogether).
HRESULT CKSObject::RefreshAfterRevision(LONG revoke, bool* rewrite) {
  *rewrite = true;
  HRESULT hr = GetSection()->get_Moment(&contextMoment_);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  GUID found{};
  DATE created = 0;
  DATE seen = 0;
  hr = engineItem_->FindChildInContext(kKsVersionLink, 0, 1, contextPath_.GetLevelCount(), PathIds(), &found,
                                       &created, &seen);
  if (SUCCEEDED(hr)) {
    if (!revoke) return S_OK;
    ComPtr<IKSCompoundItemService> items;
    hr = GetItemService(GetSection(), &items);
    if (FAILED(hr)) return hr;
    ComPtr<IKSItem> shown;
    hr = items->OpenItem(found, &shown);
    if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
    versionItem_ = std::move(shown);
    return S_OK;
  }
  if (hr != KSCI_E_NOOBJECT) return Error().TakeOver(hr, engineItem_.Get());
  Error().ClearErrorInfo();
  absentInContext_ = 1;
  contextValue_ = contextMoment_;
  LONG inProgress = 0;
  hr = IsRevisionInProgress(&inProgress);
  if (FAILED(hr)) return hr;
  *rewrite = inProgress != 0;
  return S_OK;
}

// ---- History of revisions

HRESULT CKSObject::EnumRevisions(IEnumKSLINK** revisions) {
  if (!revisions) return Error().Raise(E_INVALIDARG);
  *revisions = nullptr;
  if (!engineItem_) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  std::vector<KSLINK> records, seen;
  HRESULT hr = EngineLinks(true, &kKsVersionLink, 0, 0, records);
  // The records the path shows, ended ones too: what a submit moved up onto the path is among them.
  if (SUCCEEDED(hr)) hr = EngineLinks(true, &kKsVersionLink, 0, contextPath_.GetLevelCount(), seen);
  if (FAILED(hr)) return hr;
  SortRevisions(records);
  FilterRevisions(records, seen);
  ComPtr<CKSEnumKSLINK> made;
  hr = CKSEnumKSLINK::CreateInstance(Error(), static_cast<IInternalKSObject2*>(this), static_cast<ULONG>(records.size()), &made);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) {
    if (FAILED(hr = made->Add(&record))) return hr;
  }
  *revisions = made.Detach();
  return S_OK;
}

// Keeps the records the context path sees: created on the path (or without a context), and not ended on it
// unless a record of the same revision made at the same moment takes its place. A submit moves a revision's
// records up one level and they keep the context they were made in: a revision made in a user context and
// submitted is the work area's (and, released, its parent's) though made off their paths, so a record made off
// the path stays when the path shows it (seen). A working copy still in progress below the path is not shown.
void CKSObject::FilterRevisions(std::vector<KSLINK>& records, const std::vector<KSLINK>& seen) const {
  size_t i = 0;
  while (i < records.size()) {
    const KSLINK& record = records[i];
    if (!IsNull(record.createdContext) && !IsOnPath(record.createdContext) &&
        std::none_of(seen.begin(), seen.end(), [&](const KSLINK& shown) { return SameRecord(shown, record); })) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (IsNull(record.deletedContext) || !IsOnPath(record.deletedContext)) {
      ++i;
      continue;
    }
    if (i + 1 == records.size()) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const KSLINK& next = records[i + 1];
    if (next.created == record.created && next.childId == record.childId) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i + 1));
      continue;
    }
    ++i;
  }
}

// ---- Reverting to an earlier revision

HRESULT CKSObject::RevertToRevision(IKSObject* revision) {
  if (!revision) return Error().Raise(E_INVALIDARG);
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  HRESULT hr = CheckWritable();
  if (SUCCEEDED(hr)) hr = ClearItemMode();
  if (FAILED(hr)) return hr;
  LONG state = 0;
  hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  if (state & kStateHistory) return Error().Raise(KSOM_E_HISTORYMODE, 1);
  if ((state & kStateRevisable) && FAILED(hr = CheckDocumentLock(static_cast<IInternalKSObject2*>(this)))) return hr;
  DATE moment = 0;
  ComPtr<IKSItem> sourceItem;
  hr = CheckRevertSource(revision, &moment, sourceItem);
  if (FAILED(hr)) return hr;
  hr = RevertFrom(sourceItem.Get(), moment);
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}

// The revision must be an earlier revision of this very object; *moment is one millisecond before it.
HRESULT CKSObject::CheckRevertSource(IKSObject* revision, DATE* moment, ComPtr<IKSItem>& sourceItem) {
  CKSObject* source = KsObjectOf(revision);
  if (!source || !source->IsBound()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  GUID sourceId{};
  GUID ownId{};
  HRESULT hr = revision->GetID(&sourceId);
  if (FAILED(hr)) return Error().TakeOver(hr, revision);
  if (FAILED(hr = GetID(&ownId))) return hr;
  if (sourceId != ownId) return Error().Raise(KSOM_E_DIFFERENTOBJECTVERSIONS);
  DATE value = 0;
  hr = revision->GetContextValue(&value);
  if (FAILED(hr)) return Error().TakeOver(hr, revision);
  if (value == 0) return Error().Raise(KSOM_E_CANNOTRESTOREACTIVEVER);
  if (!source->VersionItem()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  sourceItem = source->VersionItem();
  *moment = value - kOneMillisecond;
  return S_OK;
}

// Drops the revision, storage and related-item links of the current context and makes a new revision there as
// a copy of the source revision at moment.
HRESULT CKSObject::RevertFrom(IKSItem* sourceItem, DATE moment) {
  const LONG n = contextPath_.GetLevelCount();
  GUID shown{};
  HRESULT hr = versionItem_ ? versionItem_->GetID(&shown) : S_OK;
  if (FAILED(hr)) return Error().TakeOver(hr, versionItem_.Get());
  if (!IsNull(shown)) {
    hr = engineItem_->DeleteLink(shown, nullptr, kKsVersionLink, n, n, PathIds(), kLinkKind);
    if (FAILED(hr) && hr != KSCI_E_LINKNOTFOUND) return Error().TakeOver(hr, engineItem_.Get());
  }
  if (FAILED(hr = DropLinksOfCurrentContext(kKsStreamItemLink, true))) return hr;
  if (FAILED(hr = DropLinksOfCurrentContext(kKsRelatedItemLink, false))) return hr;
  GUID sourceRevision{};
  if (FAILED(hr = sourceItem->GetID(&sourceRevision))) return Error().TakeOver(hr, sourceItem);
  ComPtr<IKSItem> made;
  hr = CopyRevision(sourceRevision, moment, made);
  if (FAILED(hr)) return hr;
  versionItem_ = std::move(made);
  frozen_ = 0;
  ForgetStateFlags();
  if (FAILED(hr = CheckNameFreeInFolder())) return hr;
  if (FAILED(hr = WriteLastContextAt(n - 1))) return hr;
  if (FAILED(hr = FilterNewObject(GetSection(), engineItem_.Get(), PathIds()[n - 1]))) return hr;
  return FinishRevert(moment);
}

HRESULT CKSObject::DropLinksOfCurrentContext(REFGUID role, bool checkStorages) {
  const LONG n = contextPath_.GetLevelCount();
  std::vector<KSLINK> records;
  HRESULT hr = EngineLinks(true, &role, 1, n, records);
  if (FAILED(hr)) return hr;
  for (const KSLINK& record : records) {
    if (checkStorages && FAILED(hr = CheckStorageVersionEnded(record.childId))) return hr;
    hr = engineItem_->DeleteLink(record.childId, nullptr, role, n, n, PathIds(), kLinkKind);
    if (FAILED(hr) && hr != KSCI_E_LINKNOTFOUND) return Error().TakeOver(hr, engineItem_.Get());
  }
  return S_OK;
}

// A new revision item in the object's last context, copied from sourceRevision as it was at moment, with the
// object's attributes as they were then.
HRESULT CKSObject::CopyRevision(REFGUID sourceRevision, DATE moment, ComPtr<IKSItem>& made) {
  DATE now = 0;
  HRESULT hr = GetSection()->get_Moment(&now);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSItemCopyService> copy;
  ComPtr<IKSCompoundItemService> items;
  if (FAILED(hr = RevisionServices(&copy, &items))) return hr;
  GUID last{};
  if (FAILED(hr = ReadLastContextOf(&last))) return hr;
  LONG level = contextPath_.GetLevelCount();
  while (level > 0 && PathIds()[level - 1] != last) --level;
  if (level == 0) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  GUID newId{};
  hr = GetSection()->NewObjectId(&newId);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = copy->Copy(sourceRevision, newId, moment, level, PathIds(), now, PathIds()[level - 1]);
  if (FAILED(hr)) return Error().TakeOver(hr, copy.Get());
  if (FAILED(hr = items->OpenItem(newId, &made))) return Error().TakeOver(hr, items.Get());
  hr = engineItem_->AddLink(nullptr, newId, kKsVersionLink, kLayerWord, level, PathIds(), kLinkKind);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  return CopyAttributesAt(moment, now, level);
}

// Every attribute the object had at moment is written again; one it has now but had not then is emptied. The
// state of the workflow and the active enclosure stay as they are.
HRESULT CKSObject::CopyAttributesAt(DATE moment, DATE now, LONG level) {
  std::vector<std::pair<BStr, VariantValue>> then;
  HRESULT hr = AttributesAt(moment, then);
  if (FAILED(hr)) return hr;
  std::vector<std::pair<BStr, VariantValue>> current;
  if (FAILED(hr = AttributesAt(now, current))) return hr;
  std::vector<std::u16string> names;
  for (const auto& [name, value] : then) {
    if (std::find(names.begin(), names.end(), std::u16string(name.View())) != names.end()) continue;
    names.emplace_back(name.View());
    WriteCarried(name, value.Get(), level);
  }
  for (const auto& [name, value] : current) {
    if (std::find(names.begin(), names.end(), std::u16string(name.View())) != names.end()) continue;
    names.emplace_back(name.View());
    VARIANT empty;
    VariantInit(&empty);
    empty.vt = VT_NULL;
    WriteCarried(name, empty, level);
  }
  return S_OK;
}

HRESULT CKSObject::AttributesAt(DATE moment, std::vector<std::pair<BStr, VariantValue>>& out) {
  ComPtr<IEnumKSAttribute> attributes;
  HRESULT hr = engineItem_->EnumAttributes(contextPath_.GetLevelCount(), PathIds(), moment, &attributes);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  for (;;) {
    KSATTRIBUTE record{};
    ULONG fetched = 0;
    hr = attributes->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, attributes.Get());
    if (fetched == 0) return S_OK;
    BStr name(record.name);
    CoTaskMemFree(record.name);
    VariantValue value;
    VariantCopy(value.Ptr(), &record.value);
    VariantClear(&record.value);
    out.emplace_back(std::move(name), std::move(value));
  }
}

// Attributes a revert leaves untouched: the system's record of the workflow, the enclosure and the versionable
// submit and release stamps.
bool CKSObject::IsCarriedOver(const OLECHAR* name) {
  static const std::u16string_view kept[] = {u"__ACTIVE_ENCLOSURE", u"__WORKFLOW_STATE", u"__LAST_CONTEXT"};
  const std::u16string_view text(name ? name : u"");
  if (std::find(std::begin(kept), std::end(kept), text) != std::end(kept)) return false;
  return text.find(u"_SUBMIT") == std::u16string_view::npos && text.find(u"_RELEASE") == std::u16string_view::npos;
}

void CKSObject::WriteCarried(const BStr& name, const VARIANT& value, LONG level) {
  if (!IsCarriedOver(name.Get())) return;
  const HRESULT hr = engineItem_->SetAttribute(name.Get(), 2, level, PathIds(), value);
  if (FAILED(hr) && hr != KSCI_E_NOATTRIBUTE) {
    // One attribute that cannot be written does not stop the revert: it is recorded and the copy goes on.
    Error().TakeOver(hr, engineItem_.Get());
  }
}

// A reverted document stays in its folder: the folder's link is the object's, not the revision's, and is kept.
// The earlier revision's name may meanwhile belong to another document of the folder, whose names are unique:
// such a revert is refused (KSOM_E_CANNOTRESTOREHYBRIDVER, the name as insert).
HRESULT CKSObject::CheckNameFreeInFolder() {
  GUID parent{};
  GUID role = kKsDocumentContainmentLink;
  HRESULT hr = engineItem_->UniqueParent(&role, 0, 1, contextPath_.GetLevelCount(), PathIds(), &parent);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IKSObject> folder;
  hr = GetSection()->OpenObject(parent, &folder);
  if (SUCCEEDED(hr) && !folder) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  BStr name;
  if (FAILED(hr = GetDisplayName(&name))) return hr;
  if (!name.Get() || !*name.Get()) return S_OK;
  GUID own{};
  if (FAILED(hr = GetID(&own))) return hr;
  LONG taken = 0;
  hr = folder->HasChildWithDisplayName(kKsDocumentContainmentLink, name.Get(), 0, &own, &taken);
  if (FAILED(hr)) return Error().TakeOver(hr, folder.Get());
  return taken ? Error().Raise(KSOM_E_CANNOTRESTOREHYBRIDVER, 0, name.Get()) : S_OK;
}

// Hands the moment of the revert to the section's stream service.
HRESULT CKSObject::FinishRevert(DATE moment) {
  ComPtr<IKSStreamService> streams;
  HRESULT hr = GetSection()->get_StreamService(&streams);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSItemCopyService> versions;
  hr = Error().Ask(streams.Get(), IID_IKSItemCopyService, &versions);
  if (FAILED(hr)) return hr;
  hr = versions->SetMoment(moment);
  return FAILED(hr) ? Error().TakeOver(hr, versions.Get()) : S_OK;
}

// ---- Automation twins

HRESULT CKSObject::CreateRevision(BSTR* revisionId) {
  if (!revisionId) return Error().Raise(E_INVALIDARG);
  *revisionId = nullptr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  GUID id{};
  HRESULT hr = CreateRevision(&id);
  if (FAILED(hr)) return hr;
  hr = GetSection()->IdToString(id, revisionId);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::SubmitRevision(VARIANT_BOOL revoke) { return SubmitRevision(static_cast<LONG>(revoke ? 1 : 0)); }

HRESULT CKSObject::EnumRevisions(IDispatch** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = EnumRevisions(&links);
  if (FAILED(hr)) return hr;
  ComPtr<IKSLinkSectionSite> site;
  hr = Error().Ask(GetSection(), IID_IKSLinkSectionSite, &site);
  if (FAILED(hr)) return hr;
  ComPtr<DKSEnumerator> made;
  hr = CKSEnumerator::CreateInstance(Error(), 1, static_cast<IInternalKSObject2*>(this), site.Get(), links.Get(), 0, &made);
  if (FAILED(hr)) return hr;
  *enumerator = made.Detach();
  return S_OK;
}

HRESULT CKSObject::RevertToRevision(IUnknown* revision) {
  if (!revision) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> object;
  HRESULT hr = Error().Ask(revision, IID_IKSObject, &object);
  if (FAILED(hr)) return hr;
  return RevertToRevision(object.Get());
}

HRESULT CKSObject::IsRevisionInProgress(VARIANT_BOOL* inProgress) {
  if (!inProgress) return Error().Raise(E_INVALIDARG);
  *inProgress = VARIANT_FALSE;
  LONG value = 0;
  const HRESULT hr = IsRevisionInProgress(&value);
  if (SUCCEEDED(hr) && value == 1) *inProgress = VARIANT_TRUE;
  return hr;
}
