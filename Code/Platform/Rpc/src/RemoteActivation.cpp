#include "RemoteActivation.h"

#include "ComputerDirectory.h"
#include "ComputerLink.h"
#include "ComputerLogin.h"
#include "Connection.h"
#include "RemoteObject.h"
#include "RemoteWire.capnp.h"
#include "RpcLoop.h"
#include "StoredCredentials.h"
#include "WireText.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <Sync/Sync.h>

#include <capnp/rpc-twoparty.h>
#include <kj/compat/tls.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using VatId = capnp::rpc::twoparty::VatId;

// A password login, or a certificate login when certificateFile is set.
struct Credentials {
  std::u16string user, domain, password;
  std::string certificateFile, keyFile;
};

using LoginAnswer = ComputerLogin::Answer<cvwire::Broker::Client>;

// I/O thread: the login's answer (the broker when it succeeded).
kj::Promise<LoginAnswer> SendLogin(cvwire::Login::Client login, const Credentials& credentials) {
  return ComputerLogin::Open<cvwire::Broker::Client>(
      login, StoredCredentials{credentials.user, credentials.domain, credentials.password},
      credentials.certificateFile, credentials.keyFile,
      [](cvwire::Login::Client& login, kj::Array<kj::byte> user, kj::Array<kj::byte> domain,
         kj::Array<kj::byte> password) {
        auto request = login.logonRequest();
        request.setUser(kj::mv(user));
        request.setDomain(kj::mv(domain));
        request.setPassword(kj::mv(password));
        return request.send().then([](capnp::Response<cvwire::Login::LogonResults>&& response) {
          return LoginAnswer(response.getHr(), response.getBroker());
        });
      },
      [](cvwire::Login::Client& login, kj::Array<kj::byte> der, kj::Array<kj::byte> signature) {
        auto request = login.logonWithCertificateRequest();
        request.setCertificate(kj::mv(der));
        request.setSignature(kj::mv(signature));
        return request.send().then([](capnp::Response<cvwire::Login::LogonWithCertificateResults>&& answer) {
          return LoginAnswer(answer.getHr(), answer.getBroker());
        });
      });
}

