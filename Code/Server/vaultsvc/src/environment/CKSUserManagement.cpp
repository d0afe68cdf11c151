#include "environment/CKSUserManagement.h"

#include "edm/CKSEDMBase.h"
#include "environment/KsAccountDomains.h"
#include "edm/KsEdmErrorTable.h"
#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Com/OleAuto.h>
#include <Directory/NetApi.h>
#include <Registry/Registry.h>
#include <objsrv/KsomErrors.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr char16_t kPrefixName[] = u"UMLocalGroupPrefix";
constexpr DWORD kPrefixBytes = 512;  // at most 255 characters and the terminator
constexpr LONG kColumns = 3;

std::u16string ServerKeyPath() { return std::u16string(KsGetProductRoot()) + u"\\Server"; }

// A status of the network calls as an HRESULT.
HRESULT FromNetStatus(DWORD status) {
  const auto code = static_cast<HRESULT>(status);
  return code <= 0 ? code : static_cast<HRESULT>(0x80070000u | (status & 0xFFFF));
}

// Frees a buffer of the network calls.
struct NetBuffer {
  BYTE* data = nullptr;
  ~NetBuffer() {
    if (data) NetApiBufferFree(data);
  }
};

struct ArrayGuard {
  SAFEARRAY* array;
  ~ArrayGuard() {
    if (array) SafeArrayDestroy(array);
  }
};

HRESULT PutText(SAFEARRAY* table, LONG row, LONG column, const char16_t* text) {
  LONG at[2] = {row, column};
  BSTR copy = SysAllocString(text ? text : u"");
  if (!copy) return E_OUTOFMEMORY;
  const HRESULT hr = SafeArrayPutElement(table, at, copy);
  SysFreeString(copy);
  return hr;
}

}  // namespace

// The domain controllers looked up during one member listing, by exact domain name.
struct CKSUserManagement::ControllerCache {
  std::u16string computer;  // this computer's name, as members of it are named
  std::vector<std::pair<std::u16string, std::u16string>> entries;
};

CKSUserManagement::CKSUserManagement(IUnknown* outer, AdministrationCheck checkAdministration,
                                     std::function<void()> onGone)
    : CKSBase(outer), checkAdministration_(std::move(checkAdministration)), onGone_(std::move(onGone)) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSUserManagement);
  InitTypeInfo(kModelTypeLibrary, IID_IKSUserManagement, static_cast<IKSUserManagement*>(this));
}

CKSUserManagement::~CKSUserManagement() {
  if (onGone_) onGone_();
}

// The object's identity and its dispatch for any other interface are the controlling object's.
void* CKSUserManagement::GetInterface(REFIID iid) {
  if (iid == IID_IKSUserManagement) return static_cast<IKSUserManagement*>(this);
  return CKSBase::GetInterface(iid);
}

void* CKSUserManagement::GetInterfaceNoAddRef(REFIID iid) {
  if ((iid != IID_IUnknown && iid != IID_IDispatch) || !Outer()) return nullptr;
  void* answer = nullptr;
  Outer()->QueryInterface(iid, &answer);
  return answer;
}

// ---- The prefix

