#include "CKSBaseline.h"

#include "edm/KsModelCreation.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsedmRepository.h>

#include <new>

namespace edm {

namespace {

constexpr UINT kIdsBaselineName = 1200;           // "Baseline": the base of internal names
constexpr UINT kIdsBaselineDisplayName = 1201;    // "Baseline": the display name of an unnamed baseline
constexpr UINT kIdsBaselinePropertySet = 1202;    // "KSBaselinePropertySet"
constexpr UINT kIdsBaselineMoment = 1203;         // "_PET2_LOCAL_CONTEXT"
constexpr UINT kIdsBaselineComments = 1204;       // "_PET2_LOCAL_COMMENTS"

}  // namespace

CKSBaseline::CKSBaseline(IUnknown* module) : CKSEDMBase(kIdsBaselinePropertySet, module) {
  InitModelClass(IID_IKSBaseline, static_cast<IKSBaseline*>(this));
}

void* CKSBaseline::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSBaseline) return static_cast<IKSBaseline*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSBaseline::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CKSBaseline> made;
  made.Attach(new (std::nothrow) CKSBaseline(nullptr));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, out);
}

HRESULT CKSBaseline::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* parent,
                               DATE moment, const OLECHAR* name, IKSBaseline** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  if (!newObject || !parent) return creator.Raise(E_INVALIDARG);
  ComPtr<CKSBaseline> made;
  made.Attach(new (std::nothrow) CKSBaseline(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitNewBaseline(parent, moment, name);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSBaseline::InitNewBaseline(IKSObject* parent, DATE moment, const OLECHAR* name) {
  BStr internalBase(KsLoadStringCached(kIdsBaselineName));
  BStr proposed(name && *name ? name : KsLoadStringCached(kIdsBaselineDisplayName));
  if (!internalBase.Get() || !proposed.Get()) return Error().Raise(E_OUTOFMEMORY);
  BStr internalName, displayName;
  HRESULT hr = parent->MakeUniqueName(kKsBaselinesLink, internalBase.Get(), &internalName);
  if (SUCCEEDED(hr)) hr = parent->MakeUniqueDisplayName(kKsBaselinesLink, proposed.Get(), nullptr, &displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, parent);
  hr = PersistentObject()->PutInternalName(internalName.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (FAILED(hr = put_DisplayName(displayName.Get()))) return hr;
  return PutPropertyDate(kIdsBaselineMoment, moment);
}

HRESULT CKSBaseline::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsBaselineClassId, buffer, 40)) return Error().Raise(E_OUTOFMEMORY);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSBaseline::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSBaseline::get_MomentDate(DATE* moment) {
  if (!moment) return Error().Raise(E_INVALIDARG);
  *moment = 0;
  if (!Bound()) return NotBound();
  return GetPropertyDate(kIdsBaselineMoment, moment);
}

HRESULT CKSBaseline::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSBaseline::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSBaseline::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  return Rename(1, &kKsBaselinesLink, name, KSEDM_E_BASELINEALREADYEXISTS, FALSE);
}

HRESULT CKSBaseline::get_Comments(BSTR* comments) {
  if (!comments) return Error().Raise(E_INVALIDARG);
  *comments = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsBaselineComments, comments);
}

HRESULT CKSBaseline::put_Comments(BSTR comments) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsBaselineComments, comments);
}

HRESULT CKSBaseline::get_Repository(IDispatch** repository) {
  if (!repository) return Error().Raise(E_INVALIDARG);
  *repository = nullptr;
  if (!Bound()) return NotBound();
  return KsRepositoryForSection(Error(), GetSection(), repository);
}

}  // namespace edm
