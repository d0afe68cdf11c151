// CKSObject: binding to the engine item (open by ID, create, hybrid part) and the hybrid version links.
#include "CKSObject.h"

#include "CKSSecurity.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr OLECHAR kNextHybridVersion[] = u"__NEXTHYBRIDVER";
constexpr OLECHAR kPreviousHybridVersion[] = u"__PREVHYBRIDVER";
// Set by the section while it opens objects in the mode that does not follow newer hybrid versions.
constexpr LONG kNoHybridFollowFlag = 0x20000;
constexpr LONG kInnermostOnlyFlag = 0x10;
constexpr LONG kVersionedState = 0x10;
constexpr ULONG kAllWords = 0xFFFF;
constexpr LONG kLinkMode = 7;

GUID* Ids(const CKSSimpleContext& path) { return const_cast<GUID*>(path.GetLevelIds()); }

}  // namespace

void CKSObject::Unbind() {
  engineItem_ = nullptr;
  versionItem_ = nullptr;
  mainItem_ = nullptr;
  mainObject_ = nullptr;
  isHybridPart_ = 0;
  createdHere_ = 0;
}

HRESULT CKSObject::CopyContextPath(const CKSSimpleContext* contextPath) {
  HRESULT hr = contextPath->CopyTo(contextPath_);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSObject::GetItemService(IKSInternalSection* section, IKSCompoundItemService** service) {
  *service = nullptr;
  HRESULT hr = section->get_CompoundItemService(service);
  if (SUCCEEDED(hr) && !*service) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, section) : S_OK;
}

HRESULT CKSObject::GetHybridVersionLink(CKSError& error, IKSItem* item, REFGUID rootLevelId, GUID* id, bool next) {
  if (!item || !id) return error.Raise(E_INVALIDARG);
  *id = GUID{};
  BStr name(next ? kNextHybridVersion : kPreviousHybridVersion);
  GUID level = rootLevelId;
  VariantValue value;
  HRESULT hr = item->GetAttribute(name, 1, &level, &value);
  if (FAILED(hr)) return error.TakeOver(hr, item);
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_FALSE;
  const VARIANT& v = value.Get();
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray || SafeArrayGetDim(v.parray) != 1) return error.Raise(E_UNEXPECTED);
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  if (upper - lower + 1 != static_cast<LONG>(sizeof(GUID))) return error.Raise(E_UNEXPECTED);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(v.parray, &data))) return error.Raise(E_UNEXPECTED);
  std::memcpy(id, data, sizeof(GUID));
  SafeArrayUnaccessData(v.parray);
  return S_OK;
}

HRESULT CKSObject::SetHybridVersionLink(CKSError& error, REFGUID id, IKSItem* item, REFGUID rootLevelId, bool next) {
  if (!item) return error.Raise(E_INVALIDARG);
  VariantValue value;
  if (id == GUID{}) {
    value.Ptr()->vt = VT_NULL;
  } else {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, sizeof(GUID));
    if (!bytes) return error.Raise(E_OUTOFMEMORY);
    void* data = nullptr;
    SafeArrayAccessData(bytes, &data);
    std::memcpy(data, &id, sizeof(GUID));
    SafeArrayUnaccessData(bytes);
    value.Ptr()->vt = VT_ARRAY | VT_UI1;
    value.Ptr()->parray = bytes;
  }
  BStr name(next ? kNextHybridVersion : kPreviousHybridVersion);
  GUID level = rootLevelId;
  HRESULT hr = item->SetAttribute(name, 1, 1, &level, value.Get());
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}

