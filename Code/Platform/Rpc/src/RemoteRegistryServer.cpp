#include "RemoteRegistryServer.h"

#include "WireText.h"

#include <Base/Errors.h>
#include <Registry/Registry.h>
#include <Security/Access.h>
#include <Security/AccountDirectory.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The built-in Administrators group, S-1-5-32-544, in its binary form.
const std::vector<uint8_t> kAdministratorsSid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};

// What one registry call answers.
struct Answer {
  LSTATUS status = ERROR_SUCCESS;
  DWORD type = 0;
  DWORD disposition = 0;
  std::vector<BYTE> data;
  std::u16string name;
};

// A key named on the wire: its root and path, checked before anything runs.
struct KeyName {
  HKEY root = nullptr;
  std::u16string path;
  LSTATUS status = ERROR_SUCCESS;
};

KeyName ReadKeyName(uint32_t root, capnp::Data::Reader path) {
  KeyName key;
  if (root == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE))) key.root = HKEY_LOCAL_MACHINE;
  else if (root == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_USERS))) key.root = HKEY_USERS;
  else key.status = ERROR_INVALID_HANDLE;
  if (key.status == ERROR_SUCCESS && !WireText(path, &key.path)) key.status = ERROR_INVALID_PARAMETER;
  return key;
}

// work, run as the caller's account (a NETWORK logon) on this thread, while that account may be served and is an
// administrator.
Answer AsAccount(const CvCallerIdentity& caller, const std::function<Answer()>& work) {
  HANDLE token = nullptr;
  Answer answer;
  answer.status = ERROR_ACCESS_DENIED;
  if (FAILED(CvAdmitCaller(caller)) || !CvCreateTokenForUid(caller.uid, LOGON32_LOGON_NETWORK, &token)) {
    return answer;
  }
  const bool impersonating = ImpersonateLoggedOnUser(token);
  CloseHandle(token);
  if (!impersonating) return answer;
  BOOL administrator = FALSE;
  PSID administrators = const_cast<uint8_t*>(kAdministratorsSid.data());
  if (CheckTokenMembership(nullptr, administrators, &administrator) && administrator) answer = work();
  RevertToSelf();
  return answer;
}

// work off the I/O thread, as the caller; a damaged key name answers at once.
kj::Promise<Answer> Run(std::shared_ptr<CvCallerIdentity> caller, const KeyName& key, std::function<Answer()> work) {
  if (key.status != ERROR_SUCCESS) {
    Answer answer;
    answer.status = key.status;
    return answer;
  }
  auto paf = kj::newPromiseAndCrossThreadFulfiller<Answer>();
  auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<Answer>>>(kj::mv(paf.fulfiller));
  std::thread([fulfiller, caller = std::move(caller), work = std::move(work)] {
    (*fulfiller)->fulfill(AsAccount(*caller, work));
  }).detach();
  return kj::mv(paf.promise);
}

// work on the key opened with sam; the key's own status when it cannot be opened.
Answer OnKey(const KeyName& key, REGSAM sam, const std::function<void(HKEY, Answer*)>& work) {
  Answer answer;
  HKEY opened = nullptr;
  answer.status = RegOpenKeyExW(key.root, key.path.c_str(), 0, sam, &opened);
  if (answer.status != ERROR_SUCCESS) return answer;
  work(opened, &answer);
  RegCloseKey(opened);
  return answer;
}

kj::ArrayPtr<const kj::byte> Bytes(const std::vector<BYTE>& data) { return kj::arrayPtr(data.data(), data.size()); }

}  // namespace

bool RemoteRegistryServer::IsAdministrator(const std::u16string& user) {
  const auto account = cvsec::FindDirectoryUser(user);
  if (!account) return false;
  for (const std::u16string& name : cvsec::DirectoryGroupsOfUser(*account)) {
    const auto group = cvsec::FindDirectoryGroup(name);
    if (group && group->builtin && group->sid == kAdministratorsSid) return true;
  }
  return false;
}

kj::Promise<void> RemoteRegistryServer::openKey(OpenKeyContext context) {
  auto params = context.getParams();
  const KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  const bool create = params.getCreate();
  return Run(caller_, key, [key, create] {
           Answer answer;
           HKEY opened = nullptr;
           answer.status = create ? RegCreateKeyExW(key.root, key.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                    nullptr, &opened, &answer.disposition)
                                  : RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_READ, &opened);
           if (answer.status == ERROR_SUCCESS) RegCloseKey(opened);
           return answer;
         })
      .then([context](Answer answer) mutable {
        context.getResults().setStatus(answer.status);
        context.getResults().setDisposition(answer.disposition);
      });
}

