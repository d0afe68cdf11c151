#include "CKSVaultUpgrade.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsServerSwitches.h"
#include "KsUpgradeEventLog.h"
#include "KsUpgradeGates.h"
#include "upgrade/KsVaultLinkClasses.h"

#include <CDavDbLoaderClient.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

// The data store's state bit that marks an upgrade in progress (the object layer keeps it per data store name).
constexpr LONG kUpgradingFlag = 1;

// How often a step whose commit lost to another transaction's is run: the server's own work on the data store
// (the start-up load opening it, a section's open registering the behaviours again) may commit to the same schema
// items while a step runs, once each time.
constexpr int kConflictAttempts = 3;

}  // namespace

CKSVaultUpgrade::CKSVaultUpgrade(CKSEDMBase& owner, IKSServer* server, IKSProgress* progress, LONG target)
    : owner_(owner), server_(server), progress_(progress), target_(target) {}

CKSVaultUpgrade::~CKSVaultUpgrade() { Unlock(); }

HRESULT CKSVaultUpgrade::Run(BSTR dataStoreName) {
  if (!server_) return owner_.Error().Raise(E_UNEXPECTED);
  HRESULT hr = server_->GetDataStore(dataStoreName, &store_);
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, server_.Get());
  if (FAILED(hr = ReadVersions())) return hr;
  if (vaultVersion_ == target_ && layerVersion_ == kKsObjectLayerVersion) {
    KsLoadDatabase(dataStoreName, 0);
    return S_OK;
  }
  if (FAILED(hr = CheckVersions())) return hr;
  if (FAILED(hr = store_->get_Name(&name_))) return owner_.Error().TakeOver(hr, store_.Get());
  if (FAILED(hr = CheckSingleVault())) return hr;
  bool current = false;
  if (FAILED(hr = Lock(&current))) return hr;
  if (!current) hr = Upgrade();
  Unlock();
  store_.Reset();
  if (SUCCEEDED(hr)) KsLoadDatabase(dataStoreName, 0);
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CKSVaultUpgrade::ReadVersions() {
  HRESULT hr = store_->GetDataVersion(kKsDocumentModelComponent, &vaultVersion_);
  if (SUCCEEDED(hr)) hr = store_->GetDataVersion(kKsObjectLayerComponent, &layerVersion_);
  if (FAILED(hr)) return owner_.Error().PropagateErrorNoLogFor(KSOM_E_CANNOTGETDATAVERSION, hr, store_.Get());
  return S_OK;
}

HRESULT CKSVaultUpgrade::CheckVersions() {
  CKSError& error = owner_.Error();
  if (vaultVersion_ > target_) {
    return error.Raise(KSEDM_E_INCORRECTDATAVERSION, 0, static_cast<int>(vaultVersion_), static_cast<int>(target_));
  }
  if (layerVersion_ > kKsObjectLayerVersion) {
    return error.Raise(KSEDM_E_INCORRECTDATAVERSION, 0, static_cast<int>(layerVersion_),
                       static_cast<int>(kKsObjectLayerVersion));
  }
  if (vaultVersion_ < kKsOldestUpgradableVersion) return error.Raise(KSEDM_E_UPGRADEFIRST);
  if (vaultVersion_ == kKsRefusedVaultVersion) {
    return error.Raise(KSEDM_E_INCORRECTDATAVERSION, 0, static_cast<int>(vaultVersion_), static_cast<int>(target_));
  }
  return S_OK;
}

HRESULT CKSVaultUpgrade::CheckSingleVault() {
  ComPtr<IKSDataStore2> store;
  HRESULT hr = owner_.Error().Ask(store_.Get(), IID_IKSDataStore2, &store);
  LONG count = 0;
  if (SUCCEEDED(hr) && FAILED(hr = store->GetSectionCount(&count))) return owner_.Error().TakeOver(hr, store.Get());
  if (FAILED(hr)) return hr;
  return count > 1 ? owner_.Error().Raise(KSEDM_E_ONLYONEVAULTALLOWED, 0, name_.Get()) : S_OK;
}

// The mutex keeps other processes and threads out; the state bit keeps out a second upgrade that reaches this
// thread while it waits in a call to a client (the mutex is recursive for its owner).
HRESULT CKSVaultUpgrade::Lock(bool* current) {
  const bool vaultSchema = vaultVersion_ != target_;
  HRESULT hr = KsAcquireUpgradeMutex(owner_.Error(), store_.Get(),
                                     vaultSchema ? kKsDocumentModelComponent : kKsObjectLayerComponent,
                                     vaultSchema ? target_ : kKsObjectLayerVersion, vaultSchema, name_.Get(),
                                     KSEDM_E_UPGRADEINPROGRESS, &mutex_);
  if (FAILED(hr)) return hr;
  *current = hr == S_FALSE;
  if (*current) return S_OK;
  ComPtr<IKSDataStore4> flags;
  if (FAILED(hr = owner_.Error().Ask(store_.Get(), IID_IKSDataStore4, &flags))) return hr;
  LONG bits = 0;
  if (FAILED(hr = flags->GetStateFlags(&bits))) return owner_.Error().TakeOver(hr, flags.Get());
  if (bits & kUpgradingFlag) return owner_.Error().Raise(KSEDM_E_UPGRADEINPROGRESS, 0, name_.Get());
  if (FAILED(hr = flags->SetStateFlags(kUpgradingFlag))) return owner_.Error().TakeOver(hr, flags.Get());
  flagged_ = true;
  return S_OK;
}

