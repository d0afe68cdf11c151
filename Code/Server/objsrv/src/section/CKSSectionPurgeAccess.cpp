// Who may destroy for good. A purge of an object and a removal of history take data past every version and
// every undo: only a privileged section (the server's manager account or LocalSystem, or a section that a
// component of the system holding the privileged-access key switched into privileged mode, as the vault
// server's maintenance does) or an account holding every right on what goes may do it. In a role-based vault
// the descriptors grant everyone every right, so there only a privileged section may.
#include "CKSSection.h"

#include "CKSSecurity.h"
#include "KsModelIds.h"

HRESULT CKSSection::RequireRightToDestroy(IKSItem* item) {
  if (!security_) return Error().Raise(E_ACCESSDENIED);
  if (security_->IsPrivileged()) return S_OK;
  if (security_->IsRoleBased() || !item) return Error().Raise(E_ACCESSDENIED);
  DWORD mask = 0;
  HRESULT hr = security_->GetEffectiveAccess(KS_SECURITY_OWN, kKsOwnDescriptorKey,
                                             static_cast<IKSInternalSection*>(this), item, &mask);
  if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
  return (mask & kKsRightsAll) == kKsRightsAll ? S_OK : Error().Raise(E_ACCESSDENIED);
}
