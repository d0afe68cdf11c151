// The program's registration as the service kFtIndexServiceName (own process, automatic start): the three
// classes under its AppID, whose "LocalService" names the service, so that an activation of any of them starts
// it through the service manager.
#pragma once

#include <Base/Types.h>

#include <string>

class FtIndexRegistration {
 public:
  explicit FtIndexRegistration(std::u16string programPath) : program_(std::move(programPath)) {}
  HRESULT Register();
  HRESULT Unregister();

 private:
  HRESULT InstallService();
  std::u16string program_;
};
