// vaultsvc: the vault server. Switches (with "-" or "/"):
//   RegServer | Service | UnregServer   register as local server / as the service "DAV_Service", or remove
//   foreground                          run as a local server even when the AppID names the service
//   Embedding                           started by COM for a client (added by the activation)
//   apartments N                        apartments of the pool (default: four per processor)
//   datastore NAME  datafolder PATH     create data store NAME on the embedded engine under PATH at start
//                                       when it is not installed yet (with Service: at every service start)
//   fulltext                            with datastore: that data store is searched through this computer's
//                                       index service unless its full-text switch is set already
#include "CDavDbLoader.h"
#include "diag/CKsCrashReporter.h"
#include "diag/CKsDiagReporter.h"
#include "VaultServerModule.h"
#include "VaultServerRegistration.h"

#include <Base/Utf.h>
#include <Rpc/Rpc.h>
#include <Services/ServiceProgram.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vaultsvc [-RegServer | -Service | -UnregServer] [-foreground] [-apartments N]\n"
                       "                [-datastore NAME -datafolder PATH [-fulltext]]\n");
  return 255;
}

}  // namespace

// The program's database loader, found by the object layer in this process through its name.
extern "C" __attribute__((visibility("default"))) IDavDbLoader* GetDbLoader() { return &CDavDbLoader::Instance(); }

int main(int argc, char** argv) {
  // What the server makes (data stores and their streams, the user database, logs, its own files) is its
  // account's alone; what clients of other accounts need is given its mode where it is made.
  umask(077);
  if (!CvRpcLoaded()) return 2;
  VaultServerOptions options;
  std::string registration;
  for (int i = 1; i < argc; ++i) {
    const std::string name = CvServiceProgramSwitch(argv[i]);
    const bool hasValue = i + 1 < argc;
    if (name == "regserver" || name == "service" || name == "unregserver") {
      registration = name;
    } else if (name == "foreground") {
      options.foreground = true;
    } else if (name == "embedding") {
      // COM started the program for a client: it ends once its clients have gone.
      options.activated = true;
    } else if (name == "apartments" && hasValue) {
      options.apartments = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (name == "datastore" && hasValue) {
      options.dataStore = Utf8ToWide(argv[++i]);
    } else if (name == "datafolder" && hasValue) {
      options.dataFolder = Utf8ToWide(argv[++i]);
    } else if (name == "fulltext") {
      options.fullText = true;
    } else {
      return Usage();
    }
  }
  if (options.dataStore.empty() != options.dataFolder.empty()) return Usage();
  if (options.fullText && options.dataStore.empty()) return Usage();
  if (!registration.empty()) {
    VaultServerRegistration registrar(CvServiceProgramPath(u"vaultsvc"));
    if (registration == "unregserver") return CvServiceProgramStatus("vaultsvc", registrar.Unregister());
    // A service registered with a data store creates it at its first start.
    return CvServiceProgramStatus("vaultsvc",
                                  registrar.Register(registration == "service", options.dataStore, options.dataFolder,
                                                     options.fullText));
  }
  // Crash reports go to the event log under the service's name; a server whose report writer cannot start still
  // serves (its faults then leave one line on stderr).
  CKsDiagReporter::Instance().SetEventSource(VaultServerModule::kServiceName);
  const HRESULT crashReports = CKsCrashReporter::Install({}, VaultServerModule::kServiceName);
  if (FAILED(crashReports)) {
    std::fprintf(stderr, "vaultsvc: crash reports are off (0x%08X)\n", static_cast<unsigned>(crashReports));
  }
  VaultServerModule module(std::move(options));
  const int status = module.Main();
  CKsDiagReporter::Instance().SetEnabled(false);
  return status;
}
