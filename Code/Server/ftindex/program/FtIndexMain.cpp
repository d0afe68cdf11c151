// ftindexsvc: the full-text index service. Switches (with "-" or "/"):
//   Service       run as the service (the service manager starts it so)
//   RegServer     register the classes and the service "CvContentIndex" in the service manager
//   UnregServer   remove both
//   foreground    serve until SIGTERM or SIGINT, without the service manager
#include "FtIndexRegistration.h"
#include "FtIndexService.h"

#include <Rpc/Rpc.h>
#include <Services/ServiceProgram.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
  // The index holds the documents' texts: its files are the service account's alone.
  umask(077);
  if (!CvRpcLoaded()) return 2;
  const std::string mode = argc == 2 ? CvServiceProgramSwitch(argv[1]) : std::string();
  if (mode == "service") return FtIndexService::RunAsService();
  if (mode == "foreground") return FtIndexService::RunInForeground();
  if (mode == "regserver" || mode == "unregserver") {
    FtIndexRegistration registration(CvServiceProgramPath(u"ftindexsvc"));
    return CvServiceProgramStatus("ftindexsvc",
                                  mode == "regserver" ? registration.Register() : registration.Unregister());
  }
  std::fprintf(stderr, "usage: ftindexsvc -Service | -RegServer | -UnregServer | -foreground\n");
  return 255;
}
