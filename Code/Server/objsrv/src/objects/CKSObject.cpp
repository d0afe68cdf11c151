#include "CKSObject.h"

#include "CKSRunningKSObjects.h"
#include "KsCacheCollections.h"
#include "CKSSecurity.h"
#include "CRoleBasedClassInfo.h"
#include "KsEngineFailure.h"
#include "KsErrorTable.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"
#include "KsPropertyNameIds.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

// The schema class of the persistent object itself.
constexpr GUID kObjectMetaClass = {0x67CB6C80, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// Answered only inside the library: the CKSObject itself, for KsObjectOf.
constexpr GUID kObjectSelfIid = {0x5B0E7A31, 0x6C1D, 0x4F52, {0x9A, 0x60, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x19}};

// The section's automation face.
constexpr IID kSectionDispatchIid = {0x67CB6C11, 0xB4AD, 0x21D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

constexpr GUID kNoViewOwner{};
constexpr IID kRoleAssignmentIid = {0x77CB6B24, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr KsChildViewEntry kObjectViews[] = {{0, &kKsEnclosureAssignmentLink, &kNoViewOwner, &kRoleAssignmentIid, 0}};

constexpr LONG kStateReadOnly = 0x01;
constexpr LONG kStateFrozen = 0x02;
constexpr LONG kStateLocked = 0x04;
constexpr LONG kStateHistory = 0x08;
constexpr LONG kStateVersioned = 0x10;
constexpr LONG kStateAbsent = 0x20;
constexpr LONG kStateLastContextInnermost = 0x40;
constexpr LONG kStateInnermostIsUser = 0x80;

}  // namespace

CKSObject::CKSObject(CLibrary* library, LONG cacheCollections, CKSSecurity* security)
    : CKSMetaObject(IDS_PN_COMMONPROPERTYSET, library, kObjectMetaClass),
      cacheCollections_(cacheCollections && KsGetCacheCollections() ? 1 : 0),
      security_(security) {
  Error().SetInterfaceId(IID_DKSObject2);
  InitTypeInfo(IID_DKSObject2, static_cast<DKSObject2*>(this));
}

CKSObject::~CKSObject() {
  ReleaseHostedCollections();
  if (runningObjects_) runningObjects_->Remove(static_cast<IInternalKSObject2*>(this));
  if (lockPending_ && engineItem_) {
    HRESULT hr = engineItem_->Unlock(0, 0, 0);
    if (FAILED(hr)) {
      Error().TakeOver(hr, engineItem_.Get());
      ComPtr<IKSAsyncErrorSink> sink;
      if (ExtendedSection() && SUCCEEDED(ExtendedSection()->get_AsyncErrorSink(&sink)) && sink) {
        sink->OnAsyncError(hr, nullptr, nullptr, nullptr, 0);
      }
    }
  }
}

CKSObject* KsObjectOf(IUnknown* object) {
  if (!object) return nullptr;
  void* self = nullptr;
  if (FAILED(object->QueryInterface(kObjectSelfIid, &self)) || !self) return nullptr;
  auto* found = static_cast<CKSObject*>(self);
  found->Release();
  return found;
}

void* CKSObject::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IInternalKSObject2 || iid == IID_IKSExtendedObject ||
      iid == IID_IInternalKSObject || iid == IID_IKSObject || iid == IID_IKSExtendedObject2) {
    return static_cast<IInternalKSObject2*>(this);
  }
  if (iid == IID_IKSObject2) return static_cast<IKSObject2*>(this);
  if (iid == IID_DKSObject || iid == IID_DKSObject2) return static_cast<DKSObject2*>(this);
  if (iid == IID_IKSOnRelease) return static_cast<IKSOnRelease*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  if (iid == IID_IKSObjectSecurity || iid == IID_IKSExtendedObjectSecurity) {
    return static_cast<IKSExtendedObjectSecurity*>(this);
  }
  if (iid == IID_DKSObjectSecurity) return static_cast<DKSObjectSecurity*>(this);
  if (iid == IID_IKSRoleBasedEnclosure || iid == IID_IKSRoleBasedEnclosure2) {
    if (!IsEnclosureClass()) return nullptr;
    rbsUsed_ = 1;
    return static_cast<IKSRoleBasedEnclosure2*>(this);
  }
  if (iid == IID_IKSRoleBasedSecuredObject || iid == IID_IKSRoleBasedSecuredObject2 ||
      iid == IID_IKSRoleBasedSecuredObject3) {
    rbsUsed_ = 1;
    return static_cast<IKSRoleBasedSecuredObject3*>(this);
  }
  if (iid == IID_IKSRBSFilter) return static_cast<IKSRBSFilter*>(this);
  if (iid == IID_IKSRunningObjectsMember) return static_cast<IKSRunningObjectsMember*>(this);
  if (iid == kObjectSelfIid) return this;
  return CKSMetaObject::GetInterface(iid);
}

