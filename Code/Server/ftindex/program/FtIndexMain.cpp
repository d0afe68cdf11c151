// ftindexsvc: the full-text index service. Switches (with "-" or "/"):
//   Service       run as the service (the service manager starts it so)
//   RegServer     register the classes and the service "CvContentIndex" in the service manager
//   UnregServer   remove both
//   foreground    serve until SIGTERM or SIGINT, without the service manager
#include "FtIndexRegistration.h"
#include "FtIndexService.h"

#include <Base/Utf.h>
#include <Rpc/Rpc.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Switch(const char* argument) {
  if (argument[0] != '-' && argument[0] != '/') return {};
  std::string name(argument + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::u16string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? Utf8ToWide(std::string(path, static_cast<size_t>(length))) : u"ftindexsvc";
}

int Status(HRESULT hr) {
  std::printf("ftindexsvc: 0x%08X\n", static_cast<unsigned>(hr));
  return hr == S_OK ? 0 : (SUCCEEDED(hr) ? 1 : 2);
}

}  // namespace

int main(int argc, char** argv) {
  // The index holds the documents' texts: its files are the service account's alone.
  umask(077);
  if (!CvRpcLoaded()) return 2;
  const std::string mode = argc == 2 ? Switch(argv[1]) : std::string();
  if (mode == "service") return FtIndexService::RunAsService();
  if (mode == "foreground") return FtIndexService::RunInForeground();
  if (mode == "regserver") return Status(FtIndexRegistration(ProgramPath()).Register());
  if (mode == "unregserver") return Status(FtIndexRegistration(ProgramPath()).Unregister());
  std::fprintf(stderr, "usage: ftindexsvc -Service | -RegServer | -UnregServer | -foreground\n");
  return 255;
}
