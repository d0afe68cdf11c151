#include "environment/CKSEDMEnvironment.h"

#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <vaultsvc/KsedmRepository.h>

#include <new>

namespace edm {

namespace {

// The string id of the environment's property-set name ("KSEnvironmentPropertySet").
constexpr LONG kIdsEnvironmentPropertySet = 1321;
// The section's counter that counts the changes of the vault's configuration.
constexpr OLECHAR kEnvironmentVersionName[] = u"EnvironmentVersion";

bool IsEnvironmentIid(REFIID iid) {
  static const IID* const kChain[] = {
      &IID_IKSEDMEnvironment,   &IID_IKSEDMEnvironment2,  &IID_IKSEDMEnvironment3,  &IID_IKSEDMEnvironment4,
      &IID_IKSEDMEnvironment5,  &IID_IKSEDMEnvironment6,  &IID_IKSEDMEnvironment7,  &IID_IKSEDMEnvironment8,
      &IID_IKSEDMEnvironment9,  &IID_IKSEDMEnvironment10, &IID_IKSEDMEnvironment11, &IID_IKSEDMEnvironment12,
      &IID_IKSEDMEnvironment13, &IID_IKSEDMEnvironment14, &IID_IKSEDMEnvironment15, &IID_IKSEDMEnvironment16};
  for (const IID* known : kChain) {
    if (iid == *known) return true;
  }
  return false;
}

}  // namespace

CKSEDMEnvironment::CKSEDMEnvironment(IUnknown* module) : CKSEDMBase(kIdsEnvironmentPropertySet, module) {
  InitModelClass(IID_IKSEDMEnvironment16, static_cast<IKSEDMEnvironment16*>(this));
}

CKSEDMEnvironment::~CKSEDMEnvironment() { metaStore_.Reset(); }

HRESULT CKSEDMEnvironment::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* environment = new (std::nothrow) CKSEDMEnvironment(nullptr);
  if (!environment) return E_OUTOFMEMORY;
  const HRESULT hr = environment->QueryInterface(iid, out);
  environment->Release();  // the creation reference: the caller's, if any, is the one QueryInterface added
  return hr;
}

HRESULT CKSEDMEnvironment::CreateInstanceDirect(IUnknown* module, IKSEDMEnvironment16** out) {
  if (!out) return E_POINTER;
  auto* environment = new (std::nothrow) CKSEDMEnvironment(module);
  *out = environment;
  return environment ? S_OK : E_OUTOFMEMORY;
}

// The event-sink host of the environment's collections is never answered here: the environment hands it to the
// sinks it makes itself.
void* CKSEDMEnvironment::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || IsEnvironmentIid(iid)) {
    return static_cast<IKSEDMEnvironment16*>(this);
  }
  if (iid == IID_IPersistKSMetaStore) return static_cast<IPersistKSMetaStore*>(this);
  if (iid == IID_IKSRoleBasedSecurityDefinition) return static_cast<IKSRoleBasedSecurityDefinition*>(this);
  if (iid == IID_IPersist) return static_cast<IPersist*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSEDMEnvironment::NeedMetaStore() {
  return metaStore_ ? S_OK : Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
}

// ---- Binding and persistence

HRESULT CKSEDMEnvironment::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_KSEDMEnvironment, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSEDMEnvironment::GetClassID(CLSID* classId) {
  if (!classId) return Error().Raise(E_POINTER);
  *classId = CLSID_KSEDMEnvironment;
  return S_OK;
}

HRESULT CKSEDMEnvironment::InitializeMetaStore(IDispatch* metaStore) {
  if (!metaStore) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  HRESULT hr = ::KsGetPersistentObjectOf(Error(), metaStore, &object);
  if (FAILED(hr)) return hr;
  hr = InitPersist(nullptr, object.Get());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore5> kept;
  hr = Error().Ask(metaStore, IID_IKSMetaStore5, kept.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  metaStore_ = std::move(kept);
  return S_OK;
}

HRESULT CKSEDMEnvironment::GetMetaStore(IKSMetaStore** metaStore) {
  if (!metaStore) return Error().Raise(E_INVALIDARG);
  *metaStore = nullptr;
  if (!metaStore_) return Error().Raise(E_FAIL);
  return Error().Ask(metaStore_.Get(), IID_IKSMetaStore, metaStore);
}

// ---- Forwards to the meta store

HRESULT CKSEDMEnvironment::GetComRefsByTypeID(BSTR typeId, IDispatch** comRefs) {
  if (comRefs) *comRefs = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(metaStore_->GetUIExtensionsOfType(typeId, comRefs), metaStore_.Get());
}

HRESULT CKSEDMEnvironment::GetLookupList(BSTR name, IDispatch** list) {
  if (list) *list = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(metaStore_->GetLookupList(name, list), metaStore_.Get());
}

// ---- The environment version

HRESULT CKSEDMEnvironment::AccessEnvironmentVersion(VersionAccess mode, ULONG* value) {
  if (value) *value = 0;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!GetSection() || !PersistentObject()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  BStr name(kEnvironmentVersionName);
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  ULONG counter = 0;
  hr = mode == kNextVersion ? GetSection()->get_NextSequenceNumber(ObjectId(), name.Get(), &counter)
                            : GetSection()->get_SequenceNumber(ObjectId(), name.Get(), &counter);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (value) *value = counter;
  return S_OK;
}

HRESULT CKSEDMEnvironment::get_EnvironmentVersion(LONG* version) {
  if (!version) return Error().Raise(E_POINTER);
  ULONG value = 0;
  const HRESULT hr = AccessEnvironmentVersion(kReadVersion, &value);
  *version = static_cast<LONG>(value);
  return hr;
}

HRESULT CKSEDMEnvironment::IncrementEnvironmentVersion() { return AccessEnvironmentVersion(kNextVersion, nullptr); }

// ---- Slots kept without an operation

HRESULT CKSEDMEnvironment::Reserved(IDispatch** result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSEDMEnvironment::Reserved99(IDispatch** result) { return Reserved(result); }
HRESULT CKSEDMEnvironment::Reserved100(VARIANT, IDispatch** result) { return Reserved(result); }
HRESULT CKSEDMEnvironment::Reserved101(VARIANT, IDispatch** result) { return Reserved(result); }
HRESULT CKSEDMEnvironment::Reserved102(IDispatch** result) { return Reserved(result); }
HRESULT CKSEDMEnvironment::Reserved103(VARIANT, IDispatch** result) { return Reserved(result); }
HRESULT CKSEDMEnvironment::Reserved104(VARIANT, IDispatch** result) { return Reserved(result); }

}  // namespace edm
