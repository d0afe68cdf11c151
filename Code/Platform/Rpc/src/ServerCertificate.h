// The certificate and key this computer presents to callers from other computers: the PEM files that
// HKLM\SOFTWARE\Corvana\Rpc "CertificateFile" and "KeyFile" name, else rpc/server.crt and rpc/server.key under
// the state root, made at the first start (self-signed for the computer's name and "localhost", an EC P-256 key
// only the owner reads). Clients pin that certificate, or trust the CA that signed a configured one.
#pragma once

#include <string>

class ServerCertificate {
 public:
  // The certificate and key as PEM text; false when they can be neither read nor made.
  static bool Load(std::string* certificatePem, std::string* keyPem);
  // Where the made certificate lives under the current state root (empty when the root is unusable).
  static std::string MadeCertificatePath();
  // A self-signed certificate for name (and "localhost") over a new EC P-256 key, as PEM text, valid from an hour
  // ago for validSeconds from now (the made certificates' ten years unless told).
  static bool MakeSelfSigned(const std::string& name, std::string* certificatePem, std::string* keyPem,
                             long validSeconds = 10L * 365 * 24 * 3600);
};
