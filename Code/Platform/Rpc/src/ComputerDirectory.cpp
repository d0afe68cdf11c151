#include "ComputerDirectory.h"

#include "MachineText.h"

#include <Base/Utf.h>

namespace {

std::string Lower(std::string text) {
  for (auto& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

}  // namespace

bool ComputerDirectory::Resolve(const std::u16string& computer, ComputerEndpoint* out) {
  std::u16string name = computer;
  if (name.rfind(u"\\\\", 0) == 0) name.erase(0, 2);
  // A name that would step out of the table's key (a separator) is no computer of the table nor of DNS.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return false;
  const std::u16string key = std::u16string(kPlatformKey) + u"\\Computers\\" + name;
  ComputerEndpoint endpoint;
  endpoint.hostName = Lower(WideToUtf8(name));
  endpoint.address = MachineText(key, u"Endpoint");
  if (endpoint.address.empty()) endpoint.address = endpoint.hostName + ":" + std::to_string(kFixedPort);
  endpoint.trustedFile = MachineText(key, u"Certificate");
  if (endpoint.trustedFile.empty()) endpoint.trustedFile = MachineText(key, u"CAFile");
  endpoint.clientCertificateFile = MachineText(key, u"ClientCertificate");
  endpoint.clientKeyFile = MachineText(key, u"ClientKey");
  *out = endpoint;
  return true;
}
