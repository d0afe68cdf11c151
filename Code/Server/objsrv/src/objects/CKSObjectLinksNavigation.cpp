// CKSObject: navigation by role from one object (the single parent or child of a role, link objects and their
// ends, counts), removal and marking of the single link of a role, parents in another section, former children
// (found and filed again) and the lock of the engine item. Every lookup runs over the object's context path; a hybrid part has no links
// of its own and hands each call to its main document.
#include "CKSObject.h"

#include "CKSFilteredEnumLink.h"
#include "KsClassFactsForgetting.h"
#include "KsEngineFailure.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr short kAnnouncedLink = 1;  // the link is announced to the section's event host

// One millisecond as a fraction of a day: "just before" a moment.
constexpr DATE kOneMillisecond = 1.0 / 86400000.0;

const GUID* RoleOrAny(REFGUID role) { return role == GUID{} ? nullptr : &role; }

// A lookup that finds nothing is no fault worth the event log.
KsLogging NoObjectUnlogged(HRESULT hr) { return hr == KSCI_E_NOOBJECT ? KsLogging::Never : KsLogging::IfListed; }

}  // namespace

// ---- Shared helpers of the link operations

HRESULT CKSObject::CheckLinkable() {
  return engineItem_ && GetSection() ? S_OK : Error().Raise(KSOM_E_OBJECTNOTLOADED);
}

HRESULT CKSObject::OpenById(REFGUID id, IKSObject** object) {
  *object = nullptr;
  HRESULT hr = GetSection()->OpenObject(id, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::OpenItemById(REFGUID id, ComPtr<IKSItem>& item) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = GetItemService(GetSection(), &service);
  if (FAILED(hr)) return hr;
  hr = service->OpenItem(id, &item);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get(), hr == KSCI_E_NOOBJECT ? KsLogging::Never
                                                                                   : KsLogging::IfListed)
                    : S_OK;
}

// A lookup's failure already taken over: access and ambiguity pass where the caller wants them, everything else
// becomes code, raised with the cause's description appended.
HRESULT CKSObject::MapLookup(HRESULT hr, HRESULT code, bool passAccessAndNotUnique) {
  if (passAccessAndNotUnique && (hr == E_ACCESSDENIED || hr == E_KSCI_NOTUNIQUE)) return hr;
  return Error().Raise(code, 1);
}

// ---- Single parent or child of a role

HRESULT CKSObject::GetUniqueParent(REFGUID role, IKSObject** parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  *parent = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetUniqueParent(role, parent), Forward());
  GUID id{};
  hr = engineItem_->UniqueParent(const_cast<GUID*>(RoleOrAny(role)), 0, 1, contextPath_.GetLevelCount(), PathIds(),
                                 &id);
  if (SUCCEEDED(hr) && id == GUID{}) hr = KSCI_E_NOOBJECT;
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return MapLookup(hr, KSOM_E_CANNOTGETUNIQUEPARENT, true);
  }
  hr = OpenById(id, parent);
  return FAILED(hr) ? MapLookup(hr, KSOM_E_CANNOTGETUNIQUEPARENT, true) : S_OK;
}

HRESULT CKSObject::GetUniqueParentEx(REFGUID role, IKSObject** parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  *parent = nullptr;
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    if (!mainObject2_) {
      HRESULT hr = Error().Ask(mainObject_.Get(), IID_IKSObject2, &mainObject2_);
      if (FAILED(hr)) return hr;
    }
    return Error().TakeOverFailure(mainObject2_->GetUniqueParentEx(role, parent), mainObject2_.Get());
  }
  return GetUniqueParent(role, parent);
}

HRESULT CKSObject::GetUniqueChild(REFGUID role, IKSObject** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  if (role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetUniqueChild(role, child), Forward());
  GUID id{};
  GUID kind = role;
  hr = engineItem_->UniqueChild(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &id);
  if (SUCCEEDED(hr) && id == GUID{}) hr = KSCI_E_NOOBJECT;
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return MapLookup(hr, KSOM_E_CANNOTGETUNIQUECHILD, true);
  }
  hr = OpenById(id, child);
  return FAILED(hr) ? MapLookup(hr, KSOM_E_CANNOTGETUNIQUECHILD, true) : S_OK;
}

