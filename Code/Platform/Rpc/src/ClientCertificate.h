// Client certificates: a client proves an account of another computer by a certificate that computer maps to
// the account, signing the login's fresh challenge with the certificate's key. The map is
// HKLM\SOFTWARE\Corvana\Rpc\ClientCertificates\<fingerprint> "Account" = the account's name, the fingerprint being
// the SHA-256 of the certificate's DER form in lowercase hex. The map pins certificates (self-signed ones
// too); one outside its validity period is refused all the same.
#pragma once

#include <string>

class ClientCertificate {
 public:
  // The challenge a server hands out, in bytes.
  static constexpr size_t kChallengeSize = 32;
  // A fresh random challenge; empty when no random bytes could be had.
  static std::string NewChallenge();
  // Client side: the certificate's DER form and the signature of challenge with its key (both PEM texts);
  // false when either cannot be read or the key does not sign.
  static bool Sign(const std::string& certificatePem, const std::string& keyPem, const std::string& challenge,
                   std::string* der, std::string* signature);
  // The same with the certificate and key read from PEM files.
  static bool SignFiles(const std::string& certificateFile, const std::string& keyFile, const std::string& challenge,
                        std::string* der, std::string* signature);
  // Server side: the account der is mapped to when signature is its key's over challenge; empty otherwise.
  static std::u16string Account(const std::string& der, const std::string& signature, const std::string& challenge);
  // The fingerprint that names der in the map.
  static std::string Fingerprint(const std::string& der);
};
