#include "KsGroupMembership.h"

#include "CKSError.h"
#include "CLibrary.h"
#include "KsModuleServices.h"
#include "KsProductRoot.h"
#include "KsStringCache.h"

#include <Base/Time.h>
#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Directory/DsApi.h>
#include <Directory/NetApi.h>
#include <EventLog/EventLog.h>
#include <Engine/EngineQuery.h>
#include <Registry/Registry.h>
#include <Security/AccountChanges.h>
#include <Security/Accounts.h>
#include <objsrv/KsomSection.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The property every role-based entry is matched on: its internal name.
constexpr const OLECHAR kInternalNamePath[] = u"CommonPropertySet._INTERNALNAME";
constexpr ULONG kEqual = 1;
constexpr LONG kAny = 1;
constexpr size_t kMaxKeyLength = 255;
constexpr ULONGLONG kTicksPerMinute = 600000000ULL;  // 100-ns units
// The controller look-up asks for the flat name of a flat domain name, from the cache of controllers only.
constexpr ULONG kDcIsFlatName = 0x00010000;
constexpr ULONG kDcBackgroundOnly = 0x00000100;
constexpr UINT kUnknownUserMessage = 2007;
constexpr DWORD kUnknownUserEvent = 0xC0000100;

struct Settings {
  bool read = false;
  bool userDatabaseGroups = false;
  bool globalGroups = false;
  bool nestedGlobalGroups = false;
};

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

DWORD ReadOmlSwitch(HKEY key, const OLECHAR* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return 0;
  }
  return value;
}

// Read once per process, without a lock: a second reader reads the same values.
const Settings& ReadSettings() {
  Settings& settings = TheSettings();
  if (settings.read) return settings;
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenProductKey(u"\\OML", &key))) {
    settings.userDatabaseGroups = ReadOmlSwitch(key, u"UseICSecurityGroups") != 0;
    settings.globalGroups = ReadOmlSwitch(key, u"BrowseForGlobalGroups") != 0;
    settings.nestedGlobalGroups = ReadOmlSwitch(key, u"BrowseForNestedGlobalGroups") != 0;
    RegCloseKey(key);
  }
  settings.read = true;
  return settings;
}

// The computer's name that prefixes its local groups: the fully qualified DNS name when "EnableFQDNS" is exactly
// 1, else the NetBIOS name; empty when it cannot be read.
std::u16string LocalGroupPrefix() {
  bool fqdn = false;
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenProductKey(u"\\Server", &key))) {
    fqdn = ReadOmlSwitch(key, u"EnableFQDNS") == 1;
    RegCloseKey(key);
  }
  OLECHAR buffer[256] = {};
  DWORD size = 256;
  const BOOL done = fqdn ? GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size)
                         : GetComputerNameW(buffer, &size);
  return done ? std::u16string(buffer, size) : std::u16string();
}

struct CacheEntry {
  std::u16string key;
  std::vector<BStr> names;
  ULONGLONG expiry = 0;    // FILETIME ticks (UTC); 0 with a time-out of 0
  uint64_t accounts = 0;  // the generation of the computer's accounts the names were looked up at
};

std::vector<CacheEntry>& Cache() {
  static std::vector<CacheEntry> cache;
  return cache;
}

ULONGLONG NowTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

DWORD TimeoutMinutes() {
  CLibrary* library = KsGetLibrary();
  return library ? library->UserGroupCacheTimeout() : 0;
}

CacheEntry* FindEntry(std::u16string_view key) {
  for (CacheEntry& entry : Cache()) {
    if (CvIEquals(entry.key, key)) return &entry;
  }
  return nullptr;
}

// The cached names of key when the entry is still valid: not expired, and looked up at the accounts' generation
// accounts (a group the user left or joined since shows at once, whatever the time-out).
bool CachedNames(std::u16string_view key, uint64_t accounts, std::vector<BStr>* names) {
  CReaderLock guard(KsGetModuleLocks().groupCache);
  const CacheEntry* entry = FindEntry(key);
  if (!entry || entry->accounts != accounts) return false;
  if (TimeoutMinutes() != 0 && NowTicks() >= entry->expiry) return false;
  *names = entry->names;
  return true;
}

void StoreNames(std::u16string_view key, uint64_t accounts, const std::vector<BStr>& names) {
  CWriterLock guard(KsGetModuleLocks().groupCache);
  CacheEntry* entry = FindEntry(key);
  if (!entry) {
    Cache().push_back(CacheEntry{std::u16string(key), {}, 0, 0});
    entry = &Cache().back();
  }
  entry->names = names;
  entry->accounts = accounts;
  const DWORD timeout = TimeoutMinutes();
  entry->expiry = timeout ? NowTicks() + timeout * kTicksPerMinute : 0;
}

