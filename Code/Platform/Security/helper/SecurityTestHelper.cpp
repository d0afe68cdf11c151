// Second process for the area's cross-process tests. Usage: cv_security_test_helper serve
// Prints "ready", then answers one line per command read from stdin, until stdin closes:
//   user <handle>    the text of the token's TokenUser SID, or "error <last error>"
//   close <handle>   "ok", or "error <last error>"
// handle is the decimal handle value (as another process's DuplicateHandle gave it).
#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Security/Security.h>
#include <Sync/Sync.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Error() { return "error " + std::to_string(GetLastError()); }

std::string UserOf(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return Error();
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return Error();
  WCHAR* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return Error();
  std::string result = WideToUtf8(text);
  LocalFree(text);
  return result;
}

std::string Answer(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  uintptr_t value = 0;
  if (!(in >> command >> value)) return "bad command";
  HANDLE handle = reinterpret_cast<HANDLE>(value);
  if (command == "user") return UserOf(handle);
  if (command == "close") return CloseHandle(handle) ? "ok" : Error();
  return "bad command";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "serve") != 0) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::printf("%s\n", Answer(line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
