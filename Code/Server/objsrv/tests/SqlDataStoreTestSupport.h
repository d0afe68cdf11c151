// Data stores on the tests' private PostgreSQL server, made as an administrator makes them: an account with a
// password and a database of the data store's name on the server, the engine's account set through the server kind's
// engine parameters (its name, then the password changed from the one the account was made with), and the data store
// created through the server's CreateSQLDataStore3.
#pragma once

#include "ObjsrvTestSupport.h"

#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <TestSupport/PgServer.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

// The server name of the data stores: the socket folder of the program's server.
inline std::u16string KsTestPgServerName() { return Utf8ToWide(CvPgServer::Shared().SocketFolder()); }

// A log-on account of the server made with password, under a name no other test of this program uses.
inline std::string KsTestPgMakeAccount(const std::string& password) {
  static int made = 0;
  const std::string name = "vault_" + std::to_string(getpid()) + "_" + std::to_string(++made);
  EXPECT_TRUE(CvPgServer::Shared().RunSql("CREATE ROLE " + name + " LOGIN PASSWORD '" + password + "'"));
  return name;
}

// A fresh database of that name owned by owner (one left by an earlier test of the program goes first).
inline void KsTestPgMakeDatabase(const std::u16string& name, const std::string& owner) {
  const std::string quoted = "\"" + WideToUtf8(name) + "\"";
  EXPECT_TRUE(CvPgServer::Shared().RunSql("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)"));
  EXPECT_TRUE(CvPgServer::Shared().RunSql("CREATE DATABASE " + quoted + " OWNER " + owner));
}

// The engine logs on to the server as account with newPassword, set through the server kind's engine parameters.
inline HRESULT KsTestPgSetEngineAccount(IKSServer* server, const std::string& account, const char16_t* oldPassword,
                                        const char16_t* newPassword) {
  ComPtr<IUnknown> made;
  HRESULT hr = server->GetSQLEngineParameters(&made);
  ComPtr<IKSMSSQLEngineParameters2> parameters;
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSMSSQLEngineParameters2, reinterpret_cast<void**>(&parameters));
  const BStr serverName(KsTestPgServerName().c_str());
  if (SUCCEEDED(hr)) hr = parameters->put_AccountName(serverName.Get(), BStr(Utf8ToWide(account).c_str()).Get());
  if (SUCCEEDED(hr)) hr = parameters->ChangePassword(serverName.Get(), BStr(oldPassword).Get(), BStr(newPassword).Get());
  return hr;
}

// A data store of that name on the server, its streams and data folder under folder, its database existing.
inline HRESULT KsTestPgCreateDataStore(IKSServer* server, const std::u16string& name, const std::u16string& folder) {
  const std::string account = KsTestPgMakeAccount("first");
  KsTestPgMakeDatabase(name, account);
  HRESULT hr = KsTestPgSetEngineAccount(server, account, u"first", u"s3cond'pw");
  ComPtr<IKSServer12> creator;
  if (SUCCEEDED(hr)) hr = server->QueryInterface(IID_IKSServer12, reinterpret_cast<void**>(&creator));
  if (SUCCEEDED(hr)) {
    hr = creator->CreateSQLDataStore3(BStr(name).Get(), BStr(folder + u"/streams").Get(),
                                      BStr(folder + u"/data").Get(), BStr(u"").Get(), BStr(u"").Get(),
                                      BStr(u"").Get(), BStr(KsTestPgServerName()).Get(), BStr(u"").Get(),
                                      VARIANT_TRUE);
  }
  return hr;
}