int CKSObject::MayDelete() {
  if (indexPending_ && GetSection()) {
    GUID id{};
    HRESULT hr = GetID(&id);
    if (SUCCEEDED(hr)) hr = GetSection()->AddChangedId(&id);
    if (FAILED(hr)) Error().TakeOver(hr, GetSection());  // recorded; the object goes all the same
  }
  return 1;
}

bool CKSObject::IsEnclosureClass() {
  if (!engineItem_ || !GetSection()) return false;
  ComPtr<CRoleBasedClassInfo> info;
  if (FAILED(KsGetRoleBasedClassInfo(Error(), GetSection(), engineItem_.Get(), &info)) || !info) {
    Error().ClearErrorInfo();
    return false;
  }
  return info->IsEnclosure();
}

HRESULT CKSObject::SetRunningObjects(void* runningObjects) {
  runningObjects_ = static_cast<CKSRunningKSObjects*>(runningObjects);
  return S_OK;
}

HRESULT CKSObject::CheckLoaded() {
  return engineItem_ ? S_OK : Error().Raise(KSOM_E_OBJECTNOTLOADED);
}

// ---- IPersistKSObject

HRESULT CKSObject::InitializeObject(IUnknown* section, IUnknown* /*object*/) {
  if (!section) return Error().Raise(E_INVALIDARG);
  // Bound once: an object of one section is never moved to another.
  if (GetSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = SetExtensionTable(1, kObjectViews);
  if (FAILED(hr)) return hr;
  // Attached, not owned: the object is its own persistent object and the section outlives its objects' use.
  hr = AttachPersist(section, static_cast<IInternalKSObject2*>(this));
  if (FAILED(hr)) return hr;
  return BindExtendedSection();
}

// ---- Identity and names

HRESULT CKSObject::GetID(GUID* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = GUID{};
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  hr = engineItem_->GetID(id);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get());
    Error().Raise(KSOM_E_CANNOTGETID, 1);
    return KSOM_E_CANNOTGETID;
  }
  return S_OK;
}

