// CKSOracleEngineParameters: the engine-wide parameters of the Oracle back end: per server, the account the engine
// logs on with and its password. The back end itself does not exist on this system: the values are kept as the
// engine would read them, and a password change, which needs the back end's I/O library, answers
// KSOM_E_ENGINENOTAVAILABLE.
#pragma once

#include "CKSServerEngineParameters.h"

class CKSOracleEngineParameters final : public CKSServerEngineParameters, public IKSOracleEngineParameters {
 public:
  // libraryName: the engine library's file name.
  explicit CKSOracleEngineParameters(std::u16string libraryName);

  KS_FORWARD_TO_CKSBASE

  HRESULT get_EngineName(BSTR* name) override { return CKSGenericParameters::get_EngineName(name); }
  HRESULT get_AccountName(BSTR server, BSTR* account) override;
  HRESULT put_AccountName(BSTR server, BSTR account) override;
  HRESULT ChangePassword(BSTR server, BSTR oldPassword, BSTR newPassword) override;

 protected:
  ~CKSOracleEngineParameters() override;
  void* GetInterface(REFIID iid) override;
};
