#include "CKSSecurity.h"

#include "CKSSidCache.h"
#include "KsAccountToken.h"
#include "KsDescriptorValue.h"
#include "KsManagerCaller.h"
#include "KsModelIds.h"
#include "KsSecurityStore.h"
#include "KsSharedDescriptors.h"
#include "KsVaultDescriptors.h"

#include <Base/Assert.h>
#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Com/ErrorInfo.h>
#include <Com/VariantValue.h>
#include <ComRuntime/CallSecurity.h>
#include <Engine/EngineCodes.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <objsrv/KsomSchema.h>

#include <algorithm>
#include <new>

namespace {

constexpr DWORD kNameBuffer = 1024;

// An impersonation duplicate of token (the form AccessCheck evaluates).
HRESULT DuplicateForChecks(HANDLE token, HANDLE* duplicate) {
  *duplicate = nullptr;
  return DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation, duplicate)
             ? S_OK
             : HResultFromLastError();
}

HRESULT TokenUserSid(HANDLE token, std::vector<BYTE>& sid) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  if (needed == 0) return HResultFromLastError();
  std::vector<BYTE> buffer(needed);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) return HResultFromLastError();
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* first = static_cast<const BYTE*>(user);
  sid.assign(first, first + GetLengthSid(user));
  return S_OK;
}

// The token's enabled group SIDs, sorted and one after another (each SID says its own length): what, with the
// user, the descriptors' answers for the token depend on.
HRESULT TokenGroupsKey(HANDLE token, std::vector<BYTE>& key) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
  if (needed == 0) return HResultFromLastError();
  std::vector<BYTE> buffer(needed);
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed)) return HResultFromLastError();
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  std::vector<std::vector<BYTE>> enabled;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    if (!(groups->Groups[i].Attributes & SE_GROUP_ENABLED)) continue;
    const auto* first = static_cast<const BYTE*>(groups->Groups[i].Sid);
    enabled.emplace_back(first, first + GetLengthSid(groups->Groups[i].Sid));
  }
  std::sort(enabled.begin(), enabled.end());
  key.clear();
  for (const std::vector<BYTE>& sid : enabled) key.insert(key.end(), sid.begin(), sid.end());
  return S_OK;
}

// The accounts services run under (local system, local service, network service): the only well-known SIDs that
// stand for a caller. Every other well-known group (anonymous logon, Everyone, ...) names nobody.
bool IsServiceAccount(const std::vector<BYTE>& sid) {
  static const OLECHAR* const kServices[] = {u"S-1-5-18", u"S-1-5-19", u"S-1-5-20"};
  for (const OLECHAR* text : kServices) {
    PSID known = nullptr;
    if (!ConvertStringSidToSidW(text, &known)) continue;
    const bool same = EqualSid(known, const_cast<BYTE*>(sid.data())) != FALSE;
    LocalFree(known);
    if (same) return true;
  }
  return false;
}

bool IsByteArray(const VARIANT& value) { return value.vt == (VT_ARRAY | VT_UI1); }

}  // namespace

CKSSecurity::CKSSecurity() = default;

CKSSecurity::~CKSSecurity() {
  ReleaseIdentityEntry();
  if (token_) CloseHandle(token_);
}

HRESULT CKSSecurity::CreateInstance(ComPtr<CKSSecurity>& out) {
  out = nullptr;
  CKSSecurity* created = new (std::nothrow) CKSSecurity();
  if (!created) return E_OUTOFMEMORY;
  out = created;
  created->Release();
  return S_OK;
}

// ---- Store record and identity -------------------------------------------------------------------------------

HRESULT CKSSecurity::FindOrAddStoreRecord(IKSInternalSection* section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  BStr name;
  HRESULT hr = section->get_DataStoreName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  hr = KsFindOrAddSecurityStoreRecord(name.Get() ? name.Get() : u"", &record_);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSSecurity::OpenIdentityToken(HANDLE given, HANDLE* token) {
  *token = nullptr;
  if (given) return DuplicateForChecks(given, token);
  HANDLE own = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &own)) {
    if (GetLastError() != ERROR_NO_TOKEN) return HResultFromLastError();
    // The client's identity through COM impersonation. When there is none to take, the caller is refused: the
    // server's own account never stands in for a caller.
    if (FAILED(CoImpersonateClient())) return E_ACCESSDENIED;
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &own);
    CoRevertToSelf();
    if (!opened) return E_ACCESSDENIED;
  }
  const HRESULT hr = DuplicateForChecks(own, token);
  CloseHandle(own);
  return hr;
}

