#include "RemoteServiceManagerClient.h"

#include "ComputerLink.h"
#include "ComputerLogin.h"
#include "IoThreadWait.h"
#include "RpcLoop.h"
#include "StoredCredentials.h"

#include <Base/Errors.h>
#include <Services/RemoteServiceHooks.h>

#include <atomic>
#include <map>

namespace {

using Manager = cvwire::RemoteServiceManager::Client;
using ManagerAnswer = ComputerLogin::Answer<Manager>;

// A logged-on connection to another computer's service manager (I/O thread only).
struct Session {
  ComputerLink link;
  Manager manager = nullptr;
};

std::map<uint64_t, kj::Own<Session>>& Sessions() {  // I/O thread only
  static auto* sessions = new std::map<uint64_t, kj::Own<Session>>;
  return *sessions;
}

std::atomic<uint64_t> gNextSession{1};

// I/O thread: the service-manager login's answer.
kj::Promise<ManagerAnswer> OpenManager(cvwire::Login::Client login, const ComputerEndpoint& endpoint,
                                       const StoredCredentials& credentials) {
  return ComputerLogin::Open<Manager>(
      login, credentials, endpoint.clientCertificateFile, endpoint.clientKeyFile,
      [](cvwire::Login::Client& login, kj::Array<kj::byte> user, kj::Array<kj::byte> domain,
         kj::Array<kj::byte> password) {
        auto request = login.openServiceManagerRequest();
        request.setUser(kj::mv(user));
        request.setDomain(kj::mv(domain));
        request.setPassword(kj::mv(password));
        return request.send().then([](capnp::Response<cvwire::Login::OpenServiceManagerResults>&& response) {
          return ManagerAnswer(response.getHr(), response.getManager());
        });
      },
      [](cvwire::Login::Client& login, kj::Array<kj::byte> der, kj::Array<kj::byte> signature) {
        auto request = login.openServiceManagerWithCertificateRequest();
        request.setCertificate(kj::mv(der));
        request.setSignature(kj::mv(signature));
        return request.send().then(
            [](capnp::Response<cvwire::Login::OpenServiceManagerWithCertificateResults>&& response) {
              return ManagerAnswer(response.getHr(), response.getManager());
            });
      });
}

DWORD Connect(const char16_t* machine, uint64_t* out) {
  ComputerEndpoint endpoint;
  if (!machine || !ComputerDirectory::Resolve(machine, &endpoint)) return RPC_S_SERVER_UNAVAILABLE;
  StoredCredentials credentials;
  if (endpoint.clientCertificateFile.empty() && !StoredCredentials::Read(machine, &credentials)) {
    return ERROR_ACCESS_DENIED;
  }
  const uint64_t id = gNextSession++;
  const DWORD status = IoThreadWait::For<DWORD>(
      [&]() -> kj::Promise<DWORD> {
        auto session = kj::heap<Session>();
        auto opened = ComputerLink::Open(endpoint, &session->link);
        return opened.then([&credentials, &endpoint, id, session = kj::mv(session)]() mutable {
          return OpenManager(session->link.Login(), endpoint, credentials)
              .then([id, session = kj::mv(session)](ManagerAnswer&& answer) mutable {
                if (FAILED(answer.first)) return static_cast<DWORD>(ERROR_ACCESS_DENIED);
                session->manager = kj::mv(answer.second);
                Sessions()[id] = kj::mv(session);
                return static_cast<DWORD>(ERROR_SUCCESS);
              });
        });
      },
      RPC_S_SERVER_UNAVAILABLE);
  if (status == ERROR_SUCCESS) *out = id;
  return status;
}

DWORD Call(uint64_t session, const std::vector<std::string>& request, std::vector<std::string>* reply) {
  reply->clear();
  return IoThreadWait::For<DWORD>(
      [&]() -> kj::Promise<DWORD> {
        auto it = Sessions().find(session);
        if (it == Sessions().end()) return static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE);
        auto call = it->second->manager.callRequest();
        auto fields = call.initRequest(static_cast<unsigned>(request.size()));
        for (unsigned i = 0; i < request.size(); ++i) {
          fields.set(i, kj::arrayPtr(reinterpret_cast<const kj::byte*>(request[i].data()), request[i].size()));
        }
        return call.send().then([reply](capnp::Response<cvwire::RemoteServiceManager::CallResults>&& response) {
          for (auto field : response.getReply()) {
            reply->emplace_back(reinterpret_cast<const char*>(field.begin()), field.size());
          }
          // A reply without its code is no answer of a manager.
          if (reply->empty()) return static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE);
          return static_cast<DWORD>(ERROR_SUCCESS);
        });
      },
      RPC_S_SERVER_UNAVAILABLE);
}

void Disconnect(uint64_t session) {
  RpcLoop::Instance().Post([session] { Sessions().erase(session); });
}

const CvRemoteServiceHooks kHooks = {&Connect, &Call, &Disconnect};

}  // namespace

const CvRemoteServiceHooks* RemoteServiceManagerClient::Hooks() { return &kHooks; }
