// CKSServerEngineParameters: the common part of the engine-wide parameters of the database server back ends (the
// server kind and the Oracle kind). Both keep, per database server, the account the engine logs on with:
// "<prefix><server>_AccountName" and the protected "<prefix><server>_Password" in "Installed DataStores". The
// stored form of a password is the engine's (its exported EngineServerPasswordEncipher): the password under the
// machine's data protection, so that the hive, which every local account reads, does not give it away.
//
// A password lives only in the call that passes it: it is wiped from this layer's copies when the call ends and
// never put into an error text or a log.
#pragma once

#include "CKSGenericParameters.h"

#include <Engine/EngineServerPassword.h>

#include <string>
#include <vector>

class CKSServerEngineParameters : public CKSGenericParameters {
 public:
  // What differs between the kinds.
  struct Kind {
    const OLECHAR* prefix;          // "MSSQL_" / "ORA_"
    const OLECHAR* defaultAccount;  // the account name when none is stored
    int32_t cipherKind;             // kEngineServerKindSql / kEngineServerKindOracle
    const OLECHAR* ioLibrary;       // the engine's I/O library that changes a password on the server
  };

 protected:
  // libraryName: the engine library's file name (it makes the stored form of the passwords).
  CKSServerEngineParameters(std::u16string libraryName, const Kind& kind);
  ~CKSServerEngineParameters() override;

  // "<prefix><server><suffix>"; E_INVALIDARG (raised) when it is longer than a value name may be.
  HRESULT ValueName(BSTR server, const OLECHAR* suffix, std::u16string& name);
  HRESULT ReadAccountName(BSTR server, BSTR* account);
  HRESULT WriteAccountName(BSTR server, BSTR account);
  // Changes the password on the database server through the I/O library, then stores it. The stored form is made
  // first, so that nothing changes anywhere when it cannot be made; when storing fails after the server took the
  // new password, the server is given the old one back, so that the registry and the server keep agreeing.
  HRESULT ChangeServerPassword(BSTR server, BSTR oldPassword, BSTR newPassword);
  // The stored form of password, made by the engine library. KSOM_E_ENGINENOTAVAILABLE without the library.
  HRESULT EncipherPassword(const std::u16string& password, std::vector<uint8_t>& stored);
  // Writes a stored form as "<prefix><server>_Password" (REG_BINARY).
  HRESULT WriteStoredPassword(BSTR server, const std::vector<uint8_t>& stored);
  // Makes the container key when it is missing. The engine's account of a server is set before the first data
  // store on that server is created, so on a new computer there may be no data store, and no container, yet.
  HRESULT MakeContainer();

 private:
  Kind kind_;
};