HRESULT CKSSecurity::AccountOf(const std::vector<BYTE>& sid, BStr& domain, BStr& user) {
  OLECHAR name[kNameBuffer] = {};
  OLECHAR domainName[kNameBuffer] = {};
  DWORD nameSize = kNameBuffer, domainSize = kNameBuffer;
  SID_NAME_USE use = SidTypeUnknown;
  if (!KsLookupAccountSid(const_cast<BYTE*>(sid.data()), name, &nameSize, domainName, &domainSize, &use)) {
    return HResultFromLastError();
  }
  if (use == SidTypeWellKnownGroup && !IsServiceAccount(sid)) return E_ACCESSDENIED;
  if (use != SidTypeUser && use != SidTypeWellKnownGroup) return E_INVALIDARG;
  domain = BStr(domainName);
  user = BStr(name);
  return domain.Get() && user.Get() ? S_OK : E_OUTOFMEMORY;
}

void CKSSecurity::ReadRoleBasedSwitch(IKSInternalSection* section) {
  // A vault whose meta store cannot be asked is taken as one without role-based security: its descriptors apply.
  roleBased_ = false;
  ComPtr<IKSMetaStore> metaStore;
  if (FAILED(section->get_MetaStore(metaStore.ReleaseAndGetAddressOf())) || !metaStore) return;
  ComPtr<IKSMetaStore2> switches;
  if (FAILED(metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(switches.ReleaseAndGetAddressOf())))) {
    return;
  }
  VARIANT_BOOL use = VARIANT_FALSE;
  if (SUCCEEDED(switches->get_UseRoleBasedSecurity(&use))) roleBased_ = use != VARIANT_FALSE;
}

HRESULT CKSSecurity::EstablishIdentity(IKSInternalSection* section, IKSCompoundItemService* service, HANDLE token,
                                       BSTR* domain, BSTR* user, bool switchRead) {
  if (domain) *domain = nullptr;
  if (user) *user = nullptr;
  return Error().Guard([&]() -> HRESULT {
    // The switch lives on the meta store, which the section opens (on a vault's first log-on, makes) as its own
    // work: that is done before this caller counts as asked, or the caller's missing identity would refuse it.
    if (section && record_ && !switchRead) ReadRoleBasedSwitch(section);
    ++standing_;  // whatever follows, the caller's standing may be another one
    identityAsked_ = true;
    // A failed switch must not leave the former account's standing behind: the flags are earned anew each time.
    accountPrivileged_ = false;
    securityManager_ = false;
    serverAccount_ = false;
    if (!section || !record_) return Error().Raise(E_UNEXPECTED);
    HANDLE opened = nullptr;
    HRESULT hr = OpenIdentityToken(token, &opened);
    if (FAILED(hr)) return Error().Raise(hr);
    std::vector<BYTE> sid, groups;
    BStr accountDomain, accountUser;
    if (FAILED(hr = TokenUserSid(opened, sid)) || FAILED(hr = TokenGroupsKey(opened, groups)) ||
        FAILED(hr = AccountOf(sid, accountDomain, accountUser))) {
      CloseHandle(opened);
      return Error().Raise(hr);
    }
    // The manager tests take the token's own account: a log-on-as name changes what the section reports, never
    // who the caller is.
    accountPrivileged_ =
        KsIsManagerAccount(accountDomain.Get(), accountUser.Get(), sid.data(), true, KsManagerKey::Server);
    securityManager_ =
        KsIsManagerAccount(accountDomain.Get(), accountUser.Get(), sid.data(), false, KsManagerKey::Security);
    serverAccount_ = KsIsServerOwnAccount(sid.data());
    // The same account in other groups (joined or left since) stands elsewhere: it takes another entry.
    const bool sameCaller = hasIdentity_ && identityIndex_ >= 0 && sid == sid_ && groups == groups_;
    if (token_) CloseHandle(token_);
    token_ = opened;
    if (!sameCaller) {
      ReleaseIdentityEntry();
      hasIdentity_ = false;
      sid_ = sid;
      groups_ = groups;
      if (FAILED(hr = BindIdentityEntry(section))) return hr;
      hasIdentity_ = true;
    }
    if (FAILED(hr = ApplyReadFilter(service))) return hr;
    const BStr& shownDomain = logonAs_ ? logonAsDomain_ : accountDomain;
    const BStr& shownUser = logonAs_ ? logonAsUser_ : accountUser;
    BStr domainCopy(shownDomain), userCopy(shownUser);
    if ((domain && !domainCopy.Get()) || (user && !userCopy.Get())) return Error().Raise(E_OUTOFMEMORY);
    if (domain) *domain = domainCopy.Detach();
    if (user) *user = userCopy.Detach();
    return S_OK;
  });
}

