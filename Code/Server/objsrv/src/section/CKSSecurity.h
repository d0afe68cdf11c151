// CKSSecurity: the security part of a section. It knows who the caller is (the account behind a token), whether
// that caller is privileged, and what access the caller has to a vault object, from the security descriptors
// (or, in ACL mode, bare ACLs) stored as properties of the objects' engine items.
//
// Shared descriptors. An object's own descriptor (kind 0) is not stored on the object: every distinct descriptor
// of a data store is stored once, as an engine item linked from the data store's descriptor container, and the
// object's property holds the ID text of that item. Inherited (kind 1) and custom (kind 2) descriptors are stored
// on the object as they are.
//
// Store records. The process keeps one record per data store (by name, without regard to case): the table of
// its shared descriptors, and per distinct caller (its SID and the enabled groups of its token) an identity entry
// with that caller's mask for every shared descriptor and the list of those the caller may not read (the denied
// list). An account whose groups changed since an entry was made gets an entry of its own at its next section. The denied list is handed to the
// engine as its read filter, so that the engine hides the objects the caller may not read; per-object checks
// read the entry's masks and never evaluate a descriptor again.
//
// Safe defaults (deliberate): no identity that can be established is a refusal, never the server's own account;
// once an identity was asked for, a part without one grants nothing (before that, during the section's own
// log-on work, it grants everything); a failed evaluation grants nothing; the manager accounts are recognised by
// the token's own account (never by log-on-as names) from this computer or the primary domain, each name
// compared whole; role-based mode does not waive WRITE_DAC for changing a descriptor. The masks of an identity
// entry are the descriptors' own answers: the privileged and role-based waivers of a section apply when its
// part reads them, so one entry serves every vault of the data store.
//
// Lifetime: one per section, created and owned by the section (reference counted: objects that keep it hold a
// reference). States: no identity (initial) -> identity established (EstablishIdentity) -> another identity
// (EstablishIdentity with another SID releases the old identity entry).
//
// Privilege has two sources: the account (the server's manager account or LocalSystem), which holds for as long
// as that identity does, and privileged mode, which a component of the system holding the privileged-access key
// enters for a piece of work of its own. The mode is counted: scopes nest (a privileged scope calls code that opens
// one of its own), and the mode ends when the outermost one is left. A level that is entered and never left keeps
// the section privileged for the rest of its life; a level that is left gives the section back the rights of its
// identity, so that a user's section that served some system work is the user's again afterwards.
//
// Threads: one security part is used on its section's apartment only; the store records are shared by every
// section of the process. Lock order: record list, then descriptor table, then identity table.
#pragma once

#include "CKSBase.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <Security/Sid.h>
#include <objsrv/KsomSection.h>

#include <vector>

struct KsSecurityStoreRecord;
class VariantValue;

// Descriptor kinds.
constexpr long KS_SECURITY_OWN = 0;
constexpr long KS_SECURITY_INHERITED = 1;
constexpr long KS_SECURITY_CUSTOM = 2;

// What an answer of a security part kept for later depends on (see CKSSecurity::Generation).
struct KsSecurityGeneration {
  unsigned long long standing = 0;     // the part's: identities established, privileged levels entered or left
  unsigned long long descriptors = 0;  // the data store's: descriptors written on watched items
  bool operator==(const KsSecurityGeneration&) const = default;
};

class CKSSecurity : public CKSBase {
 public:
  // A new security part without identity (reference count 1, owned by the caller). E_OUTOFMEMORY.
  static HRESULT CreateInstance(ComPtr<CKSSecurity>& out);

  // Binds the part to the process's record of the section's data store (get_DataStoreName), adding the record
  // on first use. Called once, when the section opens.
  HRESULT FindOrAddStoreRecord(IKSInternalSection* section);

  // Establishes the caller's identity: token (not taken over; duplicated) or, when null, the calling thread's
  // identity (its impersonation token, else the COM client's). No identity that can be established:
  // E_ACCESSDENIED. Reads the vault's role-based switch from the section's meta store, sets the privileged and
  // security-manager flags, binds the identity entry and hands its denied list to service (may be null: no
  // filter is handed) as read filter. domain and user (each may be null) receive the account's names, or the
  // log-on-as names when they are set (caller frees). A failure leaves the part without identity. switchRead: the
  // switch was read just before by ReadRoleBasedSwitch within the same open, and is not read again.
  HRESULT EstablishIdentity(IKSInternalSection* section, IKSCompoundItemService* service, HANDLE token,
                            BSTR* domain, BSTR* user, bool switchRead = false);
  // Reads the vault's role-based switch from the section's meta store (false when it cannot be asked). The open
  // reads it in its log-on transaction, where the root object is already at hand.
  void ReadRoleBasedSwitch(IKSInternalSection* section);

