#include "KsVaultDescriptors.h"

#include "KsByteArrayValue.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <algorithm>
#include <cstring>

namespace {

using SidBytes = std::vector<BYTE>;

// One ACE of a DACL being made: allowed or denied, its flags and mask, and its SID.
struct AceEntry {
  BYTE type;
  BYTE flags;
  DWORD mask;
  SidBytes sid;
};

SidBytes SidOfText(const OLECHAR* text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text, &sid)) return {};
  const auto* first = static_cast<const BYTE*>(sid);
  SidBytes bytes(first, first + GetLengthSid(sid));
  LocalFree(sid);
  return bytes;
}

SidBytes SidAt(const void* sid) {
  const auto* first = static_cast<const BYTE*>(sid);
  return SidBytes(first, first + GetLengthSid(const_cast<void*>(sid)));
}

// The user SID of a configured manager account, when this computer knows it as a user.
SidBytes ManagerSid(bool security) {
  const std::u16string name = KsConfiguredManagerName(security);
  if (name.empty()) return {};
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidSize = sizeof sid;
  OLECHAR domain[256] = {};
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use) || use != SidTypeUser) {
    return {};
  }
  return SidAt(sid);
}

HRESULT VariantOfBytes(const std::vector<BYTE>& bytes, VARIANT* value) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return E_OUTOFMEMORY;
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &data);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  value->vt = VT_ARRAY | VT_UI1;
  value->parray = array;
  return S_OK;
}

// The allowed and denied ACEs of acl, in order (other kinds name nobody a DACL grants or denies anything).
std::vector<AceEntry> AcesOf(PACL acl) {
  std::vector<AceEntry> aces;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* found = nullptr;
    if (!GetAce(acl, i, &found)) break;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(found);
    const BYTE type = ace->Header.AceType;
    if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE) continue;
    aces.push_back({type, ace->Header.AceFlags, ace->Mask, SidAt(&ace->SidStart)});
  }
  return aces;
}

HRESULT MakeAcl(const std::vector<AceEntry>& aces, std::vector<BYTE>* acl) {
  DWORD size = sizeof(ACL);
  for (const AceEntry& ace : aces) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ace.sid.size();
  size = (size + 3) & ~3u;
  acl->assign(size, 0);
  auto* made = reinterpret_cast<PACL>(acl->data());
  if (!InitializeAcl(made, size, ACL_REVISION)) return HResultFromLastError();
  for (const AceEntry& ace : aces) {
    auto* sid = const_cast<BYTE*>(ace.sid.data());
    const BOOL added = ace.type == ACCESS_DENIED_ACE_TYPE
                           ? AddAccessDeniedAceEx(made, ACL_REVISION, ace.flags, ace.mask, sid)
                           : AddAccessAllowedAceEx(made, ACL_REVISION, ace.flags, ace.mask, sid);
    if (!added) return HResultFromLastError();
  }
  return S_OK;
}

// The stored value of a DACL: the ACL itself in ACL mode, else a self-relative descriptor of owner and group.
HRESULT StoredValue(const std::vector<AceEntry>& aces, const SidBytes& owner, const SidBytes& group, bool aclMode,
                    VARIANT* descriptor) {
  std::vector<BYTE> acl;
  HRESULT hr = MakeAcl(aces, &acl);
  if (FAILED(hr)) return hr;
  if (aclMode) return VariantOfBytes(acl, descriptor);
  SECURITY_DESCRIPTOR absolute{};
  SidBytes ownerCopy(owner), groupCopy(group);
  if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&absolute, ownerCopy.data(), FALSE) ||
      !SetSecurityDescriptorGroup(&absolute, groupCopy.data(), FALSE) ||
      !SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE)) {
    return HResultFromLastError();
  }
  DWORD length = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &length);
  if (length == 0) return HResultFromLastError();
  std::vector<BYTE> relative(length);
  if (!MakeSelfRelativeSD(&absolute, relative.data(), &length)) return HResultFromLastError();
  relative.resize(length);
  return VariantOfBytes(relative, descriptor);
}