HRESULT CKSSecurity::BindIdentityEntry(IKSInternalSection* section) {
  HRESULT hr = LoadDescriptorTable(section);
  if (FAILED(hr)) return hr;
  CReaderLock descriptors(record_->descriptorLock);
  CWriterLock identities(record_->identityLock);
  long index = record_->FindIdentity(sid_, groups_);
  if (index < 0) {
    if (FAILED(hr = CreateIdentityEntry(section, &index))) return hr;
  }
  CV_ASSERT(record_->identities[index].sid == sid_, "a caller binds the identity entry of its own SID");
  ++record_->identities[index].useCount;
  identityIndex_ = index;
  return S_OK;
}

// Holds the descriptor lock shared and the identity lock exclusively. The masks are the descriptors' own answer
// for the token, whatever the flags of the section that makes the entry: the entry serves every vault of the
// data store.
HRESULT CKSSecurity::CreateIdentityEntry(IKSInternalSection* section, long* index)
    CV_REQUIRES_SHARED(record_->descriptorLock) CV_REQUIRES(record_->identityLock) {
  *index = record_->FreeIdentitySlot();
  KsIdentityEntry& entry = record_->identities[*index];
  CV_ASSERT(entry.useCount == 0 && !entry.token && entry.masks.empty(), "a new identity entry takes a free slot");
  HRESULT hr = DuplicateForChecks(token_, &entry.token);
  for (size_t i = 0; SUCCEEDED(hr) && i < record_->descriptors.size(); ++i) {
    const KsDescriptorEntry& descriptor = record_->descriptors[i];
    DWORD mask = 0;
    hr = KsEvaluateDescriptor(descriptor.value.Get(), KsUseAcl(), entry.token, &mask);
    if (FAILED(hr)) break;
    entry.masks.push_back({descriptor.id, mask});
    if (mask & kKsRightView) continue;
    BStr text;
    hr = section->IdToString(descriptor.id, &text);
    if (SUCCEEDED(hr)) entry.denied.push_back(std::move(text));
  }
  if (FAILED(hr)) {
    entry.Empty();
    return Error().Raise(hr);
  }
  entry.sid = sid_;
  entry.groups = groups_;
  return S_OK;
}

void CKSSecurity::ReleaseIdentityEntry() {
  if (!record_ || identityIndex_ < 0) return;
  CWriterLock identities(record_->identityLock);
  KsIdentityEntry& entry = record_->identities[identityIndex_];
  CV_ASSERT(entry.useCount > 0, "an identity entry is released once for each binding");
  if (--entry.useCount <= 0) entry.Empty();
  identityIndex_ = -1;
}

HRESULT CKSSecurity::SetLogonAsNames(const OLECHAR* user, const OLECHAR* domain) {
  logonAs_ = false;
  logonAsUser_ = BStr();
  logonAsDomain_ = BStr();
  if (!user || !domain) return S_OK;
  BStr userCopy(user), domainCopy(domain);
  if (!userCopy.Get() || !domainCopy.Get()) return Error().Raise(E_OUTOFMEMORY);
  logonAsUser_ = std::move(userCopy);
  logonAsDomain_ = std::move(domainCopy);
  logonAs_ = true;
  return S_OK;
}

// ---- Read filter ---------------------------------------------------------------------------------------------

HRESULT CKSSecurity::ApplyReadFilter(IKSCompoundItemService* service) {
  if (!service) return S_OK;
  return Error().Guard([&]() -> HRESULT {
    BStr name;
    HRESULT hr = GetSecurityPropertyName(KS_SECURITY_OWN, kKsOwnDescriptorKey, &name);
    if (FAILED(hr)) return Error().Raise(hr);
    // Role-based mode too: roles grant privileges on the objects a caller finds, they never show what a descriptor
    // hides from him (an object without a descriptor hides nothing).
    std::vector<BStr> denied;
    if (!IsPrivileged()) denied = DeniedList();
    std::vector<BSTR> texts;
    for (const BStr& text : denied) texts.push_back(text.Get());
    hr = service->SetReadFilter(name.Get(), static_cast<long>(texts.size()), texts.empty() ? nullptr : texts.data());
    return FAILED(hr) ? Error().TakeOver(hr, service) : S_OK;
  });
}