void CKSVaultUpgrade::Unlock() {
  if (flagged_) {
    ComPtr<IKSDataStore4> flags;
    if (store_ && SUCCEEDED(store_->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&flags)))) {
      flags->ClearStateFlags(kUpgradingFlag);
    }
    flagged_ = false;
  }
  KsReleaseUpgradeMutex(&mutex_);
}

HRESULT CKSVaultUpgrade::AskToProceed() {
  if (!progress_) return S_OK;
  std::vector<BStr> names;
  HRESULT hr = SectionNames(&names);
  if (FAILED(hr)) return hr;
  reporting_ = !names.empty() && SUCCEEDED(progress_->SetTotal(static_cast<LONG>(names.size()) + 1));
  if (!reporting_) return S_OK;
  hr = progress_->SetPosition(0);
  return hr == HRESULT_FROM_WIN32(ERROR_CANCELLED) ? owner_.Error().Raise(hr) : S_OK;
}

// Once the vault has begun to change, the upgrade runs to its end whatever later reports answer: stopping between
// its steps would leave the vault half upgraded.
HRESULT CKSVaultUpgrade::Upgrade() {
  HRESULT hr = AskToProceed();
  if (FAILED(hr)) return hr;
  if (layerVersion_ != kKsObjectLayerVersion) {
    ComPtr<IKSDataStore3> layer;
    if (FAILED(hr = owner_.Error().Ask(store_.Get(), IID_IKSDataStore3, &layer))) return hr;
    if (FAILED(hr = KsAsServer([&] { return layer->Upgrade(); }))) return owner_.Error().TakeOver(hr, layer.Get());
  }
  if (FAILED(hr = RunAgainAfterConflict([&] { return RequireAdministration(); }))) return hr;
  KsReportUpgradeStarted(name_.Get());
  if (FAILED(hr = RunGlobalSteps())) return hr;
  hr = KsAsServer([&] { return store_->PutDataVersion(kKsDocumentModelComponent, target_); });
  if (FAILED(hr)) owner_.Error().TakeOver(hr, store_.Get());
  BStr description;
  if (FAILED(hr)) owner_.Error().GetDescription(&description);
  KsReportUpgradeEnded(name_.Get(), FAILED(hr), description.Get());
  return hr;
}

// Every vault of the data store: the caller may change its root object's security descriptor.
HRESULT CKSVaultUpgrade::RequireAdministration() {
  return ForEachSection([&](IKSSection* section) {
    ComPtr<IKSObject> root;
    HRESULT hr = section->get_RootObject(&root);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, section);
    ComPtr<IKSObjectSecurity> security;
    if (FAILED(hr = owner_.Error().Ask(root.Get(), IID_IKSObjectSecurity, &security))) return hr;
    LONG mask = 0;
    if (FAILED(hr = security->GetObjectAccessMask(&mask))) return owner_.Error().TakeOver(hr, security.Get());
    return (static_cast<DWORD>(mask) & kKsRightWriteDac) ? S_OK : owner_.Error().Raise(E_ACCESSDENIED);
  });
}

HRESULT CKSVaultUpgrade::RunGlobalSteps() {
  HRESULT hr = S_OK;
  for (size_t step = 0; SUCCEEDED(hr) && step < kKsGlobalUpgradeStepCount; ++step) {
    if (!kKsGlobalUpgradeGates[step].Holds(vaultVersion_)) continue;
    hr = RunAgainAfterConflict([&] { return RunGlobalStep(step); });
  }
  return hr;
}

// A transaction that lost to another's commit applied nothing, and every step adds only what is still missing:
// run again, it starts after the other's commit and sees what it wrote.
HRESULT CKSVaultUpgrade::RunAgainAfterConflict(const std::function<HRESULT()>& work) {
  HRESULT hr = work();
  for (int attempt = 1; hr == KSCI_E_NEWER_VALUE_EXIST && attempt < kConflictAttempts; ++attempt) {
    owner_.Error().ClearErrorInfo();
    hr = work();
  }
  return hr;
}

HRESULT CKSVaultUpgrade::RunGlobalStep(size_t step) {
  switch (step) {
    case kKsCoreLinkClasses:
    case kKsCoreLinkClassesAgain: return KsConfigureCoreLinkClasses(owner_.Error(), store_.Get());
    case kKsClassSecurity: return UpgradeClassSecurity();
    case kKsWorkflowData: return UpgradeWorkflowData();
    case kKsWorkIsolation: return EnableWorkIsolation();
    case kKsSequenceCounter: return CopyVaultSequenceCounter();
    case kKsResetBehaviors: {
      const HRESULT hr = KsAsServer([&] { return store_->ResetBehaviorRegistration(GUID_NULL); });
      return FAILED(hr) ? owner_.Error().TakeOver(hr, store_.Get()) : S_OK;
    }
    case kKsUpgradePrivileges: return AddSectionUpgradePrivileges();
    case kKsSectionSteps: return RunSectionSteps();
    case kKsExtendedLinkClasses: return KsConfigureExtendedLinkClasses(owner_.Error(), store_.Get());
    case kKsPropertyDefTypes: return RewritePropertyDefTypes();
    default: return owner_.Error().Raise(E_UNEXPECTED);
  }
}

}  // namespace edm
