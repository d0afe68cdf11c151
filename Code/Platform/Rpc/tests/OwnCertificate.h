// This computer's own certificate for the tests' other computer: made, written as files of the client's state
// root and named in its entry for the other computer (ClientCertificate, ClientKey); MapKey is where the other
// computer maps it to an account.
#pragma once

#include "ClientCertificate.h"
#include "OtherComputer.h"
#include "ServerCertificate.h"

#include <TestSupport/TestComputer.h>

#include <fstream>
#include <string>

namespace sample {

struct OwnCertificate {
  std::string pem, key, der;
  bool Make(const std::string& root, long validSeconds = 3600) {
    std::string signature;
    if (!ServerCertificate::MakeSelfSigned("clienta", &pem, &key, validSeconds) ||
        !ClientCertificate::Sign(pem, key, std::string(ClientCertificate::kChallengeSize, 'c'), &der, &signature)) {
      return false;
    }
    std::ofstream(root + "/client.crt") << pem;
    std::ofstream(root + "/client.key") << key;
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\" + std::u16string(kOtherName);
    return CvSetMachineString(entry, u"ClientCertificate", root + "/client.crt") &&
           CvSetMachineString(entry, u"ClientKey", root + "/client.key");
  }
  // Where the other computer maps it to an account.
  std::u16string MapKey() const {
    return u"SOFTWARE\\Corvana\\Rpc\\ClientCertificates\\" + Utf8ToWide(ClientCertificate::Fingerprint(der));
  }
};

}  // namespace sample