kj::Promise<void> RemoteRegistryServer::queryValue(QueryValueContext context) {
  auto params = context.getParams();
  KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  std::u16string name;
  if (!WireText(params.getName(), &name)) key.status = ERROR_INVALID_PARAMETER;
  return Run(caller_, key, [key, name] {
           return OnKey(key, KEY_QUERY_VALUE, [&](HKEY opened, Answer* answer) {
             DWORD size = 0;
             answer->status = RegQueryValueExW(opened, name.c_str(), nullptr, &answer->type, nullptr, &size);
             while (answer->status == ERROR_SUCCESS || answer->status == ERROR_MORE_DATA) {
               answer->data.resize(size);
               answer->status =
                   RegQueryValueExW(opened, name.c_str(), nullptr, &answer->type, answer->data.data(), &size);
               if (answer->status == ERROR_SUCCESS) {
                 answer->data.resize(size);
                 break;
               }
             }
           });
         })
      .then([context](Answer answer) mutable {
        auto results = context.getResults();
        results.setStatus(answer.status);
        results.setType(answer.type);
        results.setData(Bytes(answer.data));
      });
}

kj::Promise<void> RemoteRegistryServer::setValue(SetValueContext context) {
  auto params = context.getParams();
  KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  std::u16string name;
  if (!WireText(params.getName(), &name)) key.status = ERROR_INVALID_PARAMETER;
  const DWORD type = params.getType();
  const auto wire = params.getData();
  std::vector<BYTE> data(wire.begin(), wire.end());
  return Run(caller_, key, [key, name, type, data = std::move(data)] {
           return OnKey(key, KEY_SET_VALUE, [&](HKEY opened, Answer* answer) {
             answer->status =
                 RegSetValueExW(opened, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
           });
         })
      .then([context](Answer answer) mutable { context.getResults().setStatus(answer.status); });
}

kj::Promise<void> RemoteRegistryServer::deleteValue(DeleteValueContext context) {
  auto params = context.getParams();
  KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  std::u16string name;
  if (!WireText(params.getName(), &name)) key.status = ERROR_INVALID_PARAMETER;
  return Run(caller_, key, [key, name] {
           return OnKey(key, KEY_SET_VALUE, [&](HKEY opened, Answer* answer) {
             answer->status = RegDeleteValueW(opened, name.c_str());
           });
         })
      .then([context](Answer answer) mutable { context.getResults().setStatus(answer.status); });
}

kj::Promise<void> RemoteRegistryServer::deleteKey(DeleteKeyContext context) {
  auto params = context.getParams();
  KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  std::u16string name;
  if (!WireText(params.getName(), &name) || name.empty()) key.status = ERROR_INVALID_PARAMETER;
  return Run(caller_, key, [key, name] {
           return OnKey(key, KEY_CREATE_SUB_KEY, [&](HKEY opened, Answer* answer) {
             answer->status = RegDeleteKeyW(opened, name.c_str());
           });
         })
      .then([context](Answer answer) mutable { context.getResults().setStatus(answer.status); });
}

kj::Promise<void> RemoteRegistryServer::enumKey(EnumKeyContext context) {
  auto params = context.getParams();
  const KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  const DWORD index = params.getIndex();
  return Run(caller_, key, [key, index] {
           return OnKey(key, KEY_ENUMERATE_SUB_KEYS, [&](HKEY opened, Answer* answer) {
             char16_t name[256];
             DWORD length = 256;
             answer->status = RegEnumKeyExW(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr);
             if (answer->status == ERROR_SUCCESS) answer->name.assign(name, length);
           });
         })
      .then([context](Answer answer) mutable {
        context.getResults().setStatus(answer.status);
        context.getResults().setName(WireTextBytes(answer.name));
      });
}

kj::Promise<void> RemoteRegistryServer::enumValue(EnumValueContext context) {
  auto params = context.getParams();
  const KeyName key = ReadKeyName(params.getRoot(), params.getPath());
  const DWORD index = params.getIndex();
  return Run(caller_, key, [key, index] {
           return OnKey(key, KEY_QUERY_VALUE, [&](HKEY opened, Answer* answer) {
             std::vector<char16_t> name(16384);
             DWORD length = static_cast<DWORD>(name.size());
             DWORD size = 0;
             answer->status =
                 RegEnumValueW(opened, index, name.data(), &length, nullptr, &answer->type, nullptr, &size);
             if (answer->status != ERROR_SUCCESS) return;
             answer->data.resize(size);
             length = static_cast<DWORD>(name.size());
             answer->status = RegEnumValueW(opened, index, name.data(), &length, nullptr, &answer->type,
                                            answer->data.data(), &size);
             if (answer->status != ERROR_SUCCESS) return;
             answer->data.resize(size);
             answer->name.assign(name.data(), length);
           });
         })
      .then([context](Answer answer) mutable {
        auto results = context.getResults();
        results.setStatus(answer.status);
        results.setName(WireTextBytes(answer.name));
        results.setType(answer.type);
        results.setData(Bytes(answer.data));
      });
}
