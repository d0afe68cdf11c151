// The small services a section gives the persistent objects it hands out: the moment it shows, its context path
// as IDs, the privileged switch of its security part, the list of changed objects, the object-context switch,
// and the attribute and relation events (fired to the sinks advised on the section; none can be advised yet, so
// a write or a new relation is never refused by an event).
#include "CKSSection.h"
#include "CKSSecurity.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"

#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <cstring>

HRESULT CKSSection::Moments(ComPtr<IKSMomentService>& moments) {
  ComPtr<IKSCompoundItemService> items;
  HRESULT hr = get_CompoundItemService(&items);
  if (FAILED(hr)) return hr;
  return Error().Ask(items.Get(), IID_IKSMomentService, &moments);
}

HRESULT CKSSection::get_MomentDate(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSMomentService> moments;
  HRESULT hr = Moments(moments);
  if (FAILED(hr)) return hr;
  hr = moments->GetMoments(moment, nullptr);
  return FAILED(hr) ? Error().TakeOver(hr, moments.Get()) : S_OK;
}

HRESULT CKSSection::get_Moment(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSMomentService> moments;
  HRESULT hr = Moments(moments);
  if (FAILED(hr)) return hr;
  hr = moments->GetMoments(nullptr, moment);
  return FAILED(hr) ? Error().TakeOver(hr, moments.Get()) : S_OK;
}

HRESULT CKSSection::get_IsPresent(LONG* present) {
  if (!present) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSMomentService> moments;
  HRESULT hr = Moments(moments);
  if (FAILED(hr)) return hr;
  hr = moments->IsPresent(present);
  return FAILED(hr) ? Error().TakeOver(hr, moments.Get()) : S_OK;
}

HRESULT CKSSection::GetContextIds(LONG* count, GUID** ids) {
  if (!count || !ids) return Error().Raise(E_POINTER);
  *count = 0;
  *ids = nullptr;
  const LONG levels = contextPath_.GetLevelCount();
  if (levels == 0) return S_OK;
  auto* copy = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * static_cast<size_t>(levels)));
  if (!copy) return Error().Raise(E_OUTOFMEMORY);
  std::memcpy(copy, contextPath_.GetLevelIds(), sizeof(GUID) * static_cast<size_t>(levels));
  *count = levels;
  *ids = copy;
  return S_OK;
}

HRESULT CKSSection::get_IsPrivilegedMode(VARIANT_BOOL* privileged) {
  if (!privileged) return Error().Raise(E_INVALIDARG);
  *privileged = security_ && security_->IsPrivileged() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::GetVaultRights(LONG* rights) {
  if (!rights) return Error().Raise(E_INVALIDARG);
  *rights = security_ && security_->AdministersVault() ? kKsVaultAdministrator : 0;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = get_MetaStore(&metaStore);
  if (FAILED(hr) || !metaStore) {
    Error().ClearErrorInfo();  // a vault without meta store has no configuration to change yet
    return S_OK;
  }
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> object;
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IPersistKSObject, &persist))) return hr;
  if (FAILED(hr = persist->GetPersistentObject(&object))) return Error().TakeOver(hr, persist.Get());
  if (FAILED(hr = Error().Ask(object.Get(), IID_IKSObjectSecurity, &security))) return hr;
  // A configuration nobody gave security data is its administrators' alone: without a descriptor every account
  // that may connect would hold the edit right there.
  VariantValue descriptor;
  if (FAILED(hr = security->GetObjectDescriptor(descriptor.Ptr()))) return Error().TakeOver(hr, security.Get());
  if (descriptor.Type() == VT_NULL || descriptor.Type() == VT_EMPTY) return S_OK;
  LONG mask = 0;
  if (FAILED(hr = security->GetObjectAccessMask(&mask))) return Error().TakeOver(hr, security.Get());
  if (mask & kKsRightEdit) *rights |= kKsConfigurationEditor;
  return S_OK;
}

// A section that joined another's transaction changes objects in that transaction, which only the coordinator
// commits and announces: the ID goes to the coordinator's list, not to this section's, which ends unsent.
HRESULT CKSSection::AddChangedId(GUID* id) {
  if (!id) return Error().Raise(E_POINTER);
  if (coordinator_) {
    ComPtr<IKSInternalSection> coordinator;
    HRESULT hr = Error().Ask(coordinator_.Get(), IID_IKSInternalSection, &coordinator);
    if (SUCCEEDED(hr)) hr = coordinator->AddChangedId(id);
    return FAILED(hr) && coordinator ? Error().TakeOver(hr, coordinator.Get()) : hr;
  }
  try {
    changedIds_.push_back(*id);
  } catch (const std::bad_alloc&) {
    return Error().Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

HRESULT CKSSection::get_UseObjectContext(LONG* use) {
  if (!use) return Error().Raise(E_INVALIDARG);
  *use = useObjectContext_ ? 1 : 0;
  return S_OK;
}

HRESULT CKSSection::put_UseObjectContext(LONG use) {
  useObjectContext_ = use != 0;
  return S_OK;
}