  // Remembers the log-on-as account (both texts non-null) or forgets it (either null). E_OUTOFMEMORY.
  HRESULT SetLogonAsNames(const OLECHAR* user, const OLECHAR* domain);
  bool IsLogonAs() const { return logonAs_; }
  const BStr& LogonAsUser() const { return logonAsUser_; }
  const BStr& LogonAsDomain() const { return logonAsDomain_; }

  // The property name of a descriptor of kind under key in the storage mode (see KsUseAcl). E_OUTOFMEMORY.
  static HRESULT GetSecurityPropertyName(long kind, REFGUID key, BSTR* name);

  // The descriptor of kind under key of item: kinds 1 and 2 as stored, kind 0 the shared descriptor's value
  // (VT_NULL: none). E_UNEXPECTED for a stored form that is not understood.
  HRESULT ReadSecurityProperty(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                               VARIANT* value);
  // Stores value (VT_NULL: none) as the descriptor of kind under key of item. E_INVALIDARG for a value not of the
  // storage mode's form; E_ACCESSDENIED unless the caller is privileged, privileged is set, or the caller may change
  // the security of the item (MayChangeSecurity with its rights under the item's own descriptor).
  HRESULT WriteSecurityProperty(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item,
                                const VARIANT& value, bool privileged);
  // The rights token holds under value. Full rights when privileged is set, in role-based mode, or for VT_NULL;
  // without an identity see the safe defaults above (E_ACCESSDENIED and 0 after the log-on phase); E_UNEXPECTED
  // for a value that is not a byte array; a check that cannot be made gives its error and 0.
  HRESULT GetAccessMask(const VARIANT& value, HANDLE token, bool privileged, DWORD* mask);
  // The caller's rights on item's descriptor of kind under key (kind 0 from the identity entry's masks; an ID the
  // entry does not know is E_UNEXPECTED). Full rights when privileged, in role-based mode, or with no descriptor.
  HRESULT GetEffectiveAccess(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item, DWORD* mask);
  // The caller's rights under item's descriptor of kind under key as ReadSecurityProperty reads it, evaluated with
  // the caller's token and privileged mode (GetAccessMask).
  HRESULT GetDescriptorAccess(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item, DWORD* mask);
  // The caller's rights under item's own descriptor as descriptor mode evaluates them, in role-based mode too
  // (full rights when privileged or with no descriptor): what a caller holding no role on an object may do there.
  HRESULT GetOwnDescriptorRights(IKSInternalSection* section, IKSItem* item, DWORD* mask);
  // The same under item's descriptor of kind under key (a keyed or inherited descriptor as much as the own one).
  HRESULT GetDescriptorRights(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item, DWORD* mask);
  // The rights another account (account: "name" or "<this computer>\name") holds under item's own descriptor, as
  // descriptor mode evaluates them for it with a token of that account (KsOpenAccountToken): full rights with no
  // descriptor, none for an account this computer does not know. Whether the caller is privileged does not count.
  HRESULT GetAccountDescriptorRights(const OLECHAR* account, IKSInternalSection* section, IKSItem* item,
                                     DWORD* mask);

  // Hands the caller's denied list (empty when privileged) to service as its read filter.
  HRESULT ApplyReadFilter(IKSCompoundItemService* service);
  // Enters one level of privileged mode and clears service's read filter (service may be null).
  HRESULT EnterPrivilegedMode(IKSCompoundItemService* service);
  // Leaves one level of privileged mode; when it was the last, the identity's own rights are in force again and
  // its denied list goes back to service as read filter. S_FALSE when no level is entered (nothing changes).
  HRESULT LeavePrivilegedMode(IKSCompoundItemService* service);
  // The levels of privileged mode entered and not yet left.
  long PrivilegedModeLevels() const { return privilegedLevels_; }

  // The caller's token (owned by this part; null without identity).
  HANDLE Token() const { return token_; }
  bool HasIdentity() const { return hasIdentity_; }
  // Privileged by the account or by privileged mode.
  bool IsPrivileged() const { return accountPrivileged_ || privilegedLevels_ > 0; }
  bool IsRoleBased() const { return roleBased_; }
  bool IsSecurityManager() const { return securityManager_; }
  // Whether the caller administers the vault (changes how it is secured and configured): privileged (the
  // server's manager account, LocalSystem, privileged mode), the security manager account, or the account this
  // server runs as, whose files the vault is anyway. Before the first identity (the log-on phase, in which the
  // section makes what a new vault needs) the server acts for itself.
  bool AdministersVault() const { return !identityAsked_ || IsPrivileged() || securityManager_ || serverAccount_; }

