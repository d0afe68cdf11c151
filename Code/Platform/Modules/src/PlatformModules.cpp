#include "PlatformModules.h"

#include "ModulePath.h"

#include <Base/Utf.h>

// Built-in exports come from the Base library when it provides them: weak references stay null while a
// function does not exist yet, and the entry is then left out. Only their addresses are taken here.
extern "C" void TzSpecificLocalTimeToSystemTime() __attribute__((weak));
extern "C" void SystemTimeToTzSpecificLocalTime() __attribute__((weak));
extern "C" void GetNativeSystemInfo() __attribute__((weak));
extern "C" void GetSystemInfo() __attribute__((weak));
extern "C" void IsWow64Process() __attribute__((weak));
extern "C" void DsGetDcNameW() __attribute__((weak));  // the Directory library's, when the program has it
extern "C" void I_NetNameValidate() __attribute__((weak));  // likewise
extern "C" void NtCreateFile() __attribute__((weak));  // the Directory library's mount-point calls
extern "C" void NtFsControlFile() __attribute__((weak));
extern "C" void NtSetInformationFile() __attribute__((weak));

namespace {

struct BuiltIn {
  const char16_t* module;
  const char* name;
  void (*function)();
};

const char16_t* const kNames[] = {u"kernel32.dll", u"netapi32.dll", u"ntdll.dll",  u"netmsg.dll",
                                  u"wininet.dll",  u"winhttp.dll",  u"oledb32r.dll"};

std::u16string Lower(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

}  // namespace

std::u16string PlatformModules::Canonical(const std::u16string& name) {
  std::u16string lower = Lower(name);
  for (const char16_t* known : kNames) {
    std::u16string full(known);
    if (lower == full || lower + u".dll" == full) return full;
  }
  return {};
}

std::vector<std::unique_ptr<ModuleRecord>> PlatformModules::Create() {
  const BuiltIn builtIns[] = {
      {u"kernel32.dll", "TzSpecificLocalTimeToSystemTime", &TzSpecificLocalTimeToSystemTime},
      {u"kernel32.dll", "SystemTimeToTzSpecificLocalTime", &SystemTimeToTzSpecificLocalTime},
      {u"kernel32.dll", "GetNativeSystemInfo", &GetNativeSystemInfo},
      {u"kernel32.dll", "GetSystemInfo", &GetSystemInfo},
      {u"kernel32.dll", "IsWow64Process", &IsWow64Process},
      {u"netapi32.dll", "DsGetDcNameW", &DsGetDcNameW},
      {u"netapi32.dll", "I_NetNameValidate", &I_NetNameValidate},
      {u"ntdll.dll", "NtCreateFile", &NtCreateFile},
      {u"ntdll.dll", "NtFsControlFile", &NtFsControlFile},
      {u"ntdll.dll", "NtSetInformationFile", &NtSetInformationFile},
  };
  std::vector<std::string> folders = ModulePath::PlatformFolders();
  std::string folder = folders.empty() ? std::string() : folders.front();
  std::vector<std::unique_ptr<ModuleRecord>> records;
  for (const char16_t* name : kNames) {
    auto record = std::make_unique<ModuleRecord>();
    record->kind = ModuleRecord::Kind::Platform;
    record->platformName = name;
    record->path = folder + "/" + WideToUtf8(name);
    record->pinned = true;
    for (const BuiltIn& b : builtIns) {
      if (b.function && record->platformName == b.module) {
        record->exports[b.name] = reinterpret_cast<FARPROC>(b.function);
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}
