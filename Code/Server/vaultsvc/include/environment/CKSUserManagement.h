// CKSUserManagement: the local groups of the server computer that stand for a vault's users (their names begin
// with a prefix the server's settings keep, "UMLocalGroupPrefix" under the product root's "Server" key) and the
// members of such a group with their account and full names. Accounts are the computer's own (the platform's
// account directory); a member of another domain is read on that domain's controller, which a computer in no
// domain never finds, so such a member makes the listing fail.
//
// It lives inside the repository that made it (aggregated: the repository is its controlling object and answers
// every other interface) and exists while references to it are held; the repository hands out the same one
// meanwhile. Writing the prefix changes a setting of the whole server: it needs the vault's administration right
// of the repository's caller.
//
// Threads: the repository's apartment.
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <vaultsvc/KsEnvironment.h>

#include <functional>

namespace edm {

class CKSUserManagement final : public CKSBase, public IKSUserManagement {
 public:
  // S_OK when the caller may change the server's settings, else the failure (raised on its own object).
  using AdministrationCheck = std::function<HRESULT()>;
  // outer: the controlling object (not owned beyond the aggregation's rule). onGone: told when the object goes.
  CKSUserManagement(IUnknown* outer, AdministrationCheck checkAdministration, std::function<void()> onGone);

  KS_FORWARD_TO_CKSBASE

  // Stores the prefix, or deletes it for null (a missing value counts as deleted). The administration check's
  // failure is returned; any failure of the settings store gives E_UNEXPECTED.
  HRESULT put_LocalGroupPrefix(BSTR prefix) override;
  // E_POINTER for a null out pointer; KSOM_E_CANNOT_READ_KEY (the key path as insert) when the key cannot be
  // opened or the value is missing or longer than 255 characters.
  HRESULT get_LocalGroupPrefix(BSTR* prefix) override;
  HRESULT LocalGroups(VARIANT* groups) override;
  // A member text without a domain part is read on this computer. E_POINTER for a null out pointer, E_INVALIDARG
  // for a null name; a failed lookup of a domain's controller fails the whole listing with that error.
  HRESULT LocalGroupMembers(BSTR group, VARIANT* members) override;

 protected:
  ~CKSUserManagement() override;
  void* GetInterface(REFIID iid) override;
  // IUnknown and IDispatch: the controlling object's (counted).
  void* GetInterfaceNoAddRef(REFIID iid) override;

 private:
  HRESULT ReadPrefix(std::u16string* prefix);
  // Fills row of the member table for member ("DOMAIN\name"), looking domain controllers up through cache (one
  // listing's: this computer's name and the controllers found).
  struct ControllerCache;
  HRESULT AddMemberRow(SAFEARRAY* table, LONG row, const char16_t* member, ControllerCache& cache);

  AdministrationCheck checkAdministration_;
  std::function<void()> onGone_;
};

}  // namespace edm
