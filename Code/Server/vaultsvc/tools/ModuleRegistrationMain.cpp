// cvregsvr: registers (or with -u removes) the classes of in-process modules on the state root, by running each
// module's DllRegisterServer (DllUnregisterServer). scripts/serve uses it for the engine, the object layer and the
// user database before the vault server starts.
//   cvregsvr [-u] MODULE...
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <cstdio>
#include <cstring>

namespace {

using EntryPoint = HRESULT (*)();

// The module's entry point's result; modules stay loaded until the program ends.
HRESULT RunEntryPoint(const char* path, const char* name) {
  HMODULE module = LoadLibraryW(Utf8ToWide(path).c_str());
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* entry = "DllRegisterServer";
  if (argc > 1 && (std::strcmp(argv[1], "-u") == 0 || std::strcmp(argv[1], "/u") == 0)) {
    entry = "DllUnregisterServer";
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: cvregsvr [-u] MODULE...\n");
    return 255;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    const HRESULT hr = RunEntryPoint(argv[i], entry);
    std::printf("cvregsvr: %s %s: 0x%08X\n", entry, argv[i], static_cast<unsigned>(hr));
    if (FAILED(hr)) status = 2;
  }
  return status;
}
