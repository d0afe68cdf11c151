#include "upgrade/KsVaultUpgrade.h"

#include "CKSVaultUpgrade.h"

namespace edm {

HRESULT KsUpgradeVault(CKSEDMBase& owner, IKSServer* server, IKSProgress* progress, LONG target, BSTR dataStoreName) {
  return CKSVaultUpgrade(owner, server, progress, target).Run(dataStoreName);
}

}  // namespace edm