HRESULT CKSSecurity::EnterPrivilegedMode(IKSCompoundItemService* service) {
  ++privilegedLevels_;
  ++standing_;
  return ApplyReadFilter(service);
}

HRESULT CKSSecurity::LeavePrivilegedMode(IKSCompoundItemService* service) {
  if (privilegedLevels_ <= 0) return S_FALSE;
  --privilegedLevels_;
  ++standing_;
  return ApplyReadFilter(service);
}

std::vector<BStr> CKSSecurity::DeniedList() {
  if (!record_ || identityIndex_ < 0) return {};
  CReaderLock identities(record_->identityLock);
  return record_->identities[identityIndex_].denied;
}

// ---- Shared descriptors --------------------------------------------------------------------------------------

HRESULT CKSSecurity::LoadDescriptorTable(IKSInternalSection* section) {
  if (!record_) return Error().Raise(E_UNEXPECTED);
  CWriterLock descriptors(record_->descriptorLock);
  if (record_->loaded) return S_OK;
  std::vector<KsDescriptorEntry> table;
  const HRESULT hr = KsLoadSharedDescriptors(section, KsUseAcl(), Error(), table);
  if (FAILED(hr)) return hr;
  record_->descriptors = std::move(table);
  record_->loaded = true;
  return S_OK;
}

