// Where another computer is reached: HKLM\SOFTWARE\Corvana\Computers\<NAME> "Endpoint" ("host:port", or the
// path of a Unix socket for a computer on this machine, reached without TLS), with the
// certificate the client trusts for it ("Certificate": a pinned certificate file; "CAFile": the CAs that sign
// its certificate); else the name itself through DNS and the fixed port, trusted through the system's CAs.
// "ClientCertificate" and "ClientKey" (PEM files) name the certificate this computer logs on with there when
// the caller gives no identity (see ClientCertificate).
#pragma once

#include <cstdint>
#include <string>

struct ComputerEndpoint {
  std::string address;          // "host:port", or a Unix socket path (starts with '/')
  std::string hostName;         // the name its certificate must carry (the computer's name, lowercase)
  std::string trustedFile;      // PEM certificates trusted for it; empty: the system's CAs
  std::string clientCertificateFile, clientKeyFile;  // this computer's login there; empty: none
};

class ComputerDirectory {
 public:
  // The port a computer with no entry is reached on.
  static constexpr uint16_t kFixedPort = 7135;
  // The endpoint of computer (with or without a leading "\\"); false for an empty name.
  static bool Resolve(const std::u16string& computer, ComputerEndpoint* out);
};
