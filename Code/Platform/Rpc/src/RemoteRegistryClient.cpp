#include "RemoteRegistryClient.h"

#include "ComputerLink.h"
#include "ComputerLogin.h"
#include "IoThreadWait.h"
#include "RpcLoop.h"
#include "StoredCredentials.h"
#include "WireText.h"

#include <Base/Errors.h>
#include <Registry/RemoteRegistryHooks.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Registry = cvwire::RemoteRegistry::Client;

// A logged-on connection to another computer's registry (I/O thread only).
struct Session {
  ComputerLink link;
  Registry registry = nullptr;
};

std::map<uint64_t, kj::Own<Session>>& Sessions() {  // I/O thread only
  static auto* sessions = new std::map<uint64_t, kj::Own<Session>>;
  return *sessions;
}

struct RemoteKey {
  uint64_t session = 0;
  uint32_t root = 0;
  std::u16string path;
};

// The keys handed out. Their handles are 2 modulo 4, never a handle of the local key table (multiples of 4).
std::mutex gMutex;
std::map<uintptr_t, RemoteKey> gKeys;           // gMutex
std::map<uint64_t, unsigned> gSessionKeys;      // open keys per session; gMutex
uintptr_t gNextHandle = 0x40000002;             // gMutex
uint64_t gNextSession = 1;                      // gMutex

HKEY AddKey(RemoteKey key) {
  std::lock_guard lock(gMutex);
  const uintptr_t handle = gNextHandle;
  gNextHandle += 4;
  ++gSessionKeys[key.session];
  gKeys.emplace(handle, std::move(key));
  return reinterpret_cast<HKEY>(handle);
}

bool FindKey(HKEY key, RemoteKey* out) {
  std::lock_guard lock(gMutex);
  auto it = gKeys.find(reinterpret_cast<uintptr_t>(key));
  if (it == gKeys.end()) return false;
  *out = it->second;
  return true;
}

// Runs start on the I/O thread and waits for the status it settles on; ERROR_BAD_NETPATH when it fails (the
// computer is unreachable or the connection is gone).
LSTATUS Await(const std::function<kj::Promise<LSTATUS>()>& start) {
  return IoThreadWait::For<LSTATUS>(start, ERROR_BAD_NETPATH);
}

// op on the registry of key's connection.
LSTATUS OnKey(HKEY key, const std::function<kj::Promise<LSTATUS>(Registry&, const RemoteKey&)>& op) {
  RemoteKey remote;
  if (!FindKey(key, &remote)) return ERROR_INVALID_HANDLE;
  return Await([&]() -> kj::Promise<LSTATUS> {
    auto it = Sessions().find(remote.session);
    if (it == Sessions().end()) return static_cast<LSTATUS>(ERROR_BAD_NETPATH);
    return op(it->second->registry, remote);
  });
}

std::u16string Join(const std::u16string& path, const char16_t* sub) {
  if (!sub || !*sub) return path;
  return path.empty() ? std::u16string(sub) : path + u"\\" + sub;
}

using RegistryAnswer = ComputerLogin::Answer<Registry>;

// I/O thread: the registry login's answer.
kj::Promise<RegistryAnswer> OpenRegistry(cvwire::Login::Client login, const ComputerEndpoint& endpoint,
                                         const StoredCredentials& credentials) {
  return ComputerLogin::Open<Registry>(
      login, credentials, endpoint.clientCertificateFile, endpoint.clientKeyFile,
      [](cvwire::Login::Client& login, kj::Array<kj::byte> user, kj::Array<kj::byte> domain,
         kj::Array<kj::byte> password) {
        auto request = login.openRegistryRequest();
        request.setUser(kj::mv(user));
        request.setDomain(kj::mv(domain));
        request.setPassword(kj::mv(password));
        return request.send().then([](capnp::Response<cvwire::Login::OpenRegistryResults>&& response) {
          return RegistryAnswer(response.getHr(), response.getRegistry());
        });
      },
      [](cvwire::Login::Client& login, kj::Array<kj::byte> der, kj::Array<kj::byte> signature) {
        auto request = login.openRegistryWithCertificateRequest();
        request.setCertificate(kj::mv(der));
        request.setSignature(kj::mv(signature));
        return request.send().then(
            [](capnp::Response<cvwire::Login::OpenRegistryWithCertificateResults>&& answer) {
              return RegistryAnswer(answer.getHr(), answer.getRegistry());
            });
      });
}

