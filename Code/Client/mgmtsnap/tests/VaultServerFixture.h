// A vault server as a real process on the test's state root, serving the data store "Main", for the snap-in's
// tests against a running server: the object layer, the engine and the user database registered there first.
#pragma once

#include "SnapinFixture.h"

#include <TestSupport/LoggedProcess.h>

#include <memory>
#include <string>

class VaultServerTest : public SnapinTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the server (once per test); with openVault its vault is opened once, as its first client does.
  void StartServer(bool openVault = true);
  // Makes the test's own account known to the computer and the vault server's manager, as an administrator sets
  // a server up (an account of the computer, named as the server's manager): root is the system account, which
  // is both without either.
  void MakeCallerTheServersManager();
  // Selects the scope item at the path of names below the snap-in's root (expanding on the way).
  QTreeWidgetItem* SelectBelowRoot(ConsoleWindow& console, const QStringList& path);

  std::unique_ptr<CvLoggedProcess> server_;
};
