// The program's registration: the KSLocalServer class and the server's AppID, and as a service also the
// service manager's entry ("DAV_Service", own process, automatic start) with the AppID's "LocalService".
#pragma once

#include <Base/Types.h>

#include <string>

class VaultServerRegistration {
 public:
  explicit VaultServerRegistration(std::u16string programPath) : program_(std::move(programPath)) {}
  // As local server (asService false) or as service.
  HRESULT Register(bool asService);
  HRESULT Unregister();

 private:
  HRESULT RegisterClasses();
  HRESULT InstallService();
  std::u16string program_;
};
