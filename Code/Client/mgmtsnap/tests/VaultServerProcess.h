// A vault server as a real process on the current state root, serving the data store "Main": the object layer,
// the engine and the user database registered there first, as an installation registers them. Shared by the
// tests' fixture and the pictures program.
#pragma once

#include <TestSupport/LoggedProcess.h>

#include <memory>
#include <string>

class VaultServerProcess {
 public:
  // Registers the server's modules and the server on the current state root; false with *error set when one
  // cannot be registered.
  static bool Register(std::string* error);
  // Starts the server with its data folder below rootPath and, with openVault, opens its vault once (a new data
  // store is at the server's version from then on). Null with *error set when it does not start.
  static std::unique_ptr<CvLoggedProcess> Start(const std::string& rootPath, std::string* error,
                                                bool openVault = true);
};
