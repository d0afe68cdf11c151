// The user-database host: the class the object layer creates (CLSID_ICUserDB) to reach the user database. It
// holds one provider object, forwards to it, and answers the work-list name operations through the process's
// work-list name cache (a lookup key resolved once is not asked of the provider again while its entry lives).
#pragma once

#include <objsrv/KsomSection_NotImpl.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

class CICUserDBHost final : public CvObjectRoot, public IICUserDBAccountsNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // Makes the host with a provider object of the provider chosen at set-up (the direct one when there was none);
  // the provider's creation failure fails the host's.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  HRESULT GetUserName(IUnknown* naming, BSTR logonName, BSTR* userName) override;
  HRESULT GetFullName(BSTR account, BSTR* fullName) override;
  HRESULT CheckAccount(IUnknown* naming, BSTR logonName, SHORT* locked, BSTR* userName) override;

 private:
  explicit CICUserDBHost(ComPtr<IICUserDBAccounts> provider) : provider_(std::move(provider)) {}
  // The work-list name and locked flag of key: from the cache, else from the provider (then cached).
  HRESULT WorkListName(IUnknown* naming, BSTR key, BSTR* name, bool* flag);

  ComPtr<IICUserDBAccounts> provider_;
};
