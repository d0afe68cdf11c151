// The direct user-database provider: answers the accounts interface from the machine's accounts and the
// provider's own database (CUserDirectory). Made in process only; every instance works on the process's
// configured directory, so one object may serve any apartment.
#pragma once

#include <objsrv/KsomSection_NotImpl.h>

#include <Com/ObjectRoot.h>

class CICUserDatabase final : public CvObjectRoot, public IICUserDBAccountsNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  // The user's work-list name (the stored one, else the account name); naming is not used.
  HRESULT GetUserName(IUnknown* naming, BSTR logonName, BSTR* userName) override;
  // The account's full name from the machine's accounts, else the account name itself.
  HRESULT GetFullName(BSTR account, BSTR* fullName) override;
  // The stored locked flag and the work-list name.
  HRESULT CheckAccount(IUnknown* naming, BSTR logonName, SHORT* locked, BSTR* userName) override;
};
