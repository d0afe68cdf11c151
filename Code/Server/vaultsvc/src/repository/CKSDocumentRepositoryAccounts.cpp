// The accounts a client may grant rights to and how users are shown. Groups come either from the user database
// (when the "UseICSecurityGroups" switch is set) or from the computer's domain and this computer: the domain's
// global groups as its controller lists them (the domain's name, a backslash and the group's name), then the local
// groups (the computer's name, a backslash and the group's name); a controller that cannot be asked leaves the
// local groups alone. "UserGroupPrefix" limits the list to the groups that begin with it and takes it off their
// names. Full names come from the user database; a user it does not know is shown by account.
#include "repository/CKSDocumentRepository.h"

#include "environment/KsAccountDomains.h"
#include "KsProductRoot.h"
#include "edm/KsUserDisplayName.h"
#include "KsUserGroupCache.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Directory/NetApi.h>
#include <Registry/Registry.h>
#include <objsrv/KsomSection.h>
#include <userdb/UserDatabaseProvider.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kDcNotFound = 2453;
constexpr DWORD kNetworkUnreachable = 1231;
constexpr DWORD kPrefixBytes = 512;

// A DWORD under HKLM\<product root><subkey>; fallback when the key or value is missing or of another type.
DWORD ReadSetting(const char16_t* subkey, const char16_t* name, DWORD fallback) {
  const std::u16string path = std::u16string(KsGetProductRoot()) + subkey;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD ? value : fallback;
}

// "UserGroupPrefix" under the server key; empty when missing, of another type or longer than its buffer.
std::u16string ReadGroupPrefix() {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t buffer[kPrefixBytes / sizeof(char16_t)] = {};
  DWORD type = 0, size = kPrefixBytes;
  const LONG status = RegQueryValueExW(key, u"UserGroupPrefix", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                       &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  buffer[kPrefixBytes / sizeof(char16_t) - 1] = 0;
  return buffer;
}

HRESULT FromNetStatus(DWORD status) {
  return static_cast<LONG>(status) < 0 ? static_cast<HRESULT>(status) : HRESULT_FROM_WIN32(status);
}

struct NetBufferGuard {
  BYTE* data = nullptr;
  ~NetBufferGuard() {
    if (data) NetApiBufferFree(data);
  }
};

// Adds "<owner>\<name without the prefix>" when name begins with the prefix (compared with case counting).
void AddGroup(const std::u16string& owner, std::u16string_view name, const std::u16string& prefix,
              std::vector<std::u16string>& names) {
  if (name.substr(0, prefix.size()) != prefix) return;
  names.push_back(owner + u"\\" + std::u16string(name.substr(prefix.size())));
}

// The global groups of the domain that controller serves, as "<domain>\<group>" in the controller's order. A
// controller that cannot be asked adds nothing: the list is then this computer's groups alone.
void AddDomainGroups(const std::u16string& controller, const std::u16string& prefix,
                     std::vector<std::u16string>& names) {
  NetBufferGuard info;
  if (NetWkstaGetInfo(controller.c_str(), 100, &info.data) != 0 || !info.data) return;
  const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(info.data);
  const std::u16string domain = workstation->wki100_langroup ? workstation->wki100_langroup : u"";
  std::vector<std::u16string> found;
  DWORD index = 0;
  for (;;) {
    NetBufferGuard page;
    DWORD returned = 0;
    const DWORD status = NetQueryDisplayInformation(controller.c_str(), 3, index, 100, MAX_PREFERRED_LENGTH,
                                                    &returned, reinterpret_cast<void**>(&page.data));
    if (status != 0 && status != ERROR_MORE_DATA) return;
    const auto* groups = reinterpret_cast<const NET_DISPLAY_GROUP*>(page.data);
    for (DWORD i = 0; i < returned && groups; ++i) {
      if (groups[i].grpi3_name) AddGroup(domain, groups[i].grpi3_name, prefix, found);
      index = groups[i].grpi3_next_index;
    }
    if (status != ERROR_MORE_DATA || returned == 0) break;
  }
  names.insert(names.end(), found.begin(), found.end());
}

}  // namespace

