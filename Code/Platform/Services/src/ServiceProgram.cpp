#include <Services/ServiceProgram.h>

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <cctype>
#include <cstdio>
#include <unistd.h>

std::string CvServiceProgramSwitch(const char* argument) {
  if (argument[0] != '-' && argument[0] != '/') return {};
  std::string name(argument + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::u16string CvServiceProgramPath(const char16_t* fallback) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? Utf8ToWide(std::string(path, static_cast<size_t>(length))) : std::u16string(fallback);
}

int CvServiceProgramStatus(const char* program, HRESULT hr) {
  std::printf("%s: 0x%08X\n", program, static_cast<unsigned>(hr));
  return hr == S_OK ? 0 : (SUCCEEDED(hr) ? 1 : 2);
}