HRESULT CKSObject::GetUniqueParentLink(REFGUID role, IKSObject** linkObject) {
  if (!linkObject) return Error().Raise(E_INVALIDARG);
  *linkObject = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetUniqueParentLink(role, linkObject), Forward());
  GUID id{};
  hr = engineItem_->UniqueParentLink(const_cast<GUID*>(RoleOrAny(role)), contextPath_.GetLevelCount(), PathIds(),
                                     &id);
  if (SUCCEEDED(hr) && id == GUID{}) hr = KSCI_E_NOOBJECT;
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return MapLookup(hr, KSOM_E_CANNOTGETUNIQUEPARENTLINK, false);
  }
  hr = OpenById(id, linkObject);
  return FAILED(hr) ? MapLookup(hr, KSOM_E_CANNOTGETUNIQUEPARENTLINK, false) : S_OK;
}

HRESULT CKSObject::GetUniqueChildLink(REFGUID role, IKSObject** linkObject) {
  if (!linkObject) return Error().Raise(E_INVALIDARG);
  *linkObject = nullptr;
  if (role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetUniqueChildLink(role, linkObject), Forward());
  GUID id{};
  GUID kind = role;
  hr = engineItem_->UniqueChildLink(&kind, contextPath_.GetLevelCount(), PathIds(), &id);
  if (SUCCEEDED(hr) && id == GUID{}) hr = KSCI_E_NOOBJECT;
  if (SUCCEEDED(hr)) hr = OpenById(id, linkObject);
  else KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
  if (hr == KSCI_E_NOOBJECT) return Error().Raise(KSOM_E_CANNOTGETUNIQUECHILDLINK, 1);
  return hr;
}

HRESULT CKSObject::GetLinkParent(REFGUID linkObjectId, IKSObject** parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  *parent = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetLinkParent(linkObjectId, parent), Forward());
  GUID id{};
  hr = engineItem_->LinkParent(linkObjectId, contextPath_.GetLevelCount(), PathIds(), &id);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return MapLookup(hr, KSOM_E_CANNOTGETLINKPARENT, false);
  }
  hr = OpenById(id, parent);
  return FAILED(hr) ? MapLookup(hr, KSOM_E_CANNOTGETLINKPARENT, false) : S_OK;
}

HRESULT CKSObject::GetLinkChild(REFGUID linkObjectId, IKSObject** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetLinkChild(linkObjectId, child), Forward());
  GUID id{};
  hr = engineItem_->LinkChild(linkObjectId, contextPath_.GetLevelCount(), PathIds(), &id);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return MapLookup(hr, KSOM_E_CANNOTGETLINKCHILD, false);
  }
  hr = OpenById(id, child);
  return FAILED(hr) ? MapLookup(hr, KSOM_E_CANNOTGETLINKCHILD, false) : S_OK;
}

// ---- Counts and the link-object test

HRESULT CKSObject::CountFiltered(IEnumKSLINK* engineLinks, REFGUID role, LONG filter, HRESULT failureCode,
                                 LONG* count) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = CKSFilteredEnumLink::Create(Error(), nullptr, GetSection(), engineItem_.Get(), true, role,
                                           contextPath_, engineLinks, filter, &links);
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : Error().Raise(failureCode, 1);
  LONG counted = 0;
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) ++counted;
  if (FAILED(hr)) {
    Error().TakeOver(hr, links.Get());
    return Error().Raise(failureCode, 1);
  }
  *count = counted;
  return S_OK;
}

HRESULT CKSObject::GetParentCount(REFGUID role, LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetParentCount(role, count), Forward());
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumParents(const_cast<GUID*>(RoleOrAny(role)), 1, 1, contextPath_.GetLevelCount(), PathIds(),
                                &engineLinks);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return Error().Raise(KSOM_E_CANNOTGETPARENTCOUNT, 1);
  }
  return CountFiltered(engineLinks.Get(), role, 0, KSOM_E_CANNOTGETPARENTCOUNT, count);
}

HRESULT CKSObject::GetChildCount(REFGUID role, LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetChildCount(role, count), Forward());
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumChildren(const_cast<GUID*>(RoleOrAny(role)), 1, 1, contextPath_.GetLevelCount(),
                                 PathIds(), &engineLinks);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return Error().Raise(KSOM_E_CANNOTGETCHILDCOUNT, 1);
  }
  LONG filter = role == GUID{} ? CKSFilteredEnumLink::kHideSystemKinds : 0;
  return CountFiltered(engineLinks.Get(), role, filter, KSOM_E_CANNOTGETCHILDCOUNT, count);
}

