// The user database the sections of this server ask at log-on (CLSID_ICUserDB, made in process): accounts are
// the machine's own (the Directory area), named by their account name, with their full names from there.
#pragma once

#include <objsrv/KsomSection_NotImpl.h>

#include <Com/ObjectRoot.h>

class CUserDatabase final : public CvObjectRoot, public IICUserDBAccountsNotImpl {
 public:
  CUserDatabase() : CvObjectRoot(false) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetUserName(IUnknown* naming, BSTR logonName, BSTR* userName) override;
  HRESULT GetFullName(BSTR account, BSTR* fullName) override;
  HRESULT CheckAccount(IUnknown* naming, BSTR logonName, SHORT* locked, BSTR* userName) override;

  // Registers the class in the calling apartment (each apartment of the server does), and revokes it again.
  static HRESULT RegisterInApartment();
  static void RevokeInApartment();
};
