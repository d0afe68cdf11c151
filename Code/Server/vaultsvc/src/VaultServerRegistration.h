// The program's registration: the KSLocalServer class, the server's AppID and its two event sources ("Corvana DAV
// Server" and "DAV_Service", whose message file is the program), and as a service also the service manager's
// entry ("DAV_Service", own process, automatic start) with the AppID's "LocalService". It also makes the (empty)
// list of the server's command-set classes, which is left in place when it holds a class of another module.
#pragma once

#include <Base/Types.h>

#include <string>

class VaultServerRegistration {
 public:
  explicit VaultServerRegistration(std::u16string programPath) : program_(std::move(programPath)) {}
  // As local server (asService false) or as service; a service given a data store and folder is started with
  // them, so that it creates that data store at its first start, and with fullText also with the switch that has
  // it searched through this computer's index service.
  HRESULT Register(bool asService, const std::u16string& dataStore = {}, const std::u16string& dataFolder = {},
                   bool fullText = false);
  HRESULT Unregister();

 private:
  HRESULT RegisterClasses();
  HRESULT RegisterEventSources();
  HRESULT RegisterCommandSets();
  HRESULT InstallService(const std::u16string& command);
  std::u16string program_;
};
