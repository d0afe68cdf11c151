// CKSMSSQLEngineParameters: the engine-wide parameters of the database server back end: per server, the account the
// engine logs on with and its password, or the switch to the system's own authentication. No data store: every
// value lies in "Installed DataStores". It answers IUnknown and its two faces (one interface pointer), never the
// generic parameter faces.
#pragma once

#include "CKSServerEngineParameters.h"

class CKSMSSQLEngineParameters final : public CKSServerEngineParameters, public IKSMSSQLEngineParameters2 {
 public:
  // libraryName: the engine library's file name.
  explicit CKSMSSQLEngineParameters(std::u16string libraryName);

  KS_FORWARD_TO_CKSBASE

  // IKSMSSQLEngineParameters
  HRESULT get_EngineName(BSTR* name) override { return CKSGenericParameters::get_EngineName(name); }
  HRESULT get_AccountName(BSTR server, BSTR* account) override;
  HRESULT put_AccountName(BSTR server, BSTR account) override;
  HRESULT ChangePassword(BSTR server, BSTR oldPassword, BSTR newPassword) override;
  // IKSMSSQLEngineParameters2
  HRESULT get_WindowsAuthenticationMode(BSTR server, VARIANT_BOOL* on) override;
  HRESULT SetWindowsAccount(BSTR server, BSTR account, BSTR password) override;
  HRESULT get_WindowsAccount(BSTR server, BSTR* account) override;

 protected:
  ~CKSMSSQLEngineParameters() override;
  void* GetInterface(REFIID iid) override;

 private:
  // Whether the system's authentication is on; a failure to read it is kept in the error information and counts
  // as off.
  bool SystemAuthenticationOn(BSTR server);
  // 0 when the account logs on with password, else the system's error code of the step that failed.
  static DWORD TestLogon(const std::u16string& account, const std::u16string& password);
};