HRESULT CKSUserManagement::put_LocalGroupPrefix(BSTR prefix) {
  if (checkAdministration_) {
    const HRESULT allowed = checkAdministration_();
    if (FAILED(allowed)) return Error().Raise(allowed);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServerKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return Error().Raise(E_UNEXPECTED);
  }
  LONG status = ERROR_SUCCESS;
  if (prefix) {
    status = RegSetValueExW(key, kPrefixName, 0, REG_SZ, reinterpret_cast<const BYTE*>(prefix),
                            (SysStringLen(prefix) + 1) * sizeof(char16_t));
  } else {
    status = RegDeleteValueW(key, kPrefixName);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  const LONG closed = RegCloseKey(key);
  return status == ERROR_SUCCESS && closed == ERROR_SUCCESS ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSUserManagement::ReadPrefix(std::u16string* prefix) {
  const std::u16string path = ServerKeyPath();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  }
  char16_t buffer[kPrefixBytes / sizeof(char16_t)] = {};
  DWORD type = 0, size = kPrefixBytes;
  const LONG status = RegQueryValueExW(key, kPrefixName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (RegCloseKey(key) != ERROR_SUCCESS) return Error().Raise(E_UNEXPECTED);
  if (status != ERROR_SUCCESS || type != REG_SZ) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  buffer[kPrefixBytes / sizeof(char16_t) - 1] = 0;
  *prefix = buffer;
  return S_OK;
}

HRESULT CKSUserManagement::get_LocalGroupPrefix(BSTR* prefix) {
  if (!prefix) return Error().Raise(E_POINTER);
  *prefix = nullptr;
  std::u16string text;
  HRESULT hr = ReadPrefix(&text);
  if (FAILED(hr)) return hr;
  *prefix = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *prefix ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Groups and members

HRESULT CKSUserManagement::LocalGroups(VARIANT* groups) {
  if (!groups) return Error().Raise(E_POINTER);
  VariantInit(groups);
  std::u16string prefix;
  HRESULT hr = ReadPrefix(&prefix);
  if (FAILED(hr)) return hr;
  NetBuffer buffer;
  DWORD read = 0, total = 0;
  const DWORD status = NetLocalGroupEnum(nullptr, 0, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  if (status != 0) return Error().Raise(FromNetStatus(status));
  std::vector<std::u16string> names;
  const auto* entries = reinterpret_cast<const LOCALGROUP_INFO_0*>(buffer.data);
  for (DWORD i = 0; i < read; ++i) {
    const std::u16string_view name = entries[i].lgrpi0_name;
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name.substr(prefix.size()));
  }
  ArrayGuard guard{SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()))};
  if (!guard.array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BSTR text = SysAllocStringLen(names[i].data(), static_cast<UINT>(names[i].size()));
    hr = text ? SafeArrayPutElement(guard.array, &i, text) : E_OUTOFMEMORY;
    SysFreeString(text);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  groups->vt = VT_ARRAY | VT_BSTR;
  groups->parray = guard.array;
  guard.array = nullptr;
  return S_OK;
}

HRESULT CKSUserManagement::LocalGroupMembers(BSTR group, VARIANT* members) {
  if (!members) return Error().Raise(E_POINTER);
  VariantInit(members);
  if (!group) return Error().Raise(E_INVALIDARG);
  std::u16string prefix;
  HRESULT hr = ReadPrefix(&prefix);
  if (FAILED(hr)) return hr;
  const std::u16string localGroup = prefix + group;
  NetBuffer buffer;
  DWORD read = 0, total = 0;
  const DWORD status = NetLocalGroupGetMembers(nullptr, localGroup.c_str(), 2, &buffer.data, MAX_PREFERRED_LENGTH,
                                               &read, &total, nullptr);
  if (status != 0) return Error().Raise(FromNetStatus(status));
  SAFEARRAYBOUND bounds[2] = {{read, 0}, {kColumns, 0}};
  ArrayGuard guard{SafeArrayCreate(VT_BSTR, 2, bounds)};
  if (!guard.array) return Error().Raise(E_OUTOFMEMORY);
  ControllerCache cache;
  cache.computer = KsGetLocalComputerName();
  const auto* entries = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2*>(buffer.data);
  for (DWORD i = 0; i < read; ++i) {
    hr = AddMemberRow(guard.array, static_cast<LONG>(i), entries[i].lgrmi2_domainandname, cache);
    if (FAILED(hr)) return hr;
  }
  members->vt = VT_ARRAY | VT_BSTR;
  members->parray = guard.array;
  guard.array = nullptr;
  return S_OK;
}

HRESULT CKSUserManagement::AddMemberRow(SAFEARRAY* table, LONG row, const char16_t* member,
                                        ControllerCache& cache) {
  const std::u16string text = member ? member : u"";
  HRESULT hr = PutText(table, row, 0, text.c_str());
  if (FAILED(hr)) return Error().Raise(hr);
  const size_t slash = text.find(u'\\');
  const std::u16string& computer = cache.computer;
  // A member without a domain part is an account of this computer.
  const std::u16string domain = slash == std::u16string::npos ? computer : text.substr(0, slash);
  const std::u16string account = slash == std::u16string::npos ? text : text.substr(slash + 1);
  std::u16string server;
  if (domain != computer) {
    auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                              [&](const auto& entry) { return entry.first == domain; });
    if (found == cache.entries.end()) {
      std::u16string controller;
      const DWORD status = KsGetDomainControllerName(nullptr, domain.c_str(), &controller, false);
      if (status != 0) return Error().Raise(FromNetStatus(status));
      found = cache.entries.insert(cache.entries.end(), {domain, controller});
    }
    server = found->second;
  }
  NetBuffer info;
  if (NetUserGetInfo(server.empty() ? nullptr : server.c_str(), account.c_str(), 3, &info.data) != 0 || !info.data) {
    return S_OK;  // an account that cannot be read keeps only its member text
  }
  const auto* user = reinterpret_cast<const USER_INFO_3*>(info.data);
  hr = PutText(table, row, 1, user->usri3_name);
  if (SUCCEEDED(hr)) hr = PutText(table, row, 2, user->usri3_full_name);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

}  // namespace edm