// The DACL and group that inherited holds: *hasDacl false where it grants everything (no DACL).
HRESULT InheritedParts(std::vector<BYTE> bytes, bool aclMode, bool* hasDacl, std::vector<AceEntry>* aces,
                       SidBytes* group) {
  *hasDacl = false;
  if (aclMode) {
    auto* acl = reinterpret_cast<PACL>(bytes.data());
    if (bytes.size() < sizeof(ACL) || !IsValidAcl(acl)) return E_INVALIDARG;
    *aces = AcesOf(acl);
    *hasDacl = true;
    return S_OK;
  }
  if (!RtlValidRelativeSecurityDescriptor(bytes.data(), static_cast<ULONG>(bytes.size()), 0)) return E_INVALIDARG;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owned = nullptr;
  if (!GetSecurityDescriptorDacl(bytes.data(), &present, &dacl, &defaulted)) return E_INVALIDARG;
  if (GetSecurityDescriptorGroup(bytes.data(), &owned, &defaulted) && owned) *group = SidAt(owned);
  if (!present || !dacl) return S_OK;
  *aces = AcesOf(dacl);
  *hasDacl = true;
  return S_OK;
}

}  // namespace

std::u16string KsConfiguredManagerName(bool security) {
  const OLECHAR* subkey = security ? u"\\OML\\KSSecurityManagerAccount" : u"\\OML\\KSServerManagerAccount";
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(subkey, &key))) return {};
  OLECHAR text[257] = {};
  DWORD size = 512, type = 0;
  const LONG read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::u16string(text);
}

std::vector<BYTE> KsProcessAccountSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  const bool read = needed && GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed);
  CloseHandle(token);
  return read ? SidAt(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : SidBytes();
}

std::vector<std::vector<BYTE>> KsVaultAdministratorSids() {
  std::vector<SidBytes> sids;
  for (SidBytes sid : {SidOfText(u"S-1-5-18"), KsProcessAccountSid(), ManagerSid(false), ManagerSid(true)}) {
    if (!sid.empty() && std::find(sids.begin(), sids.end(), sid) == sids.end()) sids.push_back(std::move(sid));
  }
  return sids;
}

bool KsReadUseAclSetting() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key))) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG read = RegQueryValueExW(key, u"UseACL", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

HRESULT KsAdministeredDescriptor(DWORD others, bool aclMode, VARIANT* descriptor) {
  if (!descriptor) return E_POINTER;
  VariantInit(descriptor);
  std::vector<AceEntry> aces;
  for (const SidBytes& sid : KsVaultAdministratorSids()) aces.push_back({ACCESS_ALLOWED_ACE_TYPE, 0, kKsRightsAll, sid});
  aces.push_back({ACCESS_ALLOWED_ACE_TYPE, 0, others, SidOfText(u"S-1-1-0")});
  SidBytes owner = KsProcessAccountSid();
  if (owner.empty()) owner = SidOfText(u"S-1-5-18");
  return StoredValue(aces, owner, owner, aclMode, descriptor);
}

HRESULT KsMakerDescriptor(const VARIANT& inherited, const std::vector<BYTE>& maker, bool aclMode,
                          VARIANT* descriptor) {
  if (!descriptor) return E_POINTER;
  VariantInit(descriptor);
  if (maker.empty() || !IsValidSid(const_cast<BYTE*>(maker.data()))) return E_INVALIDARG;
  std::vector<AceEntry> rest;
  SidBytes group = maker;
  bool hasDacl = false;
  if (inherited.vt != VT_NULL && inherited.vt != VT_EMPTY) {
    std::vector<BYTE> bytes = KsBytesOf(inherited);
    if (bytes.empty()) return E_INVALIDARG;
    HRESULT hr = InheritedParts(std::move(bytes), aclMode, &hasDacl, &rest, &group);
    if (FAILED(hr)) return hr;
  }
  if (!hasDacl) rest = {{ACCESS_ALLOWED_ACE_TYPE, 0, kKsRightsAll & ~kKsRightWriteDac, SidOfText(u"S-1-1-0")}};
  std::vector<AceEntry> aces{{ACCESS_ALLOWED_ACE_TYPE, 0, kKsRightsAll, maker}};
  for (AceEntry& ace : rest) {
    const bool same = ace.type == ACCESS_ALLOWED_ACE_TYPE && ace.flags == 0 && ace.mask == kKsRightsAll &&
                      ace.sid == maker;
    if (!same) aces.push_back(std::move(ace));  // the maker's own right stands once
  }
  return StoredValue(aces, maker, group, aclMode, descriptor);
}
