// CKSVaultUpgrade: brings the schema of a vault's data store up to the version this server works with. The
// repository hands it the object-layer server and the caller's progress sink; it works on a data store of its own
// and never on the repository's open section.
//
// The stored version pair (vault schema, object layer) is the whole persistent state of an upgrade. The vault schema
// version is written only when every step succeeded, so an upgrade that failed, or whose process died, leaves the
// old version behind and runs the same gated steps again; each step adds only what is still missing. Two upgrades
// of one data store are kept apart by the named upgrade mutex (other processes and other threads) and by the data
// store's state bit 1 (other calls on the same thread while this one waits in a call to a client).
//
// Only an account that may change the security of every vault of the data store (its root object's security
// descriptor) upgrades it. The object layer's own data layout is brought up to date first when it is old: no
// section can be opened before, and every client of the object layer can ask for that upgrade anyway.
//
// One object serves one upgrade, in the repository's apartment.
#pragma once

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Base/Types.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

struct IKSExtendedObject;
struct IKSTableViewCollectionBase;

#include <functional>

struct IKSProgress;

namespace edm {

class CKSEDMBase;

class CKSVaultUpgrade {
 public:
  // owner: the repository; failures are raised on its error object and steps work in its name. progress may be
  // null. target: the vault schema version to reach.
  CKSVaultUpgrade(CKSEDMBase& owner, IKSServer* server, IKSProgress* progress, LONG target);
  ~CKSVaultUpgrade();
  CKSVaultUpgrade(const CKSVaultUpgrade&) = delete;
  CKSVaultUpgrade& operator=(const CKSVaultUpgrade&) = delete;

  // Upgrades the data store of that name. S_OK also when nothing had to be done.
  HRESULT Run(BSTR dataStoreName);

 private:
  HRESULT ReadVersions();
  HRESULT CheckVersions();
  HRESULT CheckSingleVault();
  HRESULT Lock(bool* current);
  HRESULT Upgrade();
  // The first report of progress, made before anything changes: the caller's last chance to stop the upgrade
  // (its sink answers 0x800704C7, cancelled).
  HRESULT AskToProceed();
  HRESULT RequireAdministration();
  HRESULT RunGlobalSteps();
  HRESULT RunGlobalStep(size_t step);
  // Runs work again (a few times at most) while it fails because another transaction committed to what it changed.
  HRESULT RunAgainAfterConflict(const std::function<HRESULT()>& work);
  void Unlock();

  // The data-store-wide steps (CKSVaultUpgradeSteps.cpp).
  HRESULT UpgradeClassSecurity();
  HRESULT UpgradeWorkflowData();
  HRESULT EnableWorkIsolation();
  HRESULT CopyVaultSequenceCounter();
  HRESULT AddSectionUpgradePrivileges();
  HRESULT RunSectionSteps();
  HRESULT RewritePropertyDefTypes();
  HRESULT RewritePropertyDefType(IKSTableViewCollectionBase* definitions, LONG index);
  HRESULT PersistentObjectOf(IUnknown* model, IKSExtendedObject** object);
  // Opens every section of the data store in list order and hands it to visit; the first failure ends the walk.
  HRESULT ForEachSection(const std::function<HRESULT(IKSSection* section)>& visit);
  HRESULT SectionNames(std::vector<BStr>* names);
  HRESULT OpenSection(BSTR name, IKSSection** section);
  // Commits section after a step that succeeded, else discards its changes; the step's failure stays the result.
  HRESULT Finish(IKSSection* section, HRESULT hr);

  CKSEDMBase& owner_;
  ComPtr<IKSServer> server_;
  ComPtr<IKSProgress> progress_;
  LONG target_;
  bool reporting_ = false;  // the sink took the total: positions follow
  ComPtr<IKSDataStore> store_;
  BStr name_;
  LONG vaultVersion_ = 0;
  LONG layerVersion_ = 0;
  HANDLE mutex_ = nullptr;
  bool flagged_ = false;
};

}  // namespace edm