HRESULT CKSSecurity::FindSharedDescriptor(const VARIANT& value, GUID* id) {
  CReaderLock descriptors(record_->descriptorLock);
  for (const KsDescriptorEntry& entry : record_->descriptors) {
    if (KsSameDescriptorValue(entry.value.Get(), value, KsUseAcl())) {
      *id = entry.id;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CKSSecurity::AddSharedDescriptor(IKSInternalSection* section, const VARIANT& value, GUID* id) {
  CWriterLock descriptors(record_->descriptorLock);
  CWriterLock identities(record_->identityLock);
  for (const KsDescriptorEntry& entry : record_->descriptors) {
    if (KsSameDescriptorValue(entry.value.Get(), value, KsUseAcl())) {
      *id = entry.id;
      return S_OK;
    }
  }
  HRESULT hr = KsStoreSharedDescriptor(section, KsUseAcl(), value, Error(), id);
  if (FAILED(hr)) return hr;
  KsDescriptorEntry added;
  added.value = VariantValue(value);
  added.id = *id;
  record_->descriptors.push_back(std::move(added));
  BStr text;
  if (FAILED(hr = section->IdToString(*id, &text))) return Error().TakeOver(hr, section);
  for (KsIdentityEntry& entry : record_->identities) {
    if (entry.useCount <= 0) continue;
    DWORD mask = 0;
    if (FAILED(hr = KsEvaluateDescriptor(value, KsUseAcl(), entry.token, &mask))) return Error().Raise(hr);
    entry.masks.push_back({*id, mask});
    if (!(mask & kKsRightView)) entry.denied.push_back(text);
  }
  return S_OK;
}

HRESULT CKSSecurity::SharedDescriptorValue(IKSInternalSection* section, BSTR idText, VARIANT* value) {
  GUID id{};
  HRESULT hr = section->IdFromString(idText, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  if (FAILED(hr = LoadDescriptorTable(section))) return hr;
  CReaderLock descriptors(record_->descriptorLock);
  for (const KsDescriptorEntry& entry : record_->descriptors) {
    if (IsEqualGUID(entry.id, id)) return entry.value.CopyTo(value);
  }
  return Error().Raise(E_UNEXPECTED);
}

// ---- Properties ----------------------------------------------------------------------------------------------

HRESULT CKSSecurity::GetSecurityPropertyName(long kind, REFGUID key, BSTR* name) {
  if (!name) return E_POINTER;
  return KsDescriptorPropertyName(kind, key, KsUseAcl(), name);
}

HRESULT CKSSecurity::StoredOwnDescriptor(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                         VARIANT* stored) {
  BStr name;
  HRESULT hr = GetSecurityPropertyName(kind, key, &name);
  if (FAILED(hr)) return Error().Raise(hr);
  hr = item->GetAttribute(name.Get(), 0, nullptr, stored);
  return FAILED(hr) ? Error().TakeOver(hr, item) : S_OK;
}

HRESULT CKSSecurity::ReadSecurityProperty(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                          VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    VariantValue stored;
    HRESULT hr = StoredOwnDescriptor(kind, key, section, item, stored.Ptr());
    if (FAILED(hr)) return hr;
    if (kind == KS_SECURITY_INHERITED || kind == KS_SECURITY_CUSTOM) {
      stored.Detach(value);
      return S_OK;
    }
    if (stored.Type() == VT_NULL) {
      value->vt = VT_NULL;
      return S_OK;
    }
    if (stored.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
    return SharedDescriptorValue(section, stored.Get().bstrVal, value);
  });
}

HRESULT CKSSecurity::CheckNewValue(const VARIANT& value) {
  if (value.vt == VT_NULL) return S_OK;
  const bool aclMode = KsUseAcl();
  if (!IsByteArray(value) || !KsIsDescriptorValue(value, aclMode)) return Error().Raise(E_INVALIDARG);
  if (!hasIdentity_ || !token_ || (!aclMode && (IsPrivileged() || roleBased_))) return S_OK;
  DWORD mask = 0;
  const HRESULT hr = KsEvaluateDescriptor(value, aclMode, token_, &mask);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSSecurity::StoredForm(long kind, IKSInternalSection* section, const VARIANT& value, VariantValue& stored) {
  if (kind == KS_SECURITY_INHERITED || kind == KS_SECURITY_CUSTOM || value.vt == VT_NULL) {
    stored = VariantValue(value);
    return S_OK;
  }
  HRESULT hr = LoadDescriptorTable(section);
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = FindSharedDescriptor(value, &id);
  if (hr == S_FALSE) hr = AddSharedDescriptor(section, value, &id);
  if (FAILED(hr)) return hr;
  BStr text;
  if (FAILED(hr = section->IdToString(id, &text))) return Error().TakeOver(hr, section);
  stored = VariantValue(text.Get());
  return S_OK;
}

HRESULT CKSSecurity::WriteAttribute(IKSItem* item, BSTR name, const VARIANT& stored) {
  LONG needed = 0;
  HRESULT hr = item->NeedsOwnTransaction(&needed);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  if (needed && FAILED(hr = item->OpenForChange())) return Error().TakeOver(hr, item);
  hr = item->SetAttribute(name, 0, 0, nullptr, stored);
  if (needed) item->CloseForChange();
  if (hr == KSCI_E_NOATTRIBUTE && stored.vt == VT_NULL) {
    SetErrorInfo(0, nullptr);  // removing a descriptor that is not there
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, item) : S_OK;
}

HRESULT CKSSecurity::WriteSecurityProperty(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                           const VARIANT& value, bool privileged) {
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  const HRESULT written = Error().Guard([&]() -> HRESULT {
    HRESULT hr = CheckNewValue(value);
    if (FAILED(hr)) return hr;
    // Changing a descriptor needs the right to change the object's security under its own descriptor, in
    // role-based mode too: the descriptors take effect again when the mode is switched off.
    if (!IsPrivileged() && !privileged) {
      DWORD mask = 0;
      hr = DescriptorRights(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, item, &mask);
      if (FAILED(hr)) return hr;
      if (!MayChangeSecurity(mask)) return Error().Raise(E_ACCESSDENIED);
    }
    VariantValue stored;
    if (FAILED(hr = StoredForm(kind, section, value, stored))) return hr;
    BStr name;
    if (FAILED(hr = GetSecurityPropertyName(kind, key, &name))) return Error().Raise(hr);
    return WriteAttribute(item, name.Get(), stored.Get());
  });
  // After the write, whatever its outcome (one that failed half-way may have changed the item): an answer kept
  // from the old descriptor while it was being replaced ends too.
  NoteDescriptorWrite(item);
  return written;
}

HRESULT CKSSecurity::MakerDescriptor(const VARIANT& inherited, VariantValue& made) {
  made.Clear();
  if (!hasIdentity_ || sid_.empty()) {
    made = VariantValue(inherited);
    return S_OK;
  }
  const HRESULT hr = KsMakerDescriptor(inherited, sid_, KsUseAcl(), made.Ptr());
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// ---- Rights --------------------------------------------------------------------------------------------------

HRESULT CKSSecurity::RightsWithoutIdentity(DWORD* mask) {
  if (!identityAsked_) {
    *mask = kKsRightsAll;  // the section's own log-on work, before any caller is known
    return S_OK;
  }
  *mask = 0;
  return Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSSecurity::GetAccessMask(const VARIANT& value, HANDLE token, bool privileged, DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  if (privileged || roleBased_ || value.vt == VT_NULL) {
    *mask = kKsRightsAll;
    return S_OK;
  }
  if (!IsByteArray(value)) return Error().Raise(E_UNEXPECTED);
  if (!hasIdentity_ || !token) return RightsWithoutIdentity(mask);
  return Error().Guard([&]() -> HRESULT {
    const HRESULT hr = KsEvaluateDescriptor(value, KsUseAcl(), token, mask);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  });
}

HRESULT CKSSecurity::EntryMask(IKSInternalSection* section, BSTR idText, DWORD* mask) {
  GUID id{};
  HRESULT hr = section->IdFromString(idText, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  CReaderLock identities(record_->identityLock);
  if (record_->identities[identityIndex_].MaskOf(id, mask)) return S_OK;
  *mask = 0;
  return Error().Raise(E_UNEXPECTED);
}

// The caller's rights from the stored descriptor, without the role-based waiver (kind 0 from the identity entry).
HRESULT CKSSecurity::DescriptorRights(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                      DWORD* mask) {
  *mask = 0;
  if (kind == KS_SECURITY_INHERITED || kind == KS_SECURITY_CUSTOM) {
    VariantValue value;
    HRESULT hr = ReadSecurityProperty(kind, key, section, item, value.Ptr());
    if (FAILED(hr)) return hr;
    if (value.Type() == VT_NULL) return *mask = kKsRightsAll, S_OK;
    if (!IsByteArray(value.Get())) return Error().Raise(E_UNEXPECTED);
    if (!hasIdentity_ || !token_) return RightsWithoutIdentity(mask);
    hr = KsEvaluateDescriptor(value.Get(), KsUseAcl(), token_, mask);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  if (identityIndex_ < 0) return RightsWithoutIdentity(mask);
  VariantValue stored;
  HRESULT hr = StoredOwnDescriptor(kind, key, section, item, stored.Ptr());
  if (FAILED(hr)) return hr;
  if (stored.Type() == VT_NULL) return *mask = kKsRightsAll, S_OK;
  if (stored.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  return EntryMask(section, stored.Get().bstrVal, mask);
}

HRESULT CKSSecurity::GetDescriptorAccess(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                         DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  VariantValue descriptor;
  const HRESULT hr = ReadSecurityProperty(kind, key, section, item, descriptor.Ptr());
  return FAILED(hr) ? hr : GetAccessMask(descriptor.Get(), Token(), IsPrivileged(), mask);
}

HRESULT CKSSecurity::GetOwnDescriptorRights(IKSInternalSection* section, IKSItem* item, DWORD* mask) {
  return GetDescriptorRights(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, item, mask);
}

HRESULT CKSSecurity::GetDescriptorRights(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                         DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  if (IsPrivileged()) {
    *mask = kKsRightsAll;
    return S_OK;
  }
  return Error().Guard([&]() { return DescriptorRights(kind, key, section, item, mask); });
}

HRESULT CKSSecurity::GetAccountDescriptorRights(const OLECHAR* account, IKSInternalSection* section, IKSItem* item,
                                                DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  if (!account || !section || !item) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    VariantValue value;
    HRESULT hr = ReadSecurityProperty(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, item, value.Ptr());
    if (FAILED(hr)) return hr;
    if (value.Type() == VT_NULL) return *mask = kKsRightsAll, S_OK;
    if (!IsByteArray(value.Get())) return Error().Raise(E_UNEXPECTED);
    HANDLE token = nullptr;
    if (!KsOpenAccountToken(account, &token)) return S_OK;  // an account unknown here holds nothing
    hr = KsEvaluateDescriptor(value.Get(), KsUseAcl(), token, mask);
    CloseHandle(token);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  });
}

HRESULT CKSSecurity::GetEffectiveAccess(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                        DWORD* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  if (IsPrivileged() || roleBased_) {
    *mask = kKsRightsAll;
    return S_OK;
  }
  return Error().Guard([&]() { return DescriptorRights(kind, key, section, item, mask); });
}

// ---- Kept answers --------------------------------------------------------------------------------------------

KsSecurityGeneration CKSSecurity::Generation() const {
  return {standing_, record_ ? record_->watchedWrites.load() : 0};
}

HRESULT CKSSecurity::WatchItem(REFGUID id) {
  if (!record_) return E_UNEXPECTED;
  return record_->Watch(id);
}

void CKSSecurity::NoteDescriptorWrite(IKSItem* item) {
  if (!record_) return;
  GUID id{};
  record_->NoteDescriptorWrite(SUCCEEDED(item->GetID(&id)) ? &id : nullptr);
}