LSTATUS Connect(const char16_t* machine, HKEY root, HKEY* out) {
  ComputerEndpoint endpoint;
  if (!ComputerDirectory::Resolve(machine, &endpoint)) return ERROR_BAD_NETPATH;
  StoredCredentials credentials;
  if (endpoint.clientCertificateFile.empty() && !StoredCredentials::Read(machine, &credentials)) {
    return ERROR_ACCESS_DENIED;
  }
  uint64_t id = 0;
  {
    std::lock_guard lock(gMutex);
    id = gNextSession++;
  }
  const LSTATUS status = Await([&]() -> kj::Promise<LSTATUS> {
    auto session = kj::heap<Session>();
    auto opened = ComputerLink::Open(endpoint, &session->link);
    return opened.then([&credentials, &endpoint, id, session = kj::mv(session)]() mutable {
      return OpenRegistry(session->link.Login(), endpoint, credentials).then(
          [id, session = kj::mv(session)](RegistryAnswer&& answer) mutable {
            if (FAILED(answer.first)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
            session->registry = kj::mv(answer.second);
            Sessions()[id] = kj::mv(session);
            return static_cast<LSTATUS>(ERROR_SUCCESS);
          });
    });
  });
  if (status != ERROR_SUCCESS) return status;
  *out = AddKey(RemoteKey{id, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root)), u""});
  return ERROR_SUCCESS;
}

bool OwnsKey(HKEY key) {
  std::lock_guard lock(gMutex);
  return gKeys.count(reinterpret_cast<uintptr_t>(key)) != 0;
}

LSTATUS OpenOrCreate(HKEY key, const char16_t* subKey, bool create, HKEY* out, DWORD* disposition) {
  RemoteKey remote;
  if (!FindKey(key, &remote)) return ERROR_INVALID_HANDLE;
  const std::u16string path = Join(remote.path, subKey);
  DWORD made = 0;
  const LSTATUS status = OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.openKeyRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(path));
    request.setCreate(create);
    return request.send().then([&](auto&& response) {
      made = response.getDisposition();
      return static_cast<LSTATUS>(response.getStatus());
    });
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = made;
  *out = AddKey(RemoteKey{remote.session, remote.root, path});
  return ERROR_SUCCESS;
}

LSTATUS OpenKey(HKEY key, const char16_t* subKey, REGSAM, HKEY* out) {
  return OpenOrCreate(key, subKey, false, out, nullptr);
}

LSTATUS CreateKey(HKEY key, const char16_t* subKey, REGSAM, HKEY* out, DWORD* disposition) {
  return OpenOrCreate(key, subKey, true, out, disposition);
}

// Value data into the caller's buffer as the local functions give it: the size alone without a buffer,
// ERROR_MORE_DATA (and the size) when it does not fit.
LSTATUS GiveData(const std::vector<BYTE>& data, BYTE* to, DWORD* size) {
  if (!size) return ERROR_SUCCESS;
  const DWORD room = *size;
  *size = static_cast<DWORD>(data.size());
  if (!to) return ERROR_SUCCESS;
  if (room < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(to, data.data(), data.size());
  return ERROR_SUCCESS;
}

// A name into the caller's buffer of *length characters (its NUL included); ERROR_MORE_DATA when it does not fit.
LSTATUS GiveName(const std::u16string& name, char16_t* to, DWORD* length) {
  if (!to || !length) return ERROR_INVALID_PARAMETER;
  if (name.size() >= *length) return ERROR_MORE_DATA;
  std::memcpy(to, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

std::vector<BYTE> DataOf(capnp::Data::Reader data) { return std::vector<BYTE>(data.begin(), data.end()); }

LSTATUS QueryValue(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* cbData) {
  DWORD got = 0;
  std::vector<BYTE> bytes;
  const LSTATUS status = OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.queryValueRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setName(WireTextBytes(name ? name : u""));
    return request.send().then([&](auto&& response) {
      got = response.getType();
      bytes = DataOf(response.getData());
      return static_cast<LSTATUS>(response.getStatus());
    });
  });
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = got;
  return GiveData(bytes, data, cbData);
}

LSTATUS SetValue(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD cbData) {
  return OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.setValueRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setName(WireTextBytes(name ? name : u""));
    request.setType(type);
    request.setData(kj::arrayPtr(data, cbData));
    return request.send().then([](auto&& response) { return static_cast<LSTATUS>(response.getStatus()); });
  });
}

