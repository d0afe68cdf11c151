// This computer as a server for other computers. When HKLM\SOFTWARE\Corvana\Rpc "Listen" names an address
// ("host:port"; port 0 takes a free one), the process that publishes local-server class objects also listens
// there, with TLS 1.3 and the computer's certificate (ServerCertificate); a Unix socket path instead serves the
// same login without TLS (several computers on one test machine), its protection the file system's. A connection's bootstrap is only a
// login: an account of this computer, its domain and password, checked as LogonUserW checks them; the login's
// answer is the broker of the class objects, whose calls see the account as a NETWORK logon. A refused login
// answers E_ACCESSDENIED and gives nothing else; repeated failures are slowed, then refused (LogonThrottle), and
// connections are bounded and must log on in time (ConnectionGate). The address listened on is written to run/com/remote.endpoint.
#pragma once

#include <string>

class RemoteServerEndpoint {
 public:
  // Any thread: starts listening once when configured. False when configured and it cannot listen.
  static bool StartIfConfigured();
  // The file that names the address listened on, under the current state root.
  static std::string EndpointFilePath();
};