HRESULT CKSObject::IsLinkObject(REFGUID id, LONG* isLinkObject) {
  if (!isLinkObject) return Error().Raise(E_INVALIDARG);
  *isLinkObject = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->IsLinkObject(id, isLinkObject), Forward());
  hr = engineItem_->IsLinkObject(id, isLinkObject);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(), NoObjectUnlogged(hr));
    return Error().Raise(KSOM_E_CANNOTSEEIFLINKOBJECT, 1);
  }
  return S_OK;
}

HRESULT CKSObject::EnumChildrenEx(REFGUID role, IEnumKSLINK** links) {
  if (!links) return Error().Raise(E_INVALIDARG);
  *links = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->EnumChildrenEx(role, links), Forward());
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumChildren(const_cast<GUID*>(RoleOrAny(role)), 1, 0, contextPath_.GetLevelCount(),
                                 PathIds(), &engineLinks);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  LONG filter = CKSFilteredEnumLink::kHistoryView | (role == GUID{} ? CKSFilteredEnumLink::kHideSystemKinds : 0);
  return WrapLinks(engineLinks.Get(), true, role, filter, links);
}

// ---- The single link of a role

HRESULT CKSObject::RemoveUniqueChild(REFGUID role) {
  if (role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->RemoveUniqueChild(role), Forward());
  GUID kind = role;
  GUID child{};
  hr = engineItem_->UniqueChild(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &child);
  if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && child == GUID{})) {
    Error().ClearErrorInfo();  // no such child: nothing to remove
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  hr = engineItem_->DeleteLink(child, nullptr, role, 1, 1, PathIds(), LinkKindFor(child));
  if (SUCCEEDED(hr)) KsForgetClassFactsOfLink(GetSection(), engineItem_.Get(), role);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

HRESULT CKSObject::RemoveUniqueParent(REFGUID role) {
  if (role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->RemoveUniqueParent(role), Forward());
  GUID kind = role;
  GUID parent{};
  hr = engineItem_->UniqueParent(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &parent);
  if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && parent == GUID{})) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IKSItem> parentItem;
  hr = OpenItemById(parent, parentItem);
  if (FAILED(hr)) return hr;
  GUID self{};
  hr = GetID(&self);
  if (FAILED(hr)) return hr;
  hr = parentItem->DeleteLink(self, nullptr, role, 1, 1, PathIds(), 7);
  if (SUCCEEDED(hr)) KsForgetClassFactsOfLink(GetSection(), parentItem.Get(), role);
  return FAILED(hr) ? Error().TakeOver(hr, parentItem.Get()) : hr;
}

HRESULT CKSObject::PutUniqueChildLinkValue(REFGUID role, LONG value) {
  if (role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->PutUniqueChildLinkValue(role, value), Forward());
  GUID kind = role;
  GUID child{};
  hr = engineItem_->UniqueChild(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &child);
  if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && child == GUID{})) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  hr = engineItem_->UpdateLinkWord(child, nullptr, role, static_cast<ULONG>(value), 1, PathIds());
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

// ---- A parent in another section

HRESULT CKSObject::CreateRemoteParent(IKSObject* parent, IKSObject* linkObject, BSTR roleText) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return E_UNEXPECTED;
  HRESULT hr = CheckLoaded();
  auto fail = [&](HRESULT) { return Error().Raise(KSOM_E_CANNOTCREATEREMOTEPARENT, 1); };
  if (FAILED(hr)) return fail(hr);
  GUID self{}, role{}, parentId{}, linkId{}, classId{};
  if (FAILED(hr = GetID(&self))) return fail(hr);
  hr = GetSection()->GuidFromString(roleText ? roleText : u"", &role);
  if (FAILED(hr)) return fail(Error().TakeOver(hr, GetSection()));
  if (FAILED(hr = parent->GetID(&parentId))) return fail(Error().TakeOver(hr, parent));
  if (linkObject && FAILED(hr = linkObject->GetID(&linkId))) return fail(Error().TakeOver(hr, linkObject));
  ComPtr<IKSExtendedObject> parentFace;
  if (FAILED(hr = Error().Ask(parent, IID_IKSExtendedObject, &parentFace))) return fail(hr);
  BStr classText;
  if (FAILED(hr = parentFace->GetClassIDText(&classText))) return fail(Error().TakeOver(hr, parentFace.Get()));
  if (FAILED(hr = GetSection()->IdFromString(classText, &classId))) return fail(Error().TakeOver(hr, GetSection()));
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return fail(hr);
  ComPtr<IKSItem> parentItem;
  hr = service->OpenItem(parentId, &parentItem);
  if (hr == KSCI_E_NOOBJECT) hr = service->CreateItem(parentId, classId, &parentItem);
  if (FAILED(hr)) return fail(Error().TakeOver(hr, service.Get()));
  LONG level = 1;
  if (FAILED(hr = GetContextLevel(nullptr, nullptr, GetSection(), self, 0, &level, nullptr, true))) return fail(hr);
  hr = parentItem->AddLink(linkObject ? &linkId : nullptr, self, role, 0, level, PathIds(), 7);
  if (SUCCEEDED(hr)) KsForgetClassFactsOfLink(GetSection(), parentItem.Get(), role);
  return FAILED(hr) ? fail(Error().TakeOver(hr, parentItem.Get())) : S_OK;
}

