// A login to another computer for one of the capabilities it serves (its class objects, its registry, its service
// manager): with a certificate of this computer, or with an account's credentials. Each capability gives its own
// two login calls, so it keeps its typed request and answer.
#pragma once

#include "ClientCertificate.h"
#include "RemoteWire.capnp.h"
#include "StoredCredentials.h"
#include "WireText.h"

#include <Base/Errors.h>

#include <string>
#include <utility>

class ComputerLogin {
 public:
  template <class Capability>
  using Answer = std::pair<HRESULT, Capability>;

  // I/O thread: with the certificate and key of certificateFile and keyFile (PEM files) when certificateFile is
  // not empty, else with credentials. byPassword(login, user, domain, password as wire texts) and
  // byCertificate(login, DER, signature) send the capability's login call and give its answer. A certificate
  // that cannot sign is E_ACCESSDENIED without a call.
  template <class Capability, class ByPassword, class ByCertificate>
  static kj::Promise<Answer<Capability>> Open(cvwire::Login::Client login, const StoredCredentials& credentials,
                                              const std::string& certificateFile, const std::string& keyFile,
                                              ByPassword byPassword, ByCertificate byCertificate) {
    if (certificateFile.empty()) {
      return byPassword(login, WireTextBytes(credentials.user), WireTextBytes(credentials.domain),
                        WireTextBytes(credentials.password));
    }
    return login.challengeRequest().send().then(
        [login, certificateFile, keyFile, byCertificate](
            capnp::Response<cvwire::Login::ChallengeResults>&& response) mutable
        -> kj::Promise<Answer<Capability>> {
          auto challenge = response.getChallenge();
          std::string der, signature;
          if (!ClientCertificate::SignFiles(certificateFile, keyFile,
                                            std::string(reinterpret_cast<const char*>(challenge.begin()),
                                                        challenge.size()),
                                            &der, &signature)) {
            return Answer<Capability>(E_ACCESSDENIED, nullptr);  // no usable certificate of our own
          }
          return byCertificate(login, Bytes(der), Bytes(signature));
        });
  }

 private:
  static kj::Array<kj::byte> Bytes(const std::string& bytes) {
    return kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size());
  }
};