std::u16string IdentityText(const USHORT* text, ULONG length, ULONG flags) {
  if (!text) return {};
  if (flags & SEC_WINNT_AUTH_IDENTITY_ANSI) {
    const auto* bytes = reinterpret_cast<const char*>(text);
    return Utf8ToWide(std::string(bytes, length));
  }
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

Credentials CredentialsOf(const COAUTHIDENTITY* identity) {
  Credentials credentials;
  if (!identity) return credentials;
  credentials.user = IdentityText(identity->User, identity->UserLength, identity->Flags);
  credentials.domain = IdentityText(identity->Domain, identity->DomainLength, identity->Flags);
  credentials.password = IdentityText(identity->Password, identity->PasswordLength, identity->Flags);
  return credentials;
}

// The other computer as the calls it makes back into this process see it: no account of this computer.
std::shared_ptr<CvCallerIdentity> RemotePeer() {
  auto peer = std::make_shared<CvCallerIdentity>();
  peer->uid = peer->gid = UINT32_MAX;
  peer->pid = -1;
  peer->logonType = 3;  // NETWORK
  return peer;
}

// One logged-on connection to another computer (I/O thread only).
struct RemoteClientSide {
  ComputerLink link;
  cvwire::Broker::Client broker = nullptr;
  std::shared_ptr<CvCallerIdentity> peer = RemotePeer();
};

// The logged-on connections by endpoint and identity (I/O thread only).
std::map<std::string, RemoteClientSide*>& RemoteConnections() {
  static auto* connections = new std::map<std::string, RemoteClientSide*>;
  return *connections;
}

// I/O thread: a new connection to endpoint, logged on with credentials. *hr gets the login's answer; the
// promise is rejected when the computer cannot be reached.
kj::Promise<RemoteClientSide*> LogOnTo(const ComputerEndpoint& endpoint, const Credentials& credentials,
                                       const std::string& key, HRESULT* hr) {
  auto side = kj::heap<RemoteClientSide>();
  auto opened = ComputerLink::Open(endpoint, &side->link);
  return opened.then([side = kj::mv(side), credentials, key, hr]() mutable {
        auto login = side->link.Login();
        return SendLogin(login, credentials).then(
            [side = kj::mv(side), key, hr](LoginAnswer&& answer) mutable -> RemoteClientSide* {
              *hr = answer.first;
              if (FAILED(*hr)) return nullptr;  // the connection ends with side
              side->broker = kj::mv(answer.second);
              RemoteClientSide* raw = side.get();
              RemoteConnections()[key] = raw;
              RpcLoop::Instance().Detach(side->link.network->onDisconnect()
                                             .then([key, raw] {
                                               auto& all = RemoteConnections();
                                               auto it = all.find(key);
                                               if (it != all.end() && it->second == raw) all.erase(it);
                                             })
                                             .attach(kj::mv(side)));
              return raw;
            });
      });
}

std::string ConnectionKey(const ComputerEndpoint& endpoint, const Credentials& credentials) {
  return endpoint.address + '\n' + WideToUtf8(credentials.user) + '\n' + WideToUtf8(credentials.domain) + '\n' +
         WideToUtf8(credentials.password) + '\n' + credentials.certificateFile;
}

struct Asking {
  HANDLE done = nullptr;
  HRESULT hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  ComPtr<IUnknown> object;
};

// I/O thread: the class object of clsid through a logged-on connection (kept or new), imported for home.
kj::Promise<void> Ask(const ComputerEndpoint& endpoint, const Credentials& credentials, const GUID& clsid,
                      CvApartment* home, Asking* asking) {
  const std::string key = ConnectionKey(endpoint, credentials);
  auto found = RemoteConnections().find(key);
  kj::Promise<RemoteClientSide*> side = found != RemoteConnections().end()
                                            ? kj::Promise<RemoteClientSide*>(found->second)
                                            : LogOnTo(endpoint, credentials, key, &asking->hr);
  return side.then([clsid, home, asking](RemoteClientSide* side) -> kj::Promise<void> {
    if (!side) return kj::READY_NOW;  // the login's refusal is in asking->hr
    auto request = side->broker.getClassObjectRequest();
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&clsid), sizeof clsid));
    auto peer = side->peer;
    return request.send().then(
        [asking, home, peer](capnp::Response<cvwire::Broker::GetClassObjectResults>&& response) {
          asking->hr = response.getHr();
          if (SUCCEEDED(asking->hr)) asking->object = RemoteObject::Import(response.getObject(), peer, home);
        });
  });
}

}  // namespace

HRESULT RemoteActivation::GetClassObject(const char16_t* computer, const COAUTHIDENTITY* identity, REFCLSID clsid,
                                         REFIID iid, void** ppv) {
  *ppv = nullptr;
  ComputerEndpoint endpoint;
  if (!computer || !ComputerDirectory::Resolve(computer, &endpoint)) {
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  }
  Credentials credentials = CredentialsOf(identity);
  StoredCredentials stored;
  // Without an identity: this computer's certificate for that one, else what the user stored for it.
  if (!identity && !endpoint.clientCertificateFile.empty()) {
    credentials.certificateFile = endpoint.clientCertificateFile;
    credentials.keyFile = endpoint.clientKeyFile;
  } else if (!identity && StoredCredentials::Read(computer, &stored)) {
    credentials = Credentials{stored.user, stored.domain, stored.password, {}, {}};
  }
  Asking asking;
  asking.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!asking.done) return E_OUTOFMEMORY;
  const GUID id = clsid;
  CvApartment* home = CvAcquireCurrentApartment();  // the class object's proxy is for the caller's apartment
  RpcLoop& loop = RpcLoop::Instance();
  loop.Post([&] {
    loop.Detach(kj::evalNow([&] { return Ask(endpoint, credentials, id, home, &asking); })
                    .then([&asking] { SetEvent(asking.done); },
                          [&asking](kj::Exception&&) {
                            asking.hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
                            SetEvent(asking.done);
                          }));
  });
  CvWaitServingCalls(asking.done);
  CloseHandle(asking.done);
  CvReleaseApartment(home);
  if (FAILED(asking.hr)) return asking.hr;
  return asking.object->QueryInterface(iid, ppv);
}
