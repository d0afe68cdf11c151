// The ground of the user-management tests: the vault server's registration on the test's state root, accounts of
// the test in the state root's account file, and the user database of this computer through its own interface.
// The user database keeps its store open for the process; each test lets it go at its end, so that the next test
// works on its own state root.
#pragma once

#include "VaultServerFixture.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/ComPtr.h>

#include <string>

class UserDatabaseTest : public VaultServerTest {
 protected:
  void TearDown() override;

  // Writes the account file; "{0}", "{1}", ... stand for the test's account IDs.
  void WriteAccounts(const std::string& text);
  // The user database of the test's state root, made in this process through its own interface. The console reaches
  // the same store through the vault server (the server object hands out its user database); the tests prepare users
  // and read back what the console changed through this one.
  static ComPtr<IICUserDB> LocalUserDatabase();
};
