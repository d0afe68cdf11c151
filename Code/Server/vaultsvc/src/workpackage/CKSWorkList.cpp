#include "CKSWorkList.h"

#include "edm/KsModelCreation.h"
#include "KsModelIds.h"
#include "KsWorkContexts.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsVersionable.h>
#include <vaultsvc/KsedmRepository.h>

#include <new>

namespace edm {

namespace {

constexpr UINT kIdsWorkListPropertySet = 2850;  // "KSWorkListPropertySet"
constexpr UINT kIdsEmailAddress = 2852;         // "_PET0_LOCAL_EMAILADDRESS"
constexpr UINT kIdsUserInitials = 2854;         // "_PET0_LOCAL_USERINITIALS"

}  // namespace

CKSWorkList::CKSWorkList(IUnknown* module) : CKSContextWrapper(static_cast<LONG>(kIdsWorkListPropertySet), module, kKsWorkListClassId,
                                                     KSEDM_E_WORKLISTNOTINITIALIZED) {
  InitModelClass(IID_IKSWorkList4, static_cast<IKSWorkList4*>(this));
}

void* CKSWorkList::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkList || iid == IID_IKSWorkList2 ||
      iid == IID_IKSWorkList3 || iid == IID_IKSWorkList4 || iid == IID_IPersist) {
    return static_cast<IKSWorkList4*>(this);
  }
  if (iid == IID_IPersistKSContext) return static_cast<IPersistKSContext*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSWorkList::CreateInstanceDirect(IUnknown* module, IKSWorkList4** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkList(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkList::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSWorkList4> made;
  HRESULT hr = CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSWorkList::CreateAndInitialize(IUnknown* module, IKSContext* context, IKSWorkList4** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSWorkList> made;
  made.Attach(new (std::nothrow) CKSWorkList(module));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->InitializeContext(context);
  if (FAILED(hr)) return hr;
  *out = static_cast<IKSWorkList4*>(made.Detach());
  return S_OK;
}

// ---- Binding

// ---- Names

HRESULT CKSWorkList::get_Name(BSTR* name) {
  if (!context_) return NotBound();
  if (!name) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(context_->get_Name(name), context_.Get());
}

HRESULT CKSWorkList::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  return Error().TakeOverFailure(context_->get_ID(id), context_.Get());
}

HRESULT CKSWorkList::get_DisplayName(BSTR* name) {
  if (!context_) return NotBound();
  if (!name) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(context_->get_DisplayName(name), context_.Get());
}

// ---- The user's own properties

HRESULT CKSWorkList::get_EmailAddress(BSTR* address) {
  if (!address) return Error().Raise(E_INVALIDARG);
  *address = nullptr;
  if (!ObjectBound()) return NotBound();
  return GetPropertyString(kIdsEmailAddress, address);
}

HRESULT CKSWorkList::put_EmailAddress(BSTR address) {
  if (!ObjectBound()) return NotBound();
  return PutPropertyString(kIdsEmailAddress, address);
}

HRESULT CKSWorkList::get_UserInitials(BSTR* initials) {
  if (!initials) return Error().Raise(E_POINTER);
  *initials = nullptr;
  if (!ObjectBound()) return NotBound();
  return GetPropertyString(kIdsUserInitials, initials);
}

HRESULT CKSWorkList::put_UserInitials(BSTR initials) {
  if (!ObjectBound()) return NotBound();
  return PutPropertyString(kIdsUserInitials, initials);
}

HRESULT CKSWorkList::get_Repository(IDispatch** repository) {
  if (!repository) return Error().Raise(E_INVALIDARG);
  *repository = nullptr;
  if (!ObjectBound()) return NotBound();
  return KsRepositoryForSection(Error(), GetSection(), repository);
}

// ---- Access to another user's work list

HRESULT CKSWorkList::CheckAccess(LONG right) {
  BStr user, name;
  HRESULT hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (FAILED(hr = context_->get_Name(&name))) return Error().TakeOver(hr, context_.Get());
  const std::u16string_view a = user.Get() ? std::u16string_view(user.View()) : u"";
  const std::u16string_view b = name.Get() ? std::u16string_view(name.View()) : u"";
  if (CvICompare(a, b) == 0) return S_OK;
  ComPtr<IDispatch> made;
  if (FAILED(hr = KsRepositoryForSection(Error(), GetSection(), &made))) return hr;
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSDocumentRepository31, repository.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  LONG rights = 0;
  if (FAILED(hr = repository->get_OtherWLAccessRights(&rights))) return Error().TakeOver(hr, repository.Get());
  return (rights & right) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

// ---- Documents

HRESULT CKSWorkList::get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) {
  return Error().Guard([&] {
    if (!documents) return Error().Raise(E_INVALIDARG);
    *documents = nullptr;
    if (!context_) return NotBound();
    HRESULT hr = CheckAccess(kOtherWorkListRight);
    if (FAILED(hr)) return hr;
    ComPtr<IKSSection> section;
    bool opened = false;
    if (FAILED(hr = KsSectionForContext(Error(), GetSection(), context_.Get(), &section, &opened))) return hr;
    ComPtr<IKSObjectQuery> objects;
    if (FAILED(hr = section->QueryLastContextObjects(1, &objects))) return Error().TakeOver(hr, section.Get());
    if (!objects) return Error().Raise(E_UNEXPECTED);
    ComPtr<IDispatch> view;
    if (FAILED(hr = KsTableViewInSection(*this, section.Get(), objects.Get(), columns, &view))) return hr;
    // A section opened for the listing ends with it; the caller's own section keeps its pending work.
    if (opened && FAILED(hr = section->Commit())) return Error().TakeOver(hr, section.Get());
    *documents = view.Detach();
    return S_OK;
  });
}

template <typename Step>
HRESULT CKSWorkList::WithVersionable(IDispatch* document, Step step) {
  if (!document) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  HRESULT hr = CheckAccess(kOtherWorkListRight);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> holder;
  ComPtr<IKSVersionable> versionable;
  if (FAILED(hr = KsVersionableInContext(Error(), GetSection(), context_.Get(), document, false, &holder,
                                         &versionable))) {
    return hr;
  }
  const bool opened = holder.Get() != static_cast<IKSSection*>(GetSection());
  if (FAILED(hr = step(versionable.Get()))) {
    Error().TakeOver(hr, versionable.Get());
    if (opened) holder->Abort();
    return hr;
  }
  if (opened && FAILED(hr = holder->Commit())) return Error().TakeOver(hr, holder.Get());
  return S_OK;
}

HRESULT CKSWorkList::BeginDocumentRevision(IDispatch* document) {
  return Error().Guard([&] {
    return WithVersionable(document, [](IKSVersionable* part) {
      BStr revision;
      return part->CreateWorkingCopy(&revision);
    });
  });
}

HRESULT CKSWorkList::BeginDocumentRevisionEx(LONG option, IDispatch* document) {
  return Error().Guard([&] {
    return WithVersionable(document, [option](IKSVersionable* part) {
      BStr revision;
      return part->CreateWorkingCopyEx(nullptr, option ? VARIANT_TRUE : VARIANT_FALSE, &revision);
    });
  });
}

HRESULT CKSWorkList::RevokeDocumentRevision(IDispatch* document) {
  return Error().Guard([&] {
    return WithVersionable(document,
                           [](IKSVersionable* part) { return part->EndWorkingCopy(VARIANT_TRUE, VARIANT_FALSE); });
  });
}

}  // namespace edm