struct NetBuffer {
  LPBYTE data = nullptr;
  ~NetBuffer() {
    if (data) NetApiBufferFree(data);
  }
};

HRESULT Win32Failure(CKSError& error, DWORD code) { return error.Raise(HRESULT_FROM_WIN32(code)); }

// The user as the directory knows it is not there: the administrator learns of it from the event log.
void ReportUnknownUser(const std::u16string& user) {
  const BSTR format = KsLoadStringCached(kUnknownUserMessage);
  if (!format) return;
  std::u16string text(format);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, user);
  const OLECHAR* strings[1] = {text.c_str()};
  KsReportEvent(1, strings, kUnknownUserEvent, EVENTLOG_ERROR_TYPE);
}

// The domain's global groups of user as "<domain>\<group>": none when the domain has no reachable controller.
HRESULT AddGlobalGroups(CKSError& error, const std::u16string& domain, const std::u16string& user,
                        std::vector<BStr>* names) {
  DOMAIN_CONTROLLER_INFOW* controller = nullptr;
  DWORD code = DsGetDcNameW(nullptr, domain.c_str(), nullptr, nullptr,
                            DS_RETURN_FLAT_NAME | kDcIsFlatName | kDcBackgroundOnly, &controller);
  if (code == ERROR_NO_SUCH_DOMAIN || code == NERR_DCNotFound || code == ERROR_NETWORK_UNREACHABLE) return S_OK;
  if (code != ERROR_SUCCESS) return Win32Failure(error, code);
  const std::u16string server = controller->DomainControllerName ? controller->DomainControllerName : u"";
  NetApiBufferFree(controller);
  NetBuffer groups;
  DWORD read = 0, total = 0;
  code = NetUserGetGroups(server.c_str(), user.c_str(), 0, &groups.data, MAX_PREFERRED_LENGTH, &read, &total);
  if (code != NERR_Success) return Win32Failure(error, code);
  if (read == 0) return S_OK;
  NetBuffer workstation;
  if (NetWkstaGetInfo(server.c_str(), 100, &workstation.data) != NERR_Success || !workstation.data) {
    return error.Raise(E_FAIL);
  }
  const OLECHAR* prefix = reinterpret_cast<WKSTA_INFO_100*>(workstation.data)->wki100_langroup;
  const auto* records = reinterpret_cast<const GROUP_USERS_INFO_0*>(groups.data);
  for (DWORD i = 0; i < read; ++i) {
    names->emplace_back(std::u16string(prefix ? prefix : u"") + u"\\" + records[i].grui0_name);
  }
  return S_OK;
}

// The computer's groups of the account (key is "domain\user") as "<computer>\<group>".
HRESULT AddLocalGroups(CKSError& error, const std::u16string& key, std::vector<BStr>* names) {
  NetBuffer groups;
  DWORD read = 0, total = 0;
  const DWORD code = NetUserGetLocalGroups(nullptr, key.c_str(), 0, LG_INCLUDE_INDIRECT, &groups.data,
                                           MAX_PREFERRED_LENGTH, &read, &total);
  if (code == NERR_UserNotFound) ReportUnknownUser(key);
  if (code != NERR_Success) return Win32Failure(error, code);
  const std::u16string prefix = LocalGroupPrefix();
  const auto* records = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(groups.data);
  for (DWORD i = 0; i < read; ++i) names->emplace_back(prefix + u"\\" + records[i].lgrui0_name);
  return S_OK;
}