// ---- Former children

HRESULT CKSObject::GetFormerChild(KSLINK* record, IKSObject** child) {
  if (!record || !child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->GetFormerChild(record, child), Forward());
  GUID self{};
  hr = engineItem_->GetID(&self);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (record->parentId != self) return Error().Raise(KSOM_E_WASNOTMYCHILD);
  ComPtr<IKSSection> earlier;
  hr = GetSection()->OpenSectionAtMoment(record->deleted - kOneMillisecond, &earlier);
  if (SUCCEEDED(hr) && !earlier) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = earlier->OpenObject(record->childId, child);
  return FAILED(hr) ? Error().TakeOver(hr, earlier.Get()) : S_OK;
}

HRESULT CKSObject::CheckFormerChild(REFGUID role, IKSObject* child) {
  LONG isChild = 0;
  HRESULT hr = HasChild(child, role, &isChild);
  if (FAILED(hr)) return hr;
  if (isChild) return Error().Raise(KSOM_E_NOTDELETED);
  GUID childId{};
  if (FAILED(hr = child->GetID(&childId))) return Error().TakeOver(hr, child);
  ComPtr<IEnumKSLINK> links;
  if (FAILED(hr = EnumChildrenEx(role, &links))) return hr;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) return Error().Raise(KSOM_E_WASNOTMYCHILD);
    if (record.childId == childId && record.deleted != 0) return S_OK;
  }
}

// A deleted child keeps its values and its own children; what it lost is its link here. Restoring it links the
// object as it is now under role again, announced to the section's event host as any new child is. Putting a
// document or folder back in a folder asks what taking it out asks: the folder's edit right, or its right to add
// with the edit right on the child.
HRESULT CKSObject::RestoreChild(REFGUID role, IKSObject* formerChild) {
  if (!formerChild || role == GUID{}) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->RestoreChild(role, formerChild), Forward());
  GUID childId{};
  if (FAILED(hr = formerChild->GetID(&childId))) return Error().TakeOver(hr, formerChild);
  if (FAILED(hr = CheckMayRemoveChild(childId, role))) return hr;
  ComPtr<IKSObject> child;  // the object as it is now, whatever moment formerChild shows
  if (FAILED(hr = OpenById(childId, &child)) || FAILED(hr = CheckFormerChild(role, child.Get()))) return hr;
  return AddRelation(nullptr, child.Get(), role, kAnnouncedLink);
}

// ---- Locks

HRESULT CKSObject::Lock(LONG a, LONG b, LONG c) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  hr = engineItem_->Lock(a, b, c);
  if (FAILED(hr)) {
    return Error().TakeOver(hr, engineItem_.Get(), hr == E_KSCI_LOCKED ? KsLogging::Never : KsLogging::IfListed);
  }
  ForgetStateFlags();
  return hr;
}

HRESULT CKSObject::Unlock(LONG a, LONG b, LONG c) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (lockPending_) {
    lockPending_ = 0;
    return S_OK;
  }
  hr = engineItem_->Unlock(a, b, c);
  if (FAILED(hr)) {
    return Error().TakeOver(hr, engineItem_.Get(), hr == E_KSCI_LOCKED ? KsLogging::Never : KsLogging::IfListed);
  }
  ForgetStateFlags();
  return hr;
}

HRESULT CKSObject::IsLocked(LONG* locked, LONG a, LONG b) {
  if (!locked) return Error().Raise(E_INVALIDARG);
  *locked = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (lockPending_) {
    *locked = 1;
    return S_OK;
  }
  hr = engineItem_->IsLocked(locked, a, b);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}