// Finds the item that holds the object's state in the context path: its version item, or, for a hybrid part,
// its main document; an object superseded by a newer hybrid version is followed to that version.
HRESULT CKSObject::ResolveInContext(IKSInternalSection* section, IKSCompoundItemService* service, IKSItem* opened,
                                    ComPtr<IKSItem>& current) {
  const LONG count = contextPath_.GetLevelCount();
  GUID* ids = Ids(contextPath_);
  const GUID rootLevel = count > 0 ? ids[0] : GUID{};
  std::vector<GUID> visited;
  current = opened;
  for (;;) {
    GUID found{};
    DATE created = 0, seen = 0;
    HRESULT hr = current->FindChildInContext(kKsVersionLink, 0, 1, count, ids, &found, &created, &seen);
    if (SUCCEEDED(hr)) {
      contextMoment_ = created;
      contextValue_ = seen;
      hr = service->OpenItem(found, &versionItem_);
      return FAILED(hr) ? Error().TakeOver(hr, service) : S_OK;
    }
    if (hr != KSCI_E_NOOBJECT) return Error().TakeOver(hr, current.Get());
    Error().ClearErrorInfo();
    hr = current->FindParentInContext(kKsRelatedItemLink, 0, 1, count, ids, &found, &created, &seen);
    if (SUCCEEDED(hr)) {
      hr = service->OpenItem(found, &mainItem_);
      if (FAILED(hr)) return Error().TakeOver(hr, service);
      ComPtr<IKSObject> main;
      hr = section->OpenObject(found, &main);
      if (SUCCEEDED(hr) && !main) hr = E_UNEXPECTED;
      if (FAILED(hr)) return Error().TakeOver(hr, section);
      hr = Error().Ask(main.Get(), IID_IInternalKSObject2, &mainObject_);
      if (FAILED(hr)) return hr;
      isHybridPart_ = 1;
      return S_OK;
    }
    if (hr != KSCI_E_NOOBJECT) return Error().TakeOver(hr, current.Get());
    Error().ClearErrorInfo();
    if (!(InternalFlags() & kNoHybridFollowFlag)) {
      GUID next{};
      hr = GetHybridVersionLink(Error(), current.Get(), rootLevel, &next, true);
      if (FAILED(hr)) return hr;
      if (hr == S_OK) {
        // A chain of versions that leads back to itself is stored damage: refuse it instead of walking forever.
        GUID currentId{};
        current->GetID(&currentId);
        visited.push_back(currentId);
        if (std::find(visited.begin(), visited.end(), next) != visited.end()) return Error().Raise(E_UNEXPECTED);
        ComPtr<IKSItem> newer;
        hr = service->OpenItem(next, &newer);
        if (FAILED(hr)) return Error().TakeOver(hr, service);
        current = std::move(newer);
        continue;
      }
    }
    LONG present = 0;
    hr = opened->Presence(kKsVersionLink, 0, count, ids, &present);
    if (FAILED(hr)) return Error().TakeOver(hr, opened);
    return Error().Raise(present ? KSOM_E_OBJECTWASDELETED : KSOM_E_NOTAPROFILEITEM);
  }
}

HRESULT CKSObject::FinishBinding(IKSInternalSection* section, ComPtr<IKSItem> item) {
  engineItem_ = std::move(item);
  HRESULT hr = InitializeObject(section, nullptr);
  if (FAILED(hr)) Unbind();
  return hr;
}

HRESULT CKSObject::ReadPresenceInContext() {
  USHORT state = 0;
  HRESULT hr = engineItem_->GetState(&state);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (!(state & kVersionedState)) return S_OK;
  LONG present = 1;
  IKSItem* item = EffectiveItem();
  hr = item->Presence(kKsVersionLink, 1, contextPath_.GetLevelCount(), Ids(contextPath_), &present);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  absentInContext_ = present == 0 ? 1 : 0;
  return S_OK;
}