HRESULT CKSDocumentRepository::get_UsesICSecurityGroups(VARIANT_BOOL* uses) {
  if (!uses) return Error().Raise(E_POINTER);
  *uses = ReadSetting(u"\\OML", u"UseICSecurityGroups", 0) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::IsFQDNSSupported(VARIANT_BOOL* supported) {
  if (!supported) return Error().Raise(E_POINTER);
  *supported = ReadSetting(u"\\Server", u"EnableFQDNS", 0) == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::GetUserGroups(VARIANT* groups) {
  return Error().Guard([&] {
    if (!groups) return Error().Raise(E_POINTER);
    VariantInit(groups);
    // Read once: the cache keeps its lists for the timeout the process started with.
    static const DWORD timeout = ReadSetting(u"\\OML", u"UserGroupCacheTimeout", 0);
    repository::KsUserGroupCache& cache = repository::KsUserGroupCache::Process();
    bool claimed = false;
    HRESULT hr = cache.Get(timeout, groups, &claimed);
    if (hr == S_OK) return hr;
    if (FAILED(hr)) return Error().Raise(hr);
    hr = ReadSetting(u"\\OML", u"UseICSecurityGroups", 0) ? UserDatabaseGroups(groups) : LocalUserGroups(groups);
    if (FAILED(hr)) {
      if (claimed) cache.Abandon();
      return hr;
    }
    if (FAILED(hr = cache.Store(timeout, *groups))) {
      VariantClear(groups);
      return Error().Raise(hr);
    }
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::UserDatabaseGroups(VARIANT* groups) {
  ComPtr<IICUserDB4> database;
  HRESULT hr = CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB4,
                                reinterpret_cast<void**>(&database));
  if (FAILED(hr)) return Error().Raise(hr);
  return Error().TakeOverFailure(database->GetGroupNames(groups), database.Get());
}

HRESULT CKSDocumentRepository::LocalUserGroups(VARIANT* groups) {
  std::u16string controller;
  const DWORD found = edm::KsGetDomainControllerName(nullptr, nullptr, &controller, false);
  if (found != 0 && found != kDcNotFound && found != kNetworkUnreachable) return Error().Raise(FromNetStatus(found));
  const std::u16string prefix = ReadGroupPrefix();
  std::vector<std::u16string> names;
  // On a computer in a domain the domain's global groups come first.
  if (found == 0) AddDomainGroups(controller, prefix, names);
  NetBufferGuard buffer;
  DWORD read = 0, total = 0;
  if (NetLocalGroupEnum(nullptr, 0, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr) != 0) {
    return Error().Raise(E_FAIL);
  }
  const std::u16string computer = edm::KsGetLocalComputerName();
  const auto* entries = reinterpret_cast<const LOCALGROUP_INFO_0*>(buffer.data);
  for (DWORD i = 0; i < read; ++i) AddGroup(computer, entries[i].lgrpi0_name, prefix, names);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BSTR text = SysAllocStringLen(names[i].data(), static_cast<UINT>(names[i].size()));
    const HRESULT hr = text ? SafeArrayPutElement(array, &i, text) : E_OUTOFMEMORY;
    SysFreeString(text);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  groups->vt = VT_ARRAY | VT_BSTR;
  groups->parray = array;
  return S_OK;
}

HRESULT CKSDocumentRepository::GetFullUserName(BSTR account, VARIANT_BOOL formatted, BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_POINTER);
    *name = nullptr;
    if (!account) return Error().Raise(E_INVALIDARG);
    // A user database that is missing or does not know the account leaves the full name empty: the account is
    // shown instead.
    BStr fullName;
    ComPtr<IICUserDB5> database;
    if (SUCCEEDED(CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB5,
                                   reinterpret_cast<void**>(&database))) &&
        FAILED(database->GetDisplayName(account, &fullName))) {
      fullName.Attach(nullptr);
    }
    Error().Clear();
    const std::u16string_view accountText(account, SysStringLen(account));
    std::u16string text;
    if (formatted) {
      DWORD format = ReadSetting(u"\\Server\\UserDatabase", u"UserNameFormat", 0);
      if (format > 3) format = 0;
      text = edm::KsUserDisplayName(format, accountText, fullName.View(), {}, {});
    } else {
      text = fullName.Length() ? std::u16string(fullName.View()) : std::u16string(accountText);
    }
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

HRESULT CKSDocumentRepository::ValidateICUserDBObjectName(BSTR name, LONG* kind) {
  return Error().Guard([&] {
    if (!kind) return Error().Raise(E_POINTER);
    *kind = 0;
    ComPtr<IICUserDB4> database;
    HRESULT hr = CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB4,
                                  reinterpret_cast<void**>(&database));
    if (FAILED(hr)) return Error().Raise(hr);
    return Error().TakeOverFailure(database->GetObjectType(name, kind), database.Get());
  });
}

namespace {

constexpr DWORD kUserNotFound = 2221;
constexpr DWORD kGroupNotFound = 2220;

// Asks server (null: this computer) for the account; a controller that does not know it hands the question to
// this computer when no domain was named.
DWORD AskAccount(const char16_t* server, const std::u16string& account, LONG kind, bool fallBackHere) {
  BYTE* buffer = nullptr;
  DWORD status = 0;
  if (kind == 0) {
    status = NetUserGetInfo(server, account.c_str(), 0, &buffer);
    if (server && status == kUserNotFound && fallBackHere) {
      if (buffer) NetApiBufferFree(buffer);
      buffer = nullptr;
      status = NetUserGetInfo(nullptr, account.c_str(), 0, &buffer);
    }
  } else if (server) {
    status = NetGroupGetInfo(server, account.c_str(), 0, &buffer);
    if (status == kGroupNotFound && fallBackHere) {
      if (buffer) NetApiBufferFree(buffer);
      buffer = nullptr;
      status = NetLocalGroupGetInfo(nullptr, account.c_str(), 0, &buffer);
    }
  } else {
    status = NetLocalGroupGetInfo(nullptr, account.c_str(), 0, &buffer);
  }
  if (buffer) NetApiBufferFree(buffer);
  return status;
}

}  // namespace

HRESULT CKSDocumentRepository::get_ValidWindowsAccountName(BSTR name, LONG kind, VARIANT_BOOL* valid) {
  return Error().Guard([&] {
    if (!valid) return Error().Raise(E_POINTER);
    *valid = VARIANT_FALSE;
    if (!name || !*name) return Error().Raise(E_INVALIDARG);
    if (kind == 2) return Error().Raise(E_NOTIMPL);
    if (kind < 0 || kind > 2) return Error().Raise(E_INVALIDARG);
    const std::u16string text(name, SysStringLen(name));
    std::u16string domain, account = text;
    bool domainGiven = false;
    if (const size_t slash = text.find(u'\\'); slash != std::u16string::npos) {
      if (slash == 0 || text.find(u'\\', slash + 1) != std::u16string::npos) return Error().Raise(E_INVALIDARG);
      domain = text.substr(0, slash);
      account = text.substr(slash + 1);
      domainGiven = true;
    } else if (const size_t at = text.rfind(u'@'); at != std::u16string::npos) {
      account = text.substr(0, at);
      domain = text.substr(at + 1);
      domainGiven = true;
    }
    bool localOnly = false;
    if (domainGiven) {
      const std::u16string computer = edm::KsGetLocalComputerName();
      localOnly = computer.empty() || CvIEquals(computer, domain);
    }
    std::u16string controller;
    if (!localOnly) {
      const DWORD found = edm::KsGetDomainControllerName(nullptr, nullptr, &controller, false);
      if (found == kDcNotFound || found == kNetworkUnreachable) {
        // No domain: a name of another domain cannot be an account here.
        if (domainGiven) return Error().Raise(E_INVALIDARG);
        localOnly = true;
      } else if (found != 0) {
        return Error().Raise(FromNetStatus(found));
      } else if (domainGiven) {
        NetBufferGuard info;
        const DWORD status = NetWkstaGetInfo(controller.c_str(), 100, &info.data);
        if (status != 0) return Error().Raise(FromNetStatus(status));
        const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(info.data);
        if (!workstation->wki100_langroup || !CvIEquals(std::u16string(workstation->wki100_langroup), domain)) {
          return Error().Raise(E_INVALIDARG);
        }
      }
    }
    const DWORD status =
        AskAccount(localOnly ? nullptr : controller.c_str(), account, kind, !domainGiven);
    if (status != 0) return Error().Raise(FromNetStatus(status));
    *valid = VARIANT_TRUE;
    return S_OK;
  });
}