HRESULT SectionUser(CKSError& error, IKSInternalSection* section, BStr& user) {
  if (!section) return error.Raise(E_UNEXPECTED);
  const HRESULT hr = section->get_User(&user);
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

HRESULT DirectoryNames(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                       const OLECHAR* logonName, std::vector<BStr>* names) {
  std::u16string domain, account, key;
  BStr user;
  if (userName) {
    key = logonName;
    const size_t slash = key.find(u'\\');
    if (slash == std::u16string::npos) return error.Raise(E_UNEXPECTED);
    domain = key.substr(0, slash);
    account = key.substr(slash + 1);
    user = BStr(userName);
  } else {
    if (!section) return error.Raise(E_UNEXPECTED);
    BStr logon;
    HRESULT hr = section->get_LoginName(&logon);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    const std::u16string_view text = logon.View();
    const size_t slash = text.find(u'\\');
    if (!logon.Get() || slash == std::u16string_view::npos) return error.Raise(E_POINTER);
    domain = std::u16string(text.substr(0, slash));
    account = std::u16string(text.substr(slash + 1));
    key = domain + u"\\" + account;
    if (key.size() > kMaxKeyLength) return error.Raise(E_UNEXPECTED);
    hr = SectionUser(error, section, user);
    if (FAILED(hr)) return hr;
  }
  const uint64_t accounts = cvsec::AccountsGeneration();  // taken before the look-up, which it then stands for
  if (CachedNames(key, accounts, names)) return S_OK;
  std::vector<BStr> built;
  built.push_back(user);
  built.emplace_back(u"*");
  HRESULT hr = S_OK;
  if (ReadSettings().globalGroups) hr = AddGlobalGroups(error, domain, account, &built);
  if (SUCCEEDED(hr)) hr = AddLocalGroups(error, key, &built);
  if (FAILED(hr)) return hr;
  StoreNames(key, accounts, built);
  *names = std::move(built);
  return S_OK;
}

HRESULT UserDatabaseNames(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                          std::vector<BStr>* names) {
  BStr user;
  if (userName) {
    user = BStr(userName);
  } else {
    HRESULT hr = SectionUser(error, section, user);
    if (FAILED(hr)) return hr;
  }
  const std::u16string key(user.View());
  const uint64_t accounts = cvsec::AccountsGeneration();  // the database's groups hold the computer's too
  if (CachedNames(key, accounts, names)) return S_OK;
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSSecurityContext4> context;
  HRESULT hr = section->QueryInterface(IID_IKSSecurityContext4, reinterpret_cast<void**>(&context));
  if (FAILED(hr)) return error.TakeOver(hr, section);
  VariantValue groups;
  hr = context->GetUserDatabaseValue(user.Get(), -1, groups.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, context.Get());
  const VARIANT& value = groups.Get();
  SAFEARRAY* array = nullptr;
  if (value.vt == (VT_ARRAY | VT_BSTR)) array = value.parray;
  if (value.vt == (VT_ARRAY | VT_BSTR | VT_BYREF) && value.pparray) array = *value.pparray;
  if (!array || SafeArrayGetDim(array) != 1) return error.Raise(E_UNEXPECTED);
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  std::vector<BStr> built;
  built.push_back(user);
  built.emplace_back(u"*");
  for (LONG i = lower; i <= upper; ++i) {
    BSTR group = nullptr;
    if (FAILED(SafeArrayGetElement(array, &i, &group))) return error.Raise(E_UNEXPECTED);
    BStr held;
    held.Attach(group);
    built.push_back(held.Get() ? std::move(held) : BStr(u""));
  }
  StoreNames(key, accounts, built);
  *names = std::move(built);
  return S_OK;
}

}  // namespace

HRESULT KsGroupMembership::NamesOf(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                                   const OLECHAR* logonName, std::vector<BStr>* names) {
  if (!names) return error.Raise(E_POINTER);
  names->clear();
  if (ReadSettings().userDatabaseGroups) return UserDatabaseNames(error, section, userName, names);
  if ((userName == nullptr) != (logonName == nullptr)) return error.Raise(E_UNEXPECTED);
  return DirectoryNames(error, section, userName, logonName, names);
}

HRESULT KsGroupMembership::RestrictQuery(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                                         const OLECHAR* logonName, IKSEngineQuery** query) {
  if (!query || !*query) return error.Raise(E_UNEXPECTED);
  std::vector<BStr> names;
  HRESULT hr = NamesOf(error, section, userName, logonName, &names);
  if (FAILED(hr)) return hr;
  const BStr path(kInternalNamePath);
  std::vector<BSTR> paths(names.size(), path.Get());
  std::vector<ULONG> operators(names.size(), kEqual);
  std::vector<VARIANT> values(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    values[i].vt = VT_BSTR;
    values[i].bstrVal = names[i].Get();  // borrowed: the names outlive the call
  }
  ComPtr<IKSEngineQuery> selected;
  hr = (*query)->Select(kAny, static_cast<LONG>(names.size()), paths.data(), operators.data(), values.data(), 0,
                        nullptr, 0, &selected);
  if (FAILED(hr)) return error.TakeOver(hr, *query);
  (*query)->Release();
  *query = selected.Detach();
  return S_OK;
}

void KsGroupMembership::Touch() {
  CWriterLock guard(KsGetModuleLocks().groupCache);
  const ULONGLONG now = NowTicks();
  for (CacheEntry& entry : Cache()) entry.expiry = now;
}

void KsGroupMembership::Reset() {
  CWriterLock guard(KsGetModuleLocks().groupCache);
  Cache().clear();
  TheSettings() = Settings{};
}

size_t KsGroupMembership::EntryCount() {
  CReaderLock guard(KsGetModuleLocks().groupCache);
  return Cache().size();
}