  // Whether the caller may change the security of an object on which it holds mask: the right to change security
  // (WRITE_DAC, which an owner holds too), the right to take ownership (WRITE_OWNER), or administering the vault.
  // The write right alone never is.
  bool MayChangeSecurity(DWORD mask) const {
    return (mask & (kKsRightWriteDac | kKsRightWriteOwner)) != 0 || AdministersVault();
  }
  // The own descriptor of an object the caller makes below a parent that hands it inherited (VT_NULL: none): the
  // caller owns it and holds every right, the rest is inherited's (KsMakerDescriptor). Without an identity (the
  // section's own log-on work) inherited is taken as it is. E_INVALIDARG for an inherited value not of the storage
  // mode's form.
  HRESULT MakerDescriptor(const VARIANT& inherited, VariantValue& made);

  // The caller's denied list (ID texts) as last computed (tests and diagnostics).
  std::vector<BStr> DeniedList();

  // Kept answers
  // An answer of this part that the section keeps for a while (the class's creation right, the context's
  // secondary descriptor) is valid for one generation. The generation changes when the caller's standing may
  // change (an identity is established, privileged mode is entered or left) and after a descriptor is written,
  // through any section of the process, on a watched item. Whoever keeps an answer watches the items whose
  // descriptors it reads, then takes the generation, then reads; a watch lasts until the generation next changes
  // through a write. A descriptor written on an item nobody watches (a new object's own) leaves kept answers alone.
  KsSecurityGeneration Generation() const;
  // E_OUTOFMEMORY, or E_UNEXPECTED before the part knows its data store: the item is not watched, and an answer
  // that depends on it must not be kept.
  HRESULT WatchItem(REFGUID id);

 protected:
  CKSSecurity();
  ~CKSSecurity() override;

 private:
  HRESULT OpenIdentityToken(HANDLE given, HANDLE* token);
  HRESULT AccountOf(const std::vector<BYTE>& sid, BStr& domain, BStr& user);
  HRESULT BindIdentityEntry(IKSInternalSection* section);
  HRESULT CreateIdentityEntry(IKSInternalSection* section, long* index);
  void ReleaseIdentityEntry();
  HRESULT LoadDescriptorTable(IKSInternalSection* section);
  HRESULT FindSharedDescriptor(const VARIANT& value, GUID* id);
  HRESULT AddSharedDescriptor(IKSInternalSection* section, const VARIANT& value, GUID* id);
  HRESULT SharedDescriptorValue(IKSInternalSection* section, BSTR idText, VARIANT* value);
  HRESULT StoredOwnDescriptor(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item, VARIANT* stored);
  HRESULT EntryMask(IKSInternalSection* section, BSTR idText, DWORD* mask);
  HRESULT DescriptorRights(long kind, REFGUID key, IKSInternalSection* section, IKSItem* item, DWORD* mask);
  HRESULT CheckNewValue(const VARIANT& value);
  HRESULT StoredForm(long kind, IKSInternalSection* section, const VARIANT& value, VariantValue& stored);
  HRESULT WriteAttribute(IKSItem* item, BSTR name, const VARIANT& stored);
  // Without identity: the log-on phase (before the first EstablishIdentity) grants everything, later nothing.
  HRESULT RightsWithoutIdentity(DWORD* mask);
  // Kept answers
  void NoteDescriptorWrite(IKSItem* item);

  HANDLE token_ = nullptr;  // owned: an impersonation token of the caller
  bool accountPrivileged_ = false;  // the identity is the server's manager account or LocalSystem
  long privilegedLevels_ = 0;       // privileged mode: levels entered and not yet left
  bool roleBased_ = false;
  bool logonAs_ = false;
  BStr logonAsUser_;
  BStr logonAsDomain_;
  bool securityManager_ = false;
  bool serverAccount_ = false;  // the identity is the account this process runs as
  std::vector<BYTE> sid_;
  std::vector<BYTE> groups_;  // the identity token's enabled groups (see KsIdentityEntry::groups)
  bool hasIdentity_ = false;
  bool identityAsked_ = false;  // EstablishIdentity was called: the log-on phase is over
  long identityIndex_ = -1;
  KsSecurityStoreRecord* record_ = nullptr;  // the data store's record (lives as long as the process)
  unsigned long long standing_ = 0;  // Kept answers: the standing half of Generation()
};

// The storage mode: HKLM\<root>\OML "UseACL" non-zero = ACL mode. Read on first use and kept (tried again while
// the key cannot be opened).
bool KsUseAcl();
// Forgets the kept storage mode and machine settings (tests).
void KsForgetSecuritySettings();

// Which configured manager account KsIsManagerAccount compares with: HKLM\<root>\OML\KSServerManagerAccount or
// \KSSecurityManagerAccount (default value, the account's user name).
enum class KsManagerKey { Server, Security };
// Whether the account (domain, user, sid) is the configured manager account: localSystemCounts makes LocalSystem
// one too. The user name must equal the configured one and the domain must be this computer's name or the
// primary domain's name (each compared whole, without regard to case). false when nothing is configured.
bool KsIsManagerAccount(const OLECHAR* domain, const OLECHAR* user, PSID sid, bool localSystemCounts,
                        KsManagerKey which);
