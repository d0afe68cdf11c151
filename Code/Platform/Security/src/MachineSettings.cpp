#include "MachineSettings.h"

#include "WellKnownAccounts.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace cvsec {

namespace {

constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kTcpipKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr char16_t kSecurityKey[] = u"SOFTWARE\\Corvana\\Security";

std::string HostName() {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
  return host;
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

std::u16string HostLabel() {
  const std::string host = HostName();
  return Utf8ToWide(host.substr(0, host.find('.')));
}

std::u16string HostDomain() {
  const std::string host = HostName();
  const size_t dot = host.find('.');
  return dot == std::string::npos ? u"" : Utf8ToWide(host.substr(dot + 1));
}

std::u16string NetBiosName() {
  std::optional<std::u16string> name = ReadMachineString(kComputerNameKey, u"ComputerName");
  std::u16string value = name && !name->empty() ? *name : HostLabel();
  return Upper(value.substr(0, MAX_COMPUTERNAME_LENGTH));
}

std::u16string DnsHostName() {
  std::optional<std::u16string> name = ReadMachineString(kTcpipKey, u"Hostname");
  return name && !name->empty() ? *name : HostLabel();
}

std::u16string DnsDomain() {
  std::optional<std::u16string> name = ReadMachineString(kTcpipKey, u"Domain");
  return name ? *name : HostDomain();
}

}  // namespace

std::optional<std::u16string> ReadMachineString(const char16_t* subKey, const char16_t* valueName) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey, valueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::u16string text(bytes / sizeof(WCHAR) + 1, u'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey, valueName, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::u16string ComputerNameOf(COMPUTER_NAME_FORMAT format) {
  switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS:
      return NetBiosName();
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
      return DnsHostName();
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain:
      return DnsDomain();
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified: {
      const std::u16string domain = DnsDomain();
      return domain.empty() ? DnsHostName() : DnsHostName() + u"." + domain;
    }
    default:
      return u"";
  }
}

bool IsThisComputerName(std::u16string_view name) {
  if (name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\') name.remove_prefix(2);
  if (name.empty() || name == u"." || EqualsIgnoreCase(name, u"localhost")) return true;
  for (COMPUTER_NAME_FORMAT f : {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    if (EqualsIgnoreCase(name, ComputerNameOf(f))) return true;
  }
  return false;
}

bool IsThisComputer(const WCHAR* systemName) { return !systemName || IsThisComputerName(systemName); }

std::string AdministratorsGroupName() {
  std::optional<std::u16string> name = ReadMachineString(kSecurityKey, u"AdministratorsGroup");
  return name && !name->empty() ? WideToUtf8(*name) : "sudo";
}

std::u16string WorkgroupName() {
  std::optional<std::u16string> name = ReadMachineString(kSecurityKey, u"Workgroup");
  return name && !name->empty() ? Upper(*name) : u"WORKGROUP";
}

}  // namespace cvsec