HRESULT CKSObject::Open(const CKSSimpleContext* contextPath, IUnknown* callerObject, IKSInternalSection* section,
                        REFGUID objectId, REFGUID contextRootId) {
  if (!contextPath || !section) return Error().Raise(E_INVALIDARG);
  if (engineItem_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CopyContextPath(contextPath);
  if (FAILED(hr)) return hr;
  isContextRoot_ = objectId == contextRootId ? 1 : 0;
  contextRootId_ = contextRootId;
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> opened;
  hr = service->OpenItem(objectId, &opened);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  ComPtr<IKSItem> current;
  hr = Error().Guard([&] { return ResolveInContext(section, service.Get(), opened.Get(), current); });
  if (SUCCEEDED(hr)) {
    const bool roleBasedOnMain = isHybridPart_ && security_ && security_->IsRoleBased();
    hr = EvaluateAccessOnBind(section, callerObject, roleBasedOnMain ? mainItem_.Get() : current.Get());
  }
  if (SUCCEEDED(hr)) hr = FinishBinding(section, std::move(current));
  if (SUCCEEDED(hr)) {
    hr = ReadPresenceInContext();
    if (FAILED(hr)) Unbind();
  }
  if (FAILED(hr)) Unbind();
  return hr;
}

HRESULT CKSObject::Create(const CKSSimpleContext* contextPath, IUnknown* callerObject, LONG flags,
                          IKSInternalSection* section, REFGUID classId, REFGUID newId, REFGUID versionClassId,
                          REFGUID contextRootId) {
  if (!contextPath || !section) return Error().Raise(E_INVALIDARG);
  const bool innermostOnly = (flags & kInnermostOnlyFlag) != 0;
  if (innermostOnly && contextPath->GetLevelCount() < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  if (contextPath->GetLevelCount() < 1) return Error().Raise(E_INVALIDARG);
  if (engineItem_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CopyContextPath(contextPath);
  if (FAILED(hr)) return hr;
  isContextRoot_ = newId == contextRootId ? 1 : 0;
  contextRootId_ = contextRootId;
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = service->CreateItem(newId, classId, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  if (flags) {
    USHORT state = 0;
    hr = item->GetState(&state);
    if (SUCCEEDED(hr)) hr = item->SetState(static_cast<USHORT>(state | flags));
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  }
  hr = EvaluateAccessOnBind(section, callerObject, item.Get());
  if (FAILED(hr)) return hr;
  access_.GrantAll();  // the creator may do everything with what it made
  privilegeList_.Clear();
  privilegeList_.Ptr()->vt = VT_NULL;
  privilegeIndex_.reset();
  hr = section->get_MomentDate(&contextMoment_);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  GUID versionId{};
  hr = section->NewObjectId(&versionId);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSItem> version;
  hr = service->CreateItem(versionId, versionClassId, &version);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  const LONG count = contextPath_.GetLevelCount();
  hr = item->AddLink(nullptr, versionId, kKsVersionLink, kAllWords, innermostOnly ? count : 1, Ids(contextPath_),
                     kLinkMode);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  versionItem_ = std::move(version);
  const LONG creatingLevel = innermostOnly ? count - 1 : 0;
  GUID levelId = contextPath_.GetLevelIds()[creatingLevel];
  hr = KsLastContextId(Error(), false, item.Get(), contextPath_.GetLevelIds(),
                       contextPath_.GetLevelFlags(creatingLevel), &levelId);
  if (FAILED(hr)) {
    versionItem_ = nullptr;
    return hr;
  }
  createdHere_ = 1;
  ComPtr<IKSItem> created = item;
  hr = FinishBinding(section, std::move(item));
  if (FAILED(hr)) return hr;
  hr = FilterNewObject(section, created.Get(), levelId);
  if (FAILED(hr)) Unbind();
  return hr;
}

HRESULT CKSObject::BindHybridPart(const CKSSimpleContext* contextPath, IKSInternalSection* section,
                                  IUnknown* mainObject, IKSItem* mainItem, REFGUID partClassId) {
  if (!contextPath || !section || !mainObject || !mainItem) return Error().Raise(E_INVALIDARG);
  if (contextPath->GetLevelCount() < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  if (engineItem_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CopyContextPath(contextPath);
  if (FAILED(hr)) return hr;
  isContextRoot_ = 0;
  ComPtr<IInternalKSObject2> main;
  hr = Error().Ask(mainObject, IID_IInternalKSObject2, &main);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  access_.GrantAll();
  privilegeList_.Clear();
  privilegeList_.Ptr()->vt = VT_NULL;
  privilegeIndex_.reset();
  hr = section->get_MomentDate(&contextMoment_);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  GUID partId{};
  hr = section->NewObjectId(&partId);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSItem> part;
  hr = service->CreateItem(partId, partClassId, &part);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  USHORT state = 0;
  hr = mainItem->GetState(&state);
  if (SUCCEEDED(hr)) hr = part->SetState(state);
  if (FAILED(hr)) Error().TakeOver(hr, mainItem);  // recorded; the part is usable without the main's flags
  hr = mainItem->AddLink(nullptr, partId, kKsRelatedItemLink, kAllWords, contextPath_.GetLevelCount(),
                         Ids(contextPath_), kLinkMode);
  if (FAILED(hr)) return Error().TakeOver(hr, mainItem);
  mainItem_ = mainItem;
  mainObject_ = std::move(main);
  isHybridPart_ = 1;
  createdHere_ = 1;
  return FinishBinding(section, std::move(part));
}