HRESULT CKSObject::GetIDText(BSTR* idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  *idText = nullptr;
  GUID id{};
  HRESULT hr = GetID(&id);
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  hr = GetSection()->IdToString(id, idText);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::GetItemId(GUID* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = GUID{};
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  IKSItem* item = (versionItem_ && !isHybridPart_) ? versionItem_.Get() : engineItem_.Get();
  hr = item->GetID(id);
  return FAILED(hr) ? Error().TakeOver(hr, item) : S_OK;
}

HRESULT CKSObject::GetItemIdText(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  GUID value{};
  HRESULT hr = GetItemId(&value);
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  hr = GetSection()->IdToString(value, id);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::GetClassID(GUID* classId, LONG a, LONG b) {
  if (!classId) return Error().Raise(E_INVALIDARG);
  *classId = GUID{};
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  hr = engineItem_->GetClassID(classId, a, b);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::GetClassIDText(BSTR* classIdText) {
  if (!classIdText) return Error().Raise(E_INVALIDARG);
  *classIdText = nullptr;
  GUID classId{};
  HRESULT hr = GetClassID(&classId, 0, 0);
  if (FAILED(hr)) return hr;
  OLECHAR buffer[40];
  StringFromGUID2(classId, buffer, 40);
  *classIdText = SysAllocString(buffer);
  return *classIdText ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSObject::ReadStringAttribute(const OLECHAR* name, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  BStr path(name);
  VariantValue read;
  HRESULT hr = GetAttributeEx(1, path, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_NULL || read.Type() == VT_EMPTY) {
    *value = SysAllocString(u"");
  } else if (read.Type() == VT_BSTR) {
    *value = SysAllocString(read.Get().bstrVal ? read.Get().bstrVal : u"");
  } else {
    return Error().Raise(E_UNEXPECTED);
  }
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSObject::WriteStringAttribute(LONG effectivity, const OLECHAR* name, const OLECHAR* value) {
  BStr path(name);
  VariantValue written(value ? value : u"");
  return SetAttribute(1, effectivity, path, written.Get());
}

HRESULT CKSObject::GetInternalName(BSTR* name) { return ReadStringAttribute(kKsInternalNamePath, name); }

HRESULT CKSObject::PutInternalName(BSTR name) {
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return WriteStringAttribute(4, kKsInternalNamePath, name);
}

HRESULT CKSObject::GetDisplayName(BSTR* name) { return ReadStringAttribute(kKsDisplayNamePath, name); }

HRESULT CKSObject::PutDisplayName(BSTR name) { return WriteStringAttribute(2, kKsDisplayNamePath, name); }

// ---- Engine item and binding state

HRESULT CKSObject::GetOwnItem(IKSItem** item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  *item = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  return engineItem_.CopyTo(item);
}

HRESULT CKSObject::GetOwnItemNoHybrid(IKSItem** item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  *item = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  return engineItem_.CopyTo(item);
}

HRESULT CKSObject::GetEffectiveItem(IKSItem** item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  *item = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  EffectiveItem()->AddRef();
  *item = EffectiveItem();
  return S_OK;
}

HRESULT CKSObject::IsHybridPart(VARIANT_BOOL* isHybridPart) {
  if (!isHybridPart) return Error().Raise(E_INVALIDARG);
  *isHybridPart = isHybridPart_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSObject::GetContextMoment(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  *moment = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  *moment = contextMoment_;
  return S_OK;
}

HRESULT CKSObject::GetContextValue(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  *moment = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  *moment = contextValue_;
  return S_OK;
}

HRESULT CKSObject::GetSectionInterface(REFIID /*iid*/, IKSSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  if (!GetSection()) return Error().Raise(E_FAIL);
  GetSection()->AddRef();
  *section = GetSection();
  return S_OK;
}

HRESULT CKSObject::GetSectionDispatch(IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  if (!GetSection()) return Error().Raise(E_FAIL);
  HRESULT hr = GetSection()->QueryInterface(kSectionDispatchIid, reinterpret_cast<void**>(section));
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::SetItemMode(LONG mode, LONG b, LONG c) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  (void)b;
  (void)c;
  if (mode > 0) ForgetStateFlags();
  hr = engineItem_->SetItemMode(mode);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

HRESULT CKSObject::SetItemMode(LONG mode) { return SetItemMode(mode, 0, 0); }

HRESULT CKSObject::GetItemMode(LONG* mode) {
  if (!mode) return Error().Raise(E_INVALIDARG);
  *mode = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  hr = engineItem_->GetItemMode(mode);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

HRESULT CKSObject::ClearItemMode() {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  hr = engineItem_->SetItemMode(0);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

HRESULT CKSObject::GetRevisionState(LONG* state) {
  if (!state) return Error().Raise(E_INVALIDARG);
  *state = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  hr = engineItem_->GetRevisionState(contextPath_.GetLevelCount(), const_cast<GUID*>(contextPath_.GetLevelIds()),
                                     state);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : hr;
}

HRESULT CKSObject::IsPreexisting(LONG* preexisting) {
  if (!preexisting) return Error().Raise(E_INVALIDARG);
  *preexisting = 0;
  if (!engineItem_) return Error().Raise(E_UNEXPECTED);
  *preexisting = createdHere_ ? 0 : 1;
  return S_OK;
}

HRESULT CKSObject::IsPreexisting(VARIANT_BOOL* preexisting) {
  if (!preexisting) return Error().Raise(E_INVALIDARG);
  *preexisting = VARIANT_FALSE;
  if (!engineItem_) return Error().Raise(E_UNEXPECTED);
  *preexisting = createdHere_ ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::InvalidateState(IKSObject* /*linkingObject*/, REFGUID /*role*/, LONG flag) {
  ForgetStateFlags();
  if (flag) absentInContext_ = 0;
  return S_OK;
}

HRESULT CKSObject::AlwaysTrue90(LONG, VARIANT_BOOL* result) {
  if (!result) return Error().Raise(E_INVALIDARG);
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::AlwaysTrue91(LONG, VARIANT_BOOL* result) { return AlwaysTrue90(0, result); }

HRESULT CKSObject::AlwaysTrue92(LONG, VARIANT_BOOL* result) { return AlwaysTrue90(0, result); }

HRESULT CKSObject::SetParentsQueryOnce() {
  parentsQueryOnce_ = 1;
  return S_OK;
}

HRESULT CKSObject::GetTransientFlagA(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = transientFlagA_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSObject::PutTransientFlagA(VARIANT_BOOL value) {
  transientFlagA_ = value == VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::GetTransientFlagB(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = transientFlagB_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSObject::PutTransientFlagB(VARIANT_BOOL value) {
  transientFlagB_ = value == VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::SetFilterActive() {
  filterActive_ = 1;
  return S_OK;
}

HRESULT CKSObject::CheckUpdatable(LONG /*reserved*/, LONG /*arg1*/, LONG /*arg2*/) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  hr = CheckWritable();
  if (FAILED(hr)) return hr;
  // The check is all this operation does: it never reports that an update was made.
  return E_NOTIMPL;
}

HRESULT CKSObject::CheckUpdatable(LONG option1, LONG option2) { return CheckUpdatable(0, option1, option2); }

HRESULT CKSObject::GetObjectAccessMask(LONG* mask) {
  if (!mask) return Error().Raise(E_INVALIDARG);
  *mask = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  *mask = access_.Mask();
  return S_OK;
}

// ---- State flags

HRESULT CKSObject::GetStateFlags(LONG* flags) {
  if (!flags) return Error().Raise(E_INVALIDARG);
  *flags = 0;
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (!stateKnown_) {
    LONG computed = 0;
    HRESULT hr = ComputeStateFlags(&computed);
    if (FAILED(hr)) return hr;
    cachedState_ = computed;
    stateKnown_ = true;
  }
  *flags = cachedState_;
  return S_OK;
}

HRESULT CKSObject::ComputeStateFlags(LONG* out) {
  LONG flags = 0;
  HRESULT hr = ComputeStateFlagsBesidesAccess(&flags);
  if (FAILED(hr)) return hr;
  if (!access_.Allows(kKsRightEdit)) flags |= kStateReadOnly;
  *out = flags;
  return S_OK;
}

HRESULT CKSObject::ComputeStateFlagsBesidesAccess(LONG* out) {
  USHORT state = 0;
  HRESULT hr = engineItem_->GetState(&state);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  LONG flags = state;
  if (frozen_) flags |= kStateFrozen;
  if (absentInContext_) flags |= kStateAbsent;
  LONG present = 1;
  hr = GetSection()->get_IsPresent(&present);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (!present) flags |= kStateHistory;
  LONG locked = 0;
  hr = engineItem_->IsLocked(&locked, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (locked) flags |= kStateLocked;
  if (flags & kStateVersioned) {
    GUID last{};
    hr = KsLastContextId(Error(), true, EffectiveItem(), nullptr, 0, &last);
    if (FAILED(hr)) return hr;
    const LONG count = contextPath_.GetLevelCount();
    const GUID* ids = contextPath_.GetLevelIds();
    const LONG i = count - 1;
    auto levelId = [&](LONG index) { return (index >= 0 && index < count) ? ids[index] : GUID{}; };
    const bool inPath = i >= 0 && i < count;
    if (inPath && last == levelId(i)) {
      flags |= kStateLastContextInnermost;
      if (contextPath_.GetLevelValue(i) == 1) flags |= kStateInnermostIsUser;
    } else if ((!inPath || contextPath_.GetLevelValue(i) == 1) && i - 1 >= 0 && last == levelId(i - 1)) {
      flags |= kStateLastContextInnermost;
    } else if (!revisionProcessed_) {
      bool found = false;
      for (LONG level = i - 1; level >= 0 && !found; --level) found = last == levelId(level);
      if (!found) flags |= kStateReadOnly;
    }
  }
  if (flags & (kStateFrozen | kStateLocked | kStateHistory)) flags |= kStateReadOnly;
  *out = flags;
  return S_OK;
}

// ---- Counters of the section kept for this object

HRESULT CKSObject::CounterOwner(GUID* owner) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  return GetID(owner);
}

HRESULT CKSObject::GetCounterValue(BSTR name, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  GUID owner{};
  HRESULT hr = CounterOwner(&owner);
  if (FAILED(hr)) return hr;
  ULONG current = 0;
  hr = GetSection()->get_SequenceNumber(owner, name, &current);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  *value = static_cast<LONG>(current);
  return S_OK;
}

HRESULT CKSObject::NextCounterValue(BSTR name, ULONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  GUID owner{};
  HRESULT hr = CounterOwner(&owner);
  if (FAILED(hr)) return hr;
  hr = GetSection()->get_NextSequenceNumber(owner, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::SetCounterValue(BSTR name, ULONG value) {
  GUID owner{};
  HRESULT hr = CounterOwner(&owner);
  if (FAILED(hr)) return hr;
  hr = GetSection()->ResetSequence(owner, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::ApplyObjectID(IDispatch* source) {
  if (!source) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  ComPtr<DKSObject> automation;
  hr = Error().Ask(source, IID_DKSObject, &automation);
  if (FAILED(hr)) return hr;
  BStr text;
  hr = automation->GetIDText(&text);
  if (FAILED(hr)) return Error().TakeOver(hr, automation.Get());
  GUID id{};
  hr = GetSection()->IdFromString(text ? text.Get() : u"", &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = engineItem_->SetFromObjectId(id);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

// ---- IKSEventSinkHost

HRESULT CKSObject::BeforeAdd(LONG /*tag*/, VARIANT* /*item*/, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSObject::AfterAdd(LONG tag, VARIANT* /*item*/, LONG /*position*/) {
  return tag < 0 ? S_OK : E_NOTIMPL;
}

HRESULT CKSObject::AfterRemove(LONG tag, VARIANT* /*item*/) { return tag < 0 ? S_OK : E_NOTIMPL; }