LSTATUS DeleteValue(HKEY key, const char16_t* name) {
  return OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.deleteValueRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setName(WireTextBytes(name ? name : u""));
    return request.send().then([](auto&& response) { return static_cast<LSTATUS>(response.getStatus()); });
  });
}

LSTATUS DeleteKey(HKEY key, const char16_t* subKey) {
  return OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.deleteKeyRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setName(WireTextBytes(subKey));
    return request.send().then([](auto&& response) { return static_cast<LSTATUS>(response.getStatus()); });
  });
}

LSTATUS EnumKey(HKEY key, DWORD index, char16_t* name, DWORD* cchName) {
  std::u16string found;
  const LSTATUS status = OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.enumKeyRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setIndex(index);
    return request.send().then([&](auto&& response) {
      const LSTATUS answered = response.getStatus();
      if (answered == ERROR_SUCCESS && !WireText(response.getName(), &found)) return static_cast<LSTATUS>(ERROR_INVALID_DATA);
      return answered;
    });
  });
  return status == ERROR_SUCCESS ? GiveName(found, name, cchName) : status;
}

LSTATUS EnumValue(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* type, BYTE* data, DWORD* cbData) {
  std::u16string found;
  DWORD got = 0;
  std::vector<BYTE> bytes;
  const LSTATUS status = OnKey(key, [&](Registry& registry, const RemoteKey& k) {
    auto request = registry.enumValueRequest();
    request.setRoot(k.root);
    request.setPath(WireTextBytes(k.path));
    request.setIndex(index);
    return request.send().then([&](auto&& response) {
      const LSTATUS answered = response.getStatus();
      got = response.getType();
      bytes = DataOf(response.getData());
      // The default value's name is empty.
      if (answered == ERROR_SUCCESS && response.getName().size() && !WireText(response.getName(), &found)) {
        return static_cast<LSTATUS>(ERROR_INVALID_DATA);
      }
      return answered;
    });
  });
  if (status != ERROR_SUCCESS) return status;
  if (LSTATUS named = GiveName(found, name, cchName); named != ERROR_SUCCESS) return named;
  if (type) *type = got;
  return GiveData(bytes, data, cbData);
}

LSTATUS CloseKey(HKEY key) {
  uint64_t unused = 0;
  {
    std::lock_guard lock(gMutex);
    auto it = gKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == gKeys.end()) return ERROR_INVALID_HANDLE;
    const uint64_t session = it->second.session;
    gKeys.erase(it);
    if (--gSessionKeys[session] == 0) {
      gSessionKeys.erase(session);
      unused = session;
    }
  }
  // The last key of a connection closes it.
  if (unused) RpcLoop::Instance().Post([unused] { Sessions().erase(unused); });
  return ERROR_SUCCESS;
}

const CvRemoteRegistryHooks kHooks = {&Connect,  &OwnsKey,     &OpenKey, &CreateKey, &QueryValue, &SetValue,
                                      &DeleteValue, &EnumKey, &EnumValue, &CloseKey, &DeleteKey};

}  // namespace

const CvRemoteRegistryHooks* RemoteRegistryClient::Hooks() { return &kHooks; }
