#include "KsConfigurationListGuard.h"

#include "privileges/KsConfigurationChange.h"

#include <Com/ComPtr.h>

#include <new>

namespace edm {

namespace {

// Answered only by a guard: how a list's connections show that it is guarded.
constexpr IID kGuardIid = {0x5B2E91C4, 0x7F0A, 0x4D38, {0xA6, 0x1E, 0x93, 0xC4, 0x0D, 0x7B, 0x25, 0xE1}};

}  // namespace

KsConfigurationListGuard::KsConfigurationListGuard(IKSInternalSection* section) : CKSEDMBase(0, nullptr) {
  InitTypeInfo(IID_IKSTableViewCollectionEvents, static_cast<IKSTableViewCollectionEvents*>(this));
  Error().SetInterfaceId(IID_IKSTableViewCollectionEvents);
  BindSection(ComPtr<IKSInternalSection>(section), true);
}

void* KsConfigurationListGuard::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewCollectionEvents || iid == kGuardIid) {
    return static_cast<IKSTableViewCollectionEvents*>(this);
  }
  if (iid == IID_IKSCollectionMoveCheck) return static_cast<IKSCollectionMoveCheck*>(this);
  if (iid == IID_IKSCollectionItemDataCheck) return static_cast<IKSCollectionItemDataCheck*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT KsConfigurationListGuard::Guard(CKSEDMBase& owner, IUnknown* list) {
  if (!owner.GetSection()) return owner.Error().Raise(E_UNEXPECTED);
  if (!list) return owner.Error().Raise(E_INVALIDARG);
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = owner.Error().Ask(list, IID_IConnectionPointContainer, container.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, container.Get());
  bool guarded = false;
  if (FAILED(hr = IsGuarded(owner, point.Get(), &guarded)) || guarded) return hr;
  ComPtr<KsConfigurationListGuard> guard;
  guard.Attach(new (std::nothrow) KsConfigurationListGuard(owner.GetSection()));
  if (!guard) return owner.Error().Raise(E_OUTOFMEMORY);
  DWORD cookie = 0;
  hr = point->Advise(static_cast<IKSTableViewCollectionEvents*>(guard.Get()), &cookie);
  return FAILED(hr) ? owner.Error().TakeOver(hr, point.Get()) : S_OK;
}

HRESULT KsConfigurationListGuard::IsGuarded(CKSEDMBase& owner, IConnectionPoint* point, bool* guarded) {
  *guarded = false;
  ComPtr<IEnumConnections> connections;
  HRESULT hr = point->EnumConnections(&connections);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, point);
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (!*guarded && connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    ComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);
    ComPtr<IUnknown> found;
    *guarded = SUCCEEDED(sink->QueryInterface(kGuardIid, reinterpret_cast<void**>(&found)));
  }
  return S_OK;
}

HRESULT KsConfigurationListGuard::Check(VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  const HRESULT hr = KsCheckConfigurationChange(*this);
  *allowed = FAILED(hr) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

HRESULT KsConfigurationListGuard::BeforeAdd(VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

HRESULT KsConfigurationListGuard::BeforeRemove(VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

HRESULT KsConfigurationListGuard::BeforeMove(VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

HRESULT KsConfigurationListGuard::BeforeSetItemData(VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

}  // namespace edm
