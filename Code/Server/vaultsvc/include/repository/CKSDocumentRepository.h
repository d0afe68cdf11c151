// CKSDocumentRepository: the object a client creates first. One instance is one user's connection to one vault:
// it owns the object-layer server (created in its apartment, aggregated under a CKSServerController), the data
// store of the open vault and one section, and remembers how the vault was opened so that it can reopen it.
//
// States (the repository is open exactly while it holds a section):
//   new          no section, no data store                 -> open (OpenRepository)
//   open         own section, data store kept              -> closed (CloseRepository), disconnected
//                                                             (CloseConnections), open again (ReOpen)
//   closed       no section, data store and vault kept     -> open (ReOpen, OpenRepository), disconnected
//   disconnected no section, only server kept              -> open (OpenRepository)
// Invariants: a section is held iff the repository is open; while it is held, one strong connection is held on
// the section's IExternalConnection (when the section answers it); the server, once made, stays until
// destruction, across close and reopen.
//
// Threads: a repository lives in the single-threaded apartment that created it and is called there only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsSectionEndSink.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <Engine/EngineServer.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsRepositoryDiagnostics.h>
#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository_NotImpl.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

// The vault schema version this server works with, stored on the data store under kKsDocumentModelComponent
// (KsModelIds.h).
inline constexpr LONG kVaultSchemaVersion = 180;
// The most conditions GetFilteredTableView takes in one call.
inline constexpr LONG kMaxFilterConditions = 256;

namespace edm {
class CKSUserManagement;
class KsRecoveryLogFile;
}

class CKSDocumentRepository : public edm::CKSEDMBase,
                              public IKSDocumentRepository31NotImpl,
                              public IKSSectionEventSinkHost,
                              public IPersistKSSection,
                              public IPersistKSContext,
                              public IKSEDMServerDiagnostics,
                              public IKSServerDebug,
                              public IKSWorkPackage4,
                              public IKSWorkIsolationMode2,
                              public IKSStreamRecovery,
                              public IKSRecoveryLogProgress,
                              public IKSRecoveryLogSummary,
                              public IKSBFAManagement,
                              public ICleanupDeletedStaticCollections,
                              public IKSCommandSetCreator,
                              public IKSRepositorySection {
 public:
  // The creator of the KSDocumentRepository class: a closed repository of the calling apartment's module, asked
  // for iid. E_OUTOFMEMORY when it cannot be made; the new object is released on a failed query.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
  explicit CKSDocumentRepository(IUnknown* module);

  // IUnknown and IDispatch of every face: IUnknown and IDispatch answer the IKSDocumentRepository31 face;
  // IPersistKSObject is not answered.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSBase::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CKSBase::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

  // ---- Opening and closing
  // Opens the vault vaultName of data store dataStore at moment (missing, VT_EMPTY, DISP_E_PARAMNOTFOUND or an
  // empty text: the current state; else converted to a date). KSEDM_E_ALREADYOPENED while open; the vault's
  // schema version must be kVaultSchemaVersion (KSEDM_E_UPGRADEFIRST below, KSEDM_E_INCORRECTDATAVERSION above).
  // workPackage: an IKSWorkPackage to open inside (its context), null for the vault's main area.
  HRESULT OpenRepository(BSTR dataStore, BSTR vaultName, VARIANT* moment, IDispatch* workPackage,
                         VARIANT_BOOL userMode, IDispatch* environment, LONG transactionMode,
                         IUnknown* asyncErrorSink) override;
  // OpenRepository with the moment as a date (also by reference; missing, VT_EMPTY, VT_NULL or VT_ERROR: the
  // current state) or a baseline, whose moment is opened: its reference text (looked up with GetBaseline) or the
  // object (IKSBaseline); and the work package missing, empty, a path (looked up with GetAnyWorkPackage) or the
  // object. A null object or a VARIANT of another type: E_INVALIDARG; a baseline or package that cannot be found:
  // the lookup's failure, and the repository stays closed.
  HRESULT OpenRepositoryEx(BSTR dataStore, BSTR vaultName, VARIANT* moment, VARIANT* workPackage,
                           VARIANT_BOOL userMode, IDispatch* environment, LONG transactionMode,
                           IUnknown* asyncErrorSink) override;
  // A new, open repository on a section of its own of the same vault (the kept vault, or the section this one is
  // bound to), at the same moment, in the same mode, as the same user and with the same session identification;
  // it listens to its section's events. E_INVALIDARG for a null out pointer; KSEDM_E_CANNOT_REOPEN for a
  // repository that has neither a vault kept nor a section.
  HRESULT Clone(IDispatch** repository) override;
  // Commits (TRUE) or discards the pending changes and closes. KSEDM_E_NOREPOSITORYOPENED when closed,
  // KSEDM_E_NOTMAINREPOSITORY for a repository bound to another's section, KSEDM_E_TRANSACTIONSTILLREFERENCED
  // (closed all the same) when other references to the section remain.
  HRESULT CloseRepository(VARIANT_BOOL commit) override;
  // Closes without commit and forgets data store, vault and sinks: only OpenRepository opens it again.
  HRESULT CloseConnections() override;
  // Brings the schema of the data store named dataStore up to kVaultSchemaVersion (CKSVaultUpgrade), for an account
  // that may change the security of its vault. Only while closed (KSEDM_E_ALREADYOPENED); the data store kept for
  // ReOpen is let go. progress: an IKSProgress or null; one that refuses access is dropped. S_OK also when nothing
  // had to be done.
  HRESULT Upgrade(BSTR dataStore, IUnknown* progress) override;
  // Closes (committing or not) and opens the same vault again. KSEDM_E_CANNOT_REOPEN without a kept data store.
  HRESULT ReOpen(VARIANT_BOOL commit) override;
  HRESULT Invalidate() override;
  // Lets the section read the vault's objects anew (its cache of live objects emptied).
  HRESULT Refresh() override;
  HRESULT get_IsOpen(VARIANT_BOOL* open) override;
  HRESULT get_KSServer(IDispatch** server) override;

  // ---- Section and server properties
  HRESULT get_User(BSTR* name) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_MomentDate(DATE* moment) override;
  HRESULT get_Moment(VARIANT* moment) override;
  HRESULT get_CreationDate(DATE* created) override;
  HRESULT get_ContextPath(BSTR* path) override;
  HRESULT get_UsesExternalEnvironment(VARIANT_BOOL* external) override;
  // The vault's environment (IKSEDMEnvironment), the host the open vault's meta store makes. E_POINTER for a null
  // out pointer; the meta store's failure when it names no environment class or cannot make it.
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get_IsRevoked(VARIANT_BOOL* revoked) override;
  HRESULT get_ServerTime(DATE* now) override;
  // The object-layer server's share path of the file-system service; needs no open vault.
  HRESULT get_KSFSSharePath(BSTR* path) override;
  HRESULT get_DAVServerVersion(BSTR* version) override;
  HRESULT get_SessionIdentification(BSTR* text) override;
  HRESULT put_SessionIdentification(BSTR text) override;
  // put: only VARIANT_TRUE and VARIANT_FALSE (E_INVALIDARG for any other value).
  HRESULT get_UseObjectContext(VARIANT_BOOL* use) override;
  HRESULT put_UseObjectContext(VARIANT_BOOL use) override;
  // The section's switch, its answer returned as it is.
  HRESULT get_DetectChangedDocuments(VARIANT_BOOL* detect) override;
  HRESULT put_DetectChangedDocuments(VARIANT_BOOL detect) override;
  // The root object's display name.
  HRESULT get_DisplayName(BSTR* name) override;
  // Renames the vault: S_OK without writing for the same name in other case; else the vault's administration
  // right (E_ACCESSDENIED), a name no vault of the server's data stores bears (KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS
  // with the name and the data store; data stores named "_..." are not searched), written to the root object,
  // root folder, root work area and meta store. A failure discards the section's pending changes.
  HRESULT put_DisplayName(BSTR name) override;

  // ---- Vault settings (properties of the vault's root object). Readers: E_POINTER for a null out pointer; an
  // unset setting reads FALSE or ""; a stored value of another type: E_UNEXPECTED. Writers need the vault's
  // administration right (E_ACCESSDENIED without it). All: KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT GetVaultSettingBool(const OLECHAR* name, VARIANT_BOOL* value);
  HRESULT GetVaultSettingString(const OLECHAR* name, BSTR* value);
  HRESULT PutVaultSettingBool(const OLECHAR* name, VARIANT_BOOL value);
  HRESULT PutVaultSettingString(const OLECHAR* name, BSTR value);
  // S_OK when the section's caller may change the root object's security descriptor; else E_ACCESSDENIED raised.
  HRESULT RequireAdministration();
#define KS_DECLARE_SETTING(Property, Type)            \
  HRESULT get_##Property(Type* value) override;       \
  HRESULT put_##Property(Type value) override;
  KS_DECLARE_SETTING(APWFEnabled, VARIANT_BOOL)
  KS_DECLARE_SETTING(CheckCredentials, VARIANT_BOOL)
  KS_DECLARE_SETTING(DisableWorkAreas, VARIANT_BOOL)
  KS_DECLARE_SETTING(MasterManagementEnabled, VARIANT_BOOL)
  KS_DECLARE_SETTING(UseESignOnTransitions, VARIANT_BOOL)
  KS_DECLARE_SETTING(AssociatedExplorerRepositoryName, BSTR)
  KS_DECLARE_SETTING(SolluxAddressForMasterManagement, BSTR)
  KS_DECLARE_SETTING(SolluxAddressForPublisher, BSTR)
  KS_DECLARE_SETTING(WebAccessLocationID, BSTR)
  KS_DECLARE_SETTING(WebAccessLocationName, BSTR)
  KS_DECLARE_SETTING(WebAccessVirtualDirectory, BSTR)
#undef KS_DECLARE_SETTING
  // Whether changes in the vault's main area must be made in sub-work areas (the work-area state values of the
  // root object). Read like the settings above; writing needs the vault's administration right as they do.
  HRESULT get_RequireChangeThroughSubWP(VARIANT_BOOL* required) override;
  HRESULT put_RequireChangeThroughSubWP(VARIANT_BOOL required) override;

  // ---- Maintenance. The vault's counters (the null scope), disk sizes and database driver, passed on from the
  // section. ResetSequence and CompressDatabase need the vault's administration right (E_ACCESSDENIED). Reserved:
  // E_NOTIMPL. All: KSEDM_E_NOREPOSITORYOPENED when closed; E_POINTER for a null out pointer.
  HRESULT get_SequenceNumber(BSTR name, LONG* value) override;
  HRESULT get_NextSequenceNumber(BSTR name, LONG* value) override;
  HRESULT ResetSequence(BSTR name, LONG value) override;
  // Removes every content stream of the object named by its ID text; needs the administration right
  // (E_ACCESSDENIED); STG_E_PATHNOTFOUND when the ID has no stream.
  HRESULT RemoveStreamByID(BSTR reference) override;
  HRESULT GetDiskSizes(ULONG* dataTotal, ULONG* dataFree, ULONG* streamTotal, ULONG* streamFree) override;
  HRESULT GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) override;
  HRESULT CompressDatabase(IUnknown* progress, LONG* result) override;
  HRESULT Reserved(IUnknown* progress) override;

  // ---- The vault file-system face. The repository path (the section's, form non-zero: the file-system service's
  // connection text); whether the vault's data store uses the file-system service, and switching it for the data
  // store (the vault's administration right, E_ACCESSDENIED; on while the server has it off:
  // KSEDM_E_KSFS_SERVICE_DISABLED); the working mode, path and address together; the section's document-lock ID
  // (its session identification; set only with the administration right, E_ACCESSDENIED). The import filter
  // ("NoImportFilters" under the product's "File System\Parameters", binary or a list of texts) needs no open
  // vault: S_FALSE and null when there is none.
  HRESULT get_IgnoreDocumentLockID(BSTR* id) override;
  HRESULT put_IgnoreDocumentLockID(BSTR id) override;
  HRESULT get_ImportFilter(BSTR* filter) override;
  HRESULT get_UseKSFS(VARIANT_BOOL* use) override;
  HRESULT put_UseKSFS(VARIANT_BOOL use) override;
  HRESULT GetBFAInfo(LONG flags, LONG* mode, BSTR* path, BSTR* address) override;

  // ---- Documents still listed by deleted large selections: counted, and taken out of those selections (at most
  // maximum, 0 or less: all). Both need the vault's administration right (E_ACCESSDENIED); a removal that fails
  // partway revokes the section's transaction.
  HRESULT CountDocumentsToCleanup(LONG* count) override;
  HRESULT CleanupDocuments(LONG maximum, LONG* count) override;

  // ---- A command set made inside this process: only a class listed as a command set of this server
  // (KsCommandSetRegistry.h), for a caller with the vault's administration right.
  HRESULT CreateCommandSet(REFGUID cls, REFIID iid, IUnknown** object) override;

  // ---- The open section for a caller in another process (its DKSSection face): the section this repository
  // works in, checked by the section itself as any section the caller opens. KSEDM_E_NOREPOSITORYOPENED when
  // closed.
  HRESULT GetOpenSection(IDispatch** section) override;

  // ---- Recovery logs. The recover tool's commands for every document's content stream (or rendition) of the
  // vault, in every context the caller may open (each context's own work: drafts never released, working copies),
  // written to fileName inside the folder that the data store's configuration names for recovery logs
  // ("RecoveryLogFolder" under its key of the installed data stores; a relative name is taken inside it). A log
  // goes anywhere inside it with the caller's own identity, so only where the caller may write; and into the
  // caller's own folder below it ("<folder>/<account>", made and written with the server's identity), where a
  // relative name goes when the folder is closed to the caller. E_ACCESSDENIED, with a text that names the rule and
  // the place, without a folder, for a name outside it, or for a place closed to the caller. The incremental ones take only what changed after the last
  // complete log of the same kind, whose moment the data store's key keeps ("LastRecoveryLogCreated",
  // "LastRenditionLogCreated"); the moment moves only when the log is in place and left no context out.
  // E_INVALIDARG for a missing name or an extension ".new" or ".old"; KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT CreateRecoveryLogFile(BSTR fileName) override;
  HRESULT CreateIncrementalRecoveryLogFile(BSTR fileName) override;
  HRESULT CreateRenditionRecoveryLogFile(BSTR fileName) override;
  HRESULT CreateIncrementalRenditionRecoveryLogFile(BSTR fileName) override;
  // IKSRecoveryLogProgress: the same logs, telling progress how far the walk has come.
  HRESULT WriteRecoveryLogWithProgress(BSTR fileName, LONG incremental, LONG renditions, IUnknown* progress) override;
  // IKSRecoveryLogSummary: the same, answering the file written and the log's summary (new BSTRs, the caller's).
  HRESULT WriteRecoveryLogWithSummary(BSTR fileName, LONG incremental, LONG renditions, IUnknown* progress,
                                      BSTR* path, BSTR* summary) override;
  // What a recovery log came to: the file written (the server's path), the commands written and the log's summary.
  struct RecoveryLogOutcome {
    std::u16string path;
    LONG written = 0;
    std::u16string summary;
  };
  // The log itself; *outcome, when given, filled once it is in place. progress (may be null) told the vault's
  // documents as its total and the documents walked.
  HRESULT WriteRecoveryLog(BSTR fileName, bool incremental, bool renditions, RecoveryLogOutcome* outcome = nullptr,
                           IKSProgress* progress = nullptr);
  // dataStore's folder for recovery work into *folder; without one, E_ACCESSDENIED raised with a text that names
  // the missing setting.
  HRESULT RecoveryFolder(const OLECHAR* dataStore, std::u16string* folder);
  // Places the log fileName (above) of the caller, account, in file; *asCaller: whether it is written with the
  // caller's identity rather than the server's (in the caller's own folder). A refusal is raised with a text that
  // names the rule and the place.
  HRESULT PlaceRecoveryLog(const OLECHAR* dataStore, const std::u16string& account, BSTR fileName,
                           edm::KsRecoveryLogFile& file, bool* asCaller);
  // Places name (relative: taken in own) in the caller's own folder own (made when missing), written with the
  // server's identity; a refusal names the place as given.
  HRESULT PlaceInOwnFolder(const OLECHAR* dataStore, const std::u16string& own, const std::u16string& account,
                           const std::u16string& name, const OLECHAR* given, edm::KsRecoveryLogFile& file);
  // step run with the caller's identity when asCaller, else with the server's.
  HRESULT WithFileIdentity(bool asCaller, const std::function<HRESULT()>& step);
  // hr raised for a recovery log's place that file placement refused; E_ACCESSDENIED (outside the folder) with a
  // text that names the folder and its setting.
  HRESULT RefusePlace(HRESULT hr, const OLECHAR* dataStore, const std::u16string& folder, const OLECHAR* place);
  // E_ACCESSDENIED raised with text as the error's description.
  HRESULT RefuseWith(const std::u16string& text);
  // IKSStreamRecovery: the content stream files of the data store that no item names any more, moved into
  // directory (inside the data store's folder for recovery work) under the caller's identity. Only a stream whose
  // item the store answers as missing is moved: any other failure to look its item up ends the work, so that no
  // stream of a living document is ever taken away.
  HRESULT RecoverContentStreams(BSTR directory, IUnknown* progress, LONG* count) override;

  // ---- Access rights. Whether the section's context is a user's own (E_INVALIDARG for a null out pointer); the
  // root object's security entry for other users' work lists: the caller's rights from it, its descriptor, and
  // writing it (the vault's administration right, E_ACCESSDENIED). All: KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT get_IsUserMode(VARIANT_BOOL* userMode) override;
  HRESULT get_OtherWLAccessRights(LONG* rights) override;
  HRESULT get_OtherWLSecurityData(VARIANT* data) override;
  HRESULT put_OtherWLSecurityData(VARIANT data) override;

  // ---- Privileges. Whether user (null: the section's caller) holds one privilege on an object: the object given
  // (flags 0x01, 0x08, 0x40; a reference text or an object, else E_INVALIDARG), else the root work area (0x02,
  // 0x04); the privilege by key text (0x10, a BSTR in mask) or by catalogue code and mask (both VT_I4, else
  // E_INVALIDARG). A code that names no privilege answers FALSE with S_FALSE. Creating and deleting documents of
  // a type are held by all while the vault has no document-type security. A folder-type question (0x40 with 0x80
  // on a folder) is asked with the folder's type as scope, or the folder itself when it has no type. E_POINTER;
  // KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT HasPrivilege(BSTR user, VARIANT object, VARIANT code, VARIANT mask, VARIANT scope, LONG flags,
                       VARIANT_BOOL* granted) override;
  // The table of user's privileges on the object the flags choose (as HasPrivilege's): row 0 the object's (column
  // 0 VT_NULL), with flag 0x20 in a vault with document-type security one row per document type (column 0 the
  // type's value); columns 1-13 a group's code with the bits of its granted privileges. With 0x80 a folder's row
  // is asked as a folder's, scoped by its folder type (the folder itself when it has none). E_INVALIDARG without an
  // object choice (0x01-0x08).
  HRESULT GetUserPrivileges(BSTR user, VARIANT object, LONG flags, IDispatch** privileges) override;
  // The facts of mask that hold: 0x01 no work isolation, 0x02 baselines, 0x04 the context's first flag, 0x08
  // documents in the context path, 0x10 work areas, 0x20 selections, 0x40 work-package templates, 0x80 the
  // section's security runs privileged.
  // A fact that cannot be found out is not set; nothing is raised for it.
  HRESULT GetInfoFlags(ULONG mask, ULONG* flags) override;

  // ---- Accounts. Groups that rights can be granted to: the user database's (the "UseICSecurityGroups" switch)
  // or this computer's local groups as "computer\\group", limited to and stripped of "UserGroupPrefix"; a computer
  // in a domain is not offered yet (E_NOTIMPL). The full name of an account from the user database (the account
  // when unknown), or its display name as "UserNameFormat" chooses. The user database's kind of a name.
  HRESULT get_UsesICSecurityGroups(VARIANT_BOOL* uses) override;
  HRESULT IsFQDNSSupported(VARIANT_BOOL* supported) override;
  HRESULT GetUserGroups(VARIANT* groups) override;
  HRESULT GetFullUserName(BSTR account, VARIANT_BOOL formatted, BSTR* name) override;
  // The accounts of the users' contexts of every work area (the shared one and the system's left out), as an
  // array of names; E_INVALIDARG for a null out pointer.
  HRESULT GetServerUsers(VARIANT* users) override;
  // A 2 x N array of VARIANTs: account and shown name (as "UserNameFormat" says) of the vault's users, or of every
  // user of the user database with allUsers; option bit 0x01 reports every account the user database answers.
  // E_INVALIDARG when there is no account to report; E_UNEXPECTED for an answer of another form.
  HRESULT GetServerUsersEx(VARIANT_BOOL allUsers, LONG options, VARIANT* users) override;
  // GetServerUsersEx with options 5 (second set) or 4.
  HRESULT GetServerUsers2(VARIANT_BOOL allUsers, VARIANT_BOOL second, VARIANT* users) override;
  HRESULT ValidateICUserDBObjectName(BSTR name, LONG* kind) override;
  // TRUE when the account exists: kind 0 a user, 1 a group (2: E_NOTIMPL; other: E_INVALIDARG). "domain\account"
  // (one backslash, not first) or "account@domain" names the domain: this computer's name asks only this
  // computer, another domain's needs its controller (none: E_INVALIDARG). A missing account fails with the
  // computer's code (HRESULT of the Win32 status).
  HRESULT get_ValidWindowsAccountName(BSTR name, LONG kind, VARIANT_BOOL* valid) override;

  // ---- Diagnostics (IKSEDMServerDiagnostics, IKSServerDebug): see KsRepositoryDiagnostics.idl.
  HRESULT Ping() override;
  HRESULT DBNOP() override;
  HRESULT DataBlock(LONG size, VARIANT* block) override;
  HRESULT GetTestStream(LONG size, IUnknown** stream) override;
  HRESULT DestroyTestStream() override;
  HRESULT MemSetCheckpoint(LONG flags, LONG* result) override;
  HRESULT Reserved() override;
  // ---- The folder tree
  // The vault's root folder (the folder linked under the section's root object) as its model object.
  // E_INVALIDARG for a null out pointer.
  HRESULT get_Root(IDispatch** folder) override;
  // The document or folder whose ID text is id, as its model object's IKSFSObject. E_INVALIDARG for a null text
  // or out pointer; KSOM_E_OBJECTWASDELETED for a deleted object.
  HRESULT GetFSObject(BSTR id, IDispatch** object) override;
  // A new sub-folder of parent (its "New Folder" name made unique). E_INVALIDARG for a null parent or out pointer.
  HRESULT NewFolder(IDispatch* parent, IDispatch** folder) override;

  // ---- Finding and removing
  // The ID text of the document or folder at path ("\a\b"; "\" alone: the root folder). E_INVALIDARG for a null
  // or empty path or a null out pointer; KSOM_E_OBJECTNOTFOUND when a component names nothing.
  HRESULT PathToID(BSTR path, BSTR* id) override;
  // The number of objects filed as documents in a folder. E_INVALIDARG for a null out pointer.
  HRESULT get_DocumentCount(LONG* count) override;
  // Purges the document idText names (E_INVALIDARG for null): KSEDM_E_NOTADOCUMENTID for an object in no folder
  // as a document; the vault's administration right (E_ACCESSDENIED) and the object layer's right to destroy.
  HRESULT PurgeDocumentWithID(BSTR idText) override;
  // The section's history objects older than before. E_POINTER for a null out pointer.
  HRESULT GetHistoryObjects(DATE before, IDispatch** objects) override;
  // The main work package's removal: the vault's history older than before (0: the section's moment) and, unless
  // keepBaselines, the main area's baselines older than that, in the section's transaction.
  HRESULT RemoveHistory(DATE before, SHORT keepBaselines) override;
  // The vault path of the document or folder whose ID text is id. E_INVALIDARG for a null text or out pointer.
  HRESULT IDToPath(BSTR id, BSTR* path) override;
  // The ID text of the object a version item belongs to (over the version link): KSEDM_E_FSOBJECTNOTFOUND when
  // it belongs to none. E_INVALIDARG for a null text or out pointer.
  HRESULT GetFSObjectIDWithVersionID(BSTR versionId, BSTR* id) override;
  // The ID text of the one document (in any context) whose global ID is globalId; a document's own ID text is
  // answered as it is when no document carries it as global ID; KSEDM_E_DOCUMENTNOTFOUNDBYGLOBALID else, and
  // E_UNEXPECTED when two documents share it. E_POINTER for a null text or out pointer.
  HRESULT GetDocumentIDWithGlobalID(BSTR globalId, BSTR* id) override;
  // The folder's icon: its own icon index, else the icon of the field-path level its lookup value mirrors; -1
  // when it has neither. E_POINTER for a null out pointer, E_INVALIDARG for a null ID.
  HRESULT GetFolderIconIndex(BSTR folderId, LONG* icon) override;
  // The nearest folder at or above object that is a shared workspace (its workspace ID neither empty nor
  // "LWS"), its workspace ID and object's path relative to it; S_OK and three null outs when there is none.
  // E_POINTER for a null argument or out pointer.
  HRESULT GetSharedFolder(IDispatch* object, BSTR* workspaceId, BSTR* relativePath, IDispatch** folder) override;
  // As GetSharedFolder for the object at path, whose tail need not exist yet: the missing components are
  // appended to the relative path. S_OK and three null outs when no component names an object.
  HRESULT GetSharedFolderFromPath(BSTR path, BSTR* workspaceId, BSTR* relativePath, IDispatch** folder) override;
  // Whether any folder type of the vault allows its folders to be shared workspaces. E_POINTER for a null out
  // pointer.
  HRESULT get_SharedFolderSupportAllowed(VARIANT_BOOL* allowed) override;

  // ---- Outside services told of the section's transactions: the audit trail, the e-mail notifications manager
  // and the subscriptions manager. The one the section keeps is returned; otherwise one is made as a local server
  // of its class and, initialised, given to the section. A failed making or initialisation keeps none, so that the
  // next request tries again; a service made here cannot be initialised yet (KSEDM_E_CANT_INITIALIZE_...). A data
  // store without audit or without a notification server: KSEDM_E_NOT_ENABLED_AUDIT /
  // KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS, and nothing is made. E_POINTER for a null out pointer;
  // KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT get_AuditTrail(IDispatch** auditTrail) override;
  HRESULT get_NotificationsManager(IDispatch** manager) override;
  HRESULT get_SubscriptionsManager(IDispatch** manager) override;

  // ---- Scopes and values of the vault's documents and folders. "Documents" are the objects filed as documents in
  // a folder, in every context (the repository works in no work-package context yet); "folders" are the root
  // folder and every folder filed under a folder. Distinct values leave out objects without a value and name
  // each value once. KSEDM_E_NOREPOSITORYOPENED when closed.
  // A search scope of the documents given by ID texts (a one-dimensional VT_ARRAY|VT_BSTR, also by reference):
  // a folder among them stands for the documents filed in it. E_INVALIDARG for another VARIANT, E_POINTER for a
  // null out pointer.
  HRESULT SearchScopeFromDocuments(VARIANT references, IDispatch** scope) override;
  // Distinct values of a document property (its definition, DKSPropertyDef) among the documents; flag clear:
  // the current context only. E_INVALIDARG for a null definition or out pointer.
  HRESULT GetDistinctValues(IDispatch* property, LONG flags, VARIANT* values) override;
  HRESULT GetDistinctValues2(IDispatch* property, VARIANT_BOOL flag, LONG unused, VARIANT* values) override;
  // Distinct values of property ("<set>.<name>" or a path) among the objects of scope: ID texts as for
  // SearchScopeFromDocuments, an object query, or a table view's rows; flag: in every context. E_POINTER for a
  // null out pointer, scope or name; E_INVALIDARG for a scope of another kind.
  HRESULT GetDistinctValuesEx(VARIANT scope, BSTR property, VARIANT_BOOL flag, VARIANT* values) override;
  // Distinct values of a folder property among the folders. E_POINTER for a null definition or out pointer.
  HRESULT GetDistinctValuesForFolders(IDispatch* property, LONG unused, VARIANT* values) override;
  // Whether no document (folder), excluded left out, has value in property (a path text or a DKSPropertyDef).
  // E_POINTER for a null out pointer; E_INVALIDARG for an empty property or value, an array value, or a
  // by-reference value of another type than the simple ones.
  HRESULT get_IsUniqueValue(VARIANT property, VARIANT value, IDispatch* excluded, VARIANT_BOOL* unique) override;
  HRESULT get_IsUniqueValueForFolders(VARIANT property, VARIANT value, IDispatch* excluded,
                                      VARIANT_BOOL* unique) override;
  // The rows of view (an IKSTableView) meeting count conditions (property names, operators, values; any: one
  // suffices) as a new table view with columns, sorted as sort says. E_POINTER for a null out pointer or array,
  // E_INVALIDARG for a count below 1 or above kMaxFilterConditions.
  HRESULT GetFilteredTableView(IDispatch* view, VARIANT_BOOL any, LONG count, BSTR* names, LONG* operators,
                               VARIANT* values, IDispatch* columns, LONG sort, IDispatch** rows) override;

  // ---- Many property values of one object (a model object) in one call. The plain forms hand the request to the
  // open section (E_INVALIDARG for a missing argument, KSEDM_E_NOREPOSITORYOPENED when closed). The extended
  // load works in the object's own section and takes the properties as "<set>.<name>" texts (option 4: property
  // definition ID texts), a property definition, a property set, a definition container or a table view of
  // definitions: one value per property in list order; a property it cannot name reads as VT_ERROR
  // KSOM_E_OBJECTNOTFOUND, a deleted definition as VT_ERROR KSOM_E_OBJECTWASDELETED (option 2: VT_NULL for
  // both; option 1: a deleted definition fails the call). A list that names nothing is E_INVALIDARG.
  HRESULT LoadPropertyValues(IDispatch* object, VARIANT* properties, LONG* count, VARIANT* values) override;
  HRESULT SavePropertyValues(IDispatch* object, VARIANT* properties, VARIANT* values, VARIANT* extra) override;
  HRESULT LoadPropertyValuesEx(IDispatch* object, VARIANT* properties, LONG options, VARIANT* values) override;
  // Writes values (VT_ARRAY|VT_VARIANT, one dimension from 0) to the listed properties through the open section;
  // "<set>.<name>" texts are turned into definition IDs first. E_POINTER for a missing argument, E_INVALIDARG
  // for another value or list form.
  HRESULT SavePropertyValuesEx(IDispatch* object, VARIANT* properties, LONG options, VARIANT* values) override;

  // ---- Queries: evaluating stored property filters and workflow interlocks on a set of candidates (an object
  // query handed in and out as its automation face), and executing document and folder search queries into
  // read-only table views. The search model's execution does the work (CKSQueryExecution); these check only what
  // the automation form adds: the in/out query must answer the object query. ExecuteQuery2/ExecuteFolderQuery2:
  // the first long goes to the column list, the second is the sort (ExecuteQuery's long).
  HRESULT EvaluateFilterQuery(INT logicalOr, IDispatch* filters, IDispatch** query) override;
  HRESULT EvaluateFilterQueryEx(INT folders, INT logicalOr, IDispatch* filters, IDispatch** query) override;
  HRESULT EvaluateWorkflowInterlockQuery(INT documents, IDispatch* interlock, IDispatch** query) override;
  HRESULT ExecuteQuery(IDispatch* query, IDispatch* columns, LONG sort, IDispatch* scope, IDispatch** result) override;
  // A search over every context of the vault (CKSMCQResult): the search query is built here first, so that its
  // execute privilege is checked as for ExecuteQuery and a query that cannot run fails before a result is made.
  // E_INVALIDARG for a null query or out pointer, E_NOTIMPL on a section that shows a past moment.
  // ExecuteMultiContextQuery2: the work areas whose display name meets contextPath under the operator op (null or
  // "": every one), flags non-zero for every user context below them. sort goes to the tables with columns.
  HRESULT ExecuteMultiContextQuery(IDispatch* query, IDispatch* columns, LONG sort, IDispatch** result) override;
  HRESULT ExecuteMultiContextQuery2(IDispatch* query, BSTR contextPath, LONG op, SHORT flags, IDispatch* columns,
                                    LONG sort, IDispatch** result) override;
  HRESULT ExecuteFolderQuery(IDispatch* query, IDispatch* columns, LONG sort, IDispatch* scope,
                             IDispatch** result) override;
  HRESULT ExecuteQuery2(IDispatch* query, VARIANT columns, LONG flags, LONG sort, IDispatch* scope,
                        IDispatch** result) override;
  HRESULT ExecuteFolderQuery2(IDispatch* query, VARIANT columns, LONG flags, LONG sort, IDispatch* scope,
                              IDispatch** result) override;
  HRESULT ExecuteSimpleQuery(IDispatch* query, VARIANT columns, LONG sort, IDispatch* scope,
                             IDispatch** result) override;
  HRESULT ExecuteSimpleFolderQuery(IDispatch* query, VARIANT columns, LONG sort, IDispatch* scope,
                                   IDispatch** result) override;

  // ---- Copying references among copied documents. The outgoing references of source (an ID text or a document,
  // also by reference) whose types mask selects (0: every type; a type of kind 0 counts only for masks above
  // 0xFFFF) are made anew on destination, each target translated through the parallel lists sourceIds and
  // destinationIds (arrays of VARIANTs holding ID texts; a destination element VT_EMPTY: no copy); a target that
  // is not among the source IDs (compared without case) is skipped. Each new reference keeps its old display
  // name. Stop on error: the first failure ends the copy, and when the copy had written anything the section's
  // transaction is revoked, so that nothing of it is left. Otherwise every reference is tried and *results
  // receives one HRESULT per reference (VT_ARRAY|VT_ERROR), or with the detailed form one [HRESULT, description]
  // pair each; S_FALSE when one failed. A reference that failed after it was made is removed again.
  // E_INVALIDARG for missing or wrong arguments; KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT CopyReferences(VARIANT* source, VARIANT* sourceIds, VARIANT* destination, VARIANT* destinationIds,
                         LONG typeMask) override;
  HRESULT CopyReferencesEx(VARIANT* source, VARIANT* sourceIds, VARIANT* destination, VARIANT* destinationIds,
                           LONG typeMask, VARIANT_BOOL stopOnError, VARIANT* results) override;
  HRESULT CopyReferencesEx2(VARIANT* source, VARIANT* sourceIds, VARIANT* destination, VARIANT* destinationIds,
                            LONG typeMask, VARIANT_BOOL stopOnError, VARIANT* results) override;

  // ---- Reports. Runs report (its ID text or the report object) for the section's user, who needs the report's
  // execute privilege (KSEDM_E_NOPRIVILEGETOEXECUTEREPORT): the documents of scope (missing: the report's default
  // query, KSEDM_E_NODEFAULTSEARCHQUERY without one; a search query object; an array of ID texts, folders standing
  // for their documents and, with subFolders, those below; an ID text of a search query, the name of a selection,
  // or an object's ID text), limited to what the user may see, as a read-only table view with the report's columns
  // in its sort order. The rows are data: the server renders nothing and writes no file; header, row, footer and
  // name expressions are the client's to apply. E_POINTER for a null out pointer; E_INVALIDARG for other forms or
  // a sort column outside the columns; KSEDM_E_NOREPOSITORYOPENED when closed.
  HRESULT ExecuteReport(VARIANT report, VARIANT scope, VARIANT_BOOL subFolders, IDispatch** result) override;

  // ---- Transient searches: a document search query and a folder search query kept in memory only, made in the
  // repository's section (none while closed: the query then has no ID) and module, handed out as IKSSearchQuery
  // and IKSFolderSearchQuery. E_POINTER for a null out pointer; E_OUTOFMEMORY.
  HRESULT NewSearchQuery(IDispatch** query) override;
  HRESULT NewFolderSearchQuery(IDispatch** query) override;

  // ---- The objects (documents and folders) deleted between from (0: the beginning) and to (0: the present) and
  // not filed again since, as an object query. E_POINTER for a null out pointer.
  HRESULT GetDeletedObjects(DATE from, DATE to, IDispatch** objects) override;
  // The nodes or documents of a navigation view below a path of values, and its not-categorised documents
  // (CKSNavigationItems); the plain forms search the view's own area.
  HRESULT GetNavigationItems(IDispatch* view, VARIANT values, IDispatch* columns, LONG sort,
                             IDispatch** items) override;
  HRESULT GetNavigationItemsWithSearchArea(IDispatch* view, VARIANT values, IDispatch* columns, LONG sort,
                                           VARIANT_BOOL useArea, LONG limit, BSTR areaPath,
                                           IDispatch** items) override;
  HRESULT GetNotCategorizedNavigationItems(IDispatch* view, VARIANT values, IDispatch* columns, LONG sort,
                                           IDispatch** items) override;
  HRESULT GetNotCategorizedNavigationItemsWithSearchArea(IDispatch* view, VARIANT values, IDispatch* columns,
                                                         LONG sort, VARIANT_BOOL useArea, LONG limit, BSTR areaPath,
                                                         IDispatch** items) override;
  // Selections are the main work package's.
  HRESULT get_Selections(IDispatch** selections) override;
  HRESULT NewSelection(IDispatch** selection) override;
  HRESULT GetSelection(BSTR name, IDispatch** selection) override;
  HRESULT MakeSelection(IDispatch* collection, IDispatch** selection) override;
  // Takes one of the caller's selections of the main work area (an object, its ID text or its position among
  // them) out of them and purges it: E_POINTER for none, E_INVALIDARG for a selection not among them; the vault's
  // administration right and every right on the selection (E_ACCESSDENIED), both checked before anything changes.
  // A failure once the selection left its holder revokes the section's transaction.
  HRESULT RemoveAndPurgeSelection(VARIANT selection) override;

  // ---- Creating documents and folders. The document creators hand the work to the folder given, or, without
  // one, make a document filed in no folder; the log comment of the new document's first entry is the caller's or
  // the default of the kind of creation. KSEDM_E_NOREPOSITORYOPENED when closed; out pointers are cleared.
  // E_INVALIDARG for a null out pointer (NewDocument, ImportDocument: E_INVALIDARG; the others E_POINTER).
  HRESULT NewDocument(IDispatch* folder, IDispatch* documentType, IDispatch* documentTemplate,
                      IDispatch** document) override;
  HRESULT AddNewDocumentEx(IDispatch* folder, IDispatch* documentType, IDispatch* workflow, IDispatch* state,
                           BSTR comment, VARIANT values, IDispatch* documentTemplate, IDispatch** document) override;
  // initialState must be 16, 512 or 1024 (E_INVALIDARG, tested after the open check).
  HRESULT ImportDocument(IDispatch* folder, IDispatch* documentType, LONG initialState, IDispatch* documentTemplate,
                         IDispatch** document) override;
  HRESULT ImportDocumentEx(IDispatch* folder, IDispatch* documentType, LONG initialState, BSTR comment,
                           LONG commentKind, IDispatch* documentTemplate, IDispatch** document) override;
  // Passed to the parent folder (E_INVALIDARG for a null parent).
  HRESULT NewConfigurableFolder(IDispatch* parent, IDispatch* folderType, BSTR name, IDispatch** folder) override;
  HRESULT NewProjectFolder(IDispatch* parent, IDispatch* project, BSTR name, IDispatch** folder) override;
  HRESULT GetCreatableFolderTypes(IDispatch* folder, VARIANT_BOOL* basicAllowed, IDispatch** types) override;
  HRESULT GetCreatableProjects(IDispatch* folder, IDispatch** projects) override;

  // ---- Work packages and work lists. The vault's main area is the root work package: the repository answers the
  // work package's face for it (IKSWorkPackage4, IKSWorkIsolationMode2), running its own operations where the two
  // faces share one (names, baselines, sub work packages, work lists, selections, history) and the main work
  // package's (a CKSWorkPackage bound to the root context) otherwise. KSEDM_E_NOREPOSITORYOPENED when closed.
  // The work package of the section's context (its parent for a user context); null with S_OK in the main area.
  HRESULT get_CurrentWorkPackage(IDispatch** workPackage) override;
  // The work list of the section's user context; null with S_OK outside a user context.
  HRESULT get_CurrentWorkList(IDispatch** workList) override;
  // The first-level work packages.
  HRESULT get_MainWorkPackages(IDispatch** workPackages) override;
  HRESULT get_SubWorkPackages(IDispatch** workPackages) override;
  HRESULT NewSubWorkPackage(IDispatch* workPackageTemplate, IDispatch** workPackage) override;
  HRESULT GetSubWorkPackage(BSTR reference, IDispatch** workPackage) override;
  HRESULT RemoveSubWorkPackage(IDispatch* workPackage) override;
  HRESULT get_WorkLists(IDispatch** workLists) override;
  HRESULT GetWorkList(BSTR reference, IDispatch** workList) override;
  // The main area's work lists (E_POINTER for a null out pointer).
  HRESULT GetWorklistFromMainArea(IDispatch** workLists) override;
  // The work package of that ID text (or, for a text that is no ID, of that internal name) anywhere in the vault.
  HRESULT GetAnyWorkPackage(BSTR id, IDispatch** workPackage) override;
  // The main area's baselines: the main work package's (KSEDM_E_NOREPOSITORYOPENED when closed; nothing else is
  // checked before it is asked).
  HRESULT get_Baselines(IDispatch** baselines) override;
  HRESULT NewBaseline(IDispatch** baseline) override;
  HRESULT GetBaseline(BSTR name, IDispatch** baseline) override;
  // The main area's baseline whose moment equals moment exactly; the lower row of the baseline list when several
  // do. KSEDM_E_NOBASELINEFOUND when none; E_INVALIDARG for a null out pointer.
  HRESULT GetBaselineByMoment(DATE moment, IDispatch** baseline) override;
  // The work package's own operations, run by the main work package.
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Context(IDispatch** context) override;
  HRESULT get_State(IDispatch** state) override;
  HRESULT ChangeState(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline) override;
  HRESULT get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) override;
  HRESULT get_MaintainHistory(VARIANT_BOOL* maintain) override;
  HRESULT put_MaintainHistory(VARIANT_BOOL maintain) override;
  HRESULT get_RetainHistory(VARIANT_BOOL* retain) override;
  HRESULT BeginDocumentRevision(IDispatch* document) override;
  HRESULT RevokeDocument(IDispatch* document, LONG option) override;
  HRESULT SubmitDocument(IDispatch* document, LONG option) override;
  HRESULT get_GUIData(VARIANT* data) override;
  HRESULT put_GUIData(VARIANT data) override;
  HRESULT get_SecurityData(VARIANT* data) override;
  HRESULT put_SecurityData(VARIANT data) override;
  HRESULT get_AccessRights(LONG* rights) override;
  HRESULT get_ParentWorkPackage(IDispatch** parent) override;
  HRESULT get_ColumnPropertyDefCollection(IDispatch** collection) override;
  HRESULT get_TemplateSettings(IDispatch** settings) override;
  HRESULT get_Path(BSTR* path) override;
  HRESULT get_Path(SHORT form, BSTR* path) override;
  HRESULT get_Repository(IDispatch** repository) override;
  HRESULT ChangeStateEx(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline,
                        IDispatch** changedObjects) override;
  HRESULT get_Template(IDispatch** workPackageTemplate) override;
  // Work isolation of the section's current context (a work package's own switch inside a work package; a work
  // list's is its work package's). E_INVALIDARG for a null out pointer.
  HRESULT get_IsWorkIsolationMode(VARIANT_BOOL* isolated) override;
  // Work isolation of the root context (IKSWorkIsolationMode2); the import setting is the main work package's.
  HRESULT get_WorkIsolationMode(VARIANT_BOOL* isolated) override;
  HRESULT put_WorkIsolationMode(VARIANT_BOOL isolated) override;
  HRESULT get_OnImportDocument(LONG* onImport) override;
  HRESULT put_OnImportDocument(LONG onImport) override;

  // ---- Binding to a section another object opened
  // The repository's class ID text ("{87CB6C00-...}"), also for the wrapper base's face. E_POINTER for null.
  HRESULT GetClassID(BSTR* text) override;
  // Binds the repository to section (opened by another object): no longer a main repository, so it neither
  // commits, closes (KSEDM_E_NOTMAINREPOSITORY) nor reopens (no data store kept) it, and it does not subscribe to
  // its events. A section open before is closed without commit first. E_INVALIDARG for null.
  HRESULT InitializeSection(IKSSection* section) override;
  // As the host of a context (the vault's root context names this class): bound to the section of the context's
  // persistent object as InitializeSection binds, and keeping the context. E_INVALIDARG for null.
  HRESULT InitializeContext(IKSContext* context) override;
  // The context the repository hosts; a repository not bound as a host gives its section's root context.
  HRESULT get_KSContext(IKSContext** context) override;
  // The persistent object the repository is bound to (GetPersistentObject).
  HRESULT get_KSObject(IUnknown** object) override { return GetPersistentObject(object); }

  // ---- Section events (the object layer asks before it changes objects of the open section)
  // Setting "CommonPropertySet._DISPLAYNAME" (any case) of a document, folder or configurable folder: the name
  // must be valid and free among the other documents and folders of its folder, else KSEDM_E_FSOBJECTALREADYEXISTS
  // (folder and name) or the name rules' code. Other properties and classes: S_OK.
  HRESULT BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  // Filing childId under parent over the folder or document link: a new unnamed object gets the first free
  // "New Folder" / "New Document" name there; a named one must find its name free there. Other links: S_OK
  // without opening the child.
  HRESULT BeforeAddRelationByID(IKSObject* parent, REFGUID firstId, REFGUID childId, REFGUID linkClass,
                                LONG flag) override;
  HRESULT AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                               LONG flag) override;
  HRESULT BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT BeforeCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT AfterCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT BeforeCreateRevision(IKSObject* object, LONG value) override;
  HRESULT AfterCreateRevision(IKSObject* object, LONG value) override;
  HRESULT BeforeRestoreVersion(IKSObject* object, IUnknown* version) override;
  HRESULT AfterRestoreVersion(IKSObject* object, IUnknown* version) override;

  // In a section of a user's own context: rewrites that context's display name (in a second, privileged
  // section, committed there) when it differs from the user's full name, case counting. S_OK when the section's
  // context is no user context or the names agree. Run by every open; its failure is the open's.
  HRESULT RefreshCurrentUserName();
  // Gives section's object counter this repository's counter as parent, made when the repository has none;
  // nothing when the section has no counter or its counter has a parent already.
  void AttachObjectCounter(IUnknown* section);

  // Makes sure the object-layer server exists (created once, aggregated under a CKSServerController).
  HRESULT ConnectServer();
  // Reads the vault schema version of store into *version: S_OK at kVaultSchemaVersion; KSEDM_E_UPGRADEFIRST
  // below it or when the object layer reports an incorrect data version; KSEDM_E_INCORRECTDATAVERSION above it.
  // A data store without a version is a new vault: it is configured and stamped (InitializeNewVault).
  HRESULT CheckDataVersion(IKSDataStore* store, LONG* version);
  // Gives a new vault the link-class options of this server's schema, then stamps it with kVaultSchemaVersion
  // (*version); the first failure is returned and leaves it unstamped, so the next open tries again.
  HRESULT InitializeNewVault(IKSDataStore* store, LONG* version);

 private:
  ~CKSDocumentRepository() override;
  void* GetInterface(REFIID iid) override;
  // IKSUserManagement: the one user management part alive (made when none is, aggregated under this object).
  void* GetInterfaceNoAddRef(REFIID iid) override;

  // workPackage: the work package (IKSWorkPackage) whose context the section opens in; null: the main area.
  HRESULT OpenSection(BSTR dataStore, BSTR vaultName, VARIANT* moment, IDispatch* workPackage, VARIANT_BOOL userMode,
                      IDispatch* environment, LONG transactionMode, IUnknown* asyncErrorSink);
  // A first open refused while another thread makes a vault's root object is asked again this often, this far
  // apart (about a minute: a root is made in seconds, and each new vault's first open makes one in turn).
  static constexpr int kRootBusyAttempts = 600;
  static constexpr DWORD kRootBusyWait = 100;
  // open's answer (a section open of store), asked again while it is refused for a root another open makes.
  HRESULT OpenSectionWhenRootsAreMade(IKSDataStore* store, const std::function<HRESULT()>& open);
  // The context of a work package object (IKSWorkPackage).
  HRESULT ContextOfWorkPackage(IDispatch* workPackage, IKSContext** context);
  // A repository of the same module opened on the vault's current state to look names up in, which the caller
  // closes when done (CloseConnections); on failure none is handed out.
  HRESULT OpenTemporaryRepository(BSTR dataStore, BSTR vaultName, IDispatch* environment, IUnknown* asyncErrorSink,
                                  ComPtr<CKSDocumentRepository>& temporary);
  // The moment of a baseline object (IKSBaseline), as VT_DATE into *date.
  HRESULT MomentOfBaseline(IDispatch* baseline, VARIANT* date);
  // The context the kept work package's ID names, found through a short-lived section of its own (null: the main
  // area), so that no other section is held while this repository is closed.
  HRESULT ReopenContext(IKSContext** context);
  // Attaches section as the owned section and takes one strong connection on it.
  HRESULT AttachSection(IKSSection* section);
  // Commits or abandons and lets go of the section. *remaining: the references others still hold; *ended: the
  // failure with which the section's transaction ended when this release was its last (S_OK otherwise).
  HRESULT CloseSection(bool commit, ULONG* remaining, HRESULT* ended = nullptr);
  // Publishes the failure with which the section's transaction ended and returns it.
  HRESULT ReportEndFailure(HRESULT ended);
  HRESULT ReopenSection();
  void ForgetOpen();
  IKSSection* Section();
  HRESULT NeedSection();
  HRESULT GetRootObject(IKSExtendedObject** root);
  HRESULT GetRootSecurity(IKSObjectSecurity** security);
  // The unique child of the vault's root object over the sub-context link.
  HRESULT GetRootWorkArea(IKSObject** workArea);
  // The section's root context, and the main work package bound to it.
  HRESULT GetRootContext(IKSContext** context);
  HRESULT GetMainWorkPackage(IKSWorkPackage4** workPackage);
  HRESULT WorkPackageIdText(BSTR text, BSTR* idText);
  HRESULT ResolvePrivilegeObject(LONG flags, const VARIANT& object, IInternalKSObject** resolved);
  HRESULT IsFolderObject(IKSObject* object, bool* folder);
  // The folder type of folder: the parent of the folder's class over the type-class link; null (S_OK) for a folder
  // of a class no folder type owns.
  HRESULT FolderTypeObject(IKSObject* folder, IKSObject** type);
  // The members of the selections marked as deleted under the section's work area (each document once, in the
  // order first met), and those selections.
  struct DeletedSelection {
    ComPtr<IKSObject> object;
    std::vector<GUID> members;
  };
  HRESULT DocumentsOfDeletedSelections(std::vector<GUID>* documents, std::vector<DeletedSelection>* selections);
  // The persistent object of the selection value names, which must be linked below holder over userLink.
  HRESULT CallersSelection(const VARIANT& value, IKSObject* holder, REFGUID userLink, IKSObject** selection);
  // Whether cls is listed as a command set of this server.
  static bool IsRegisteredCommandSet(REFGUID cls);
  // object as a privilege check's scope (VT_UNKNOWN, counted).
  static VariantValue ObjectScope(IUnknown* object);
  // Whether the vault uses document-type security (its meta store's switch; unset: no).
  HRESULT UsesDocumentTypeSecurity(bool* use);
  HRESULT UserDatabaseGroups(VARIANT* groups);
  HRESULT LocalUserGroups(VARIANT* groups);
  HRESULT ListUserDatabaseUsers(const VARIANT& list, LONG options, VARIANT* users);
  HRESULT FillPrivilegeRow(IInternalKSObject* object, bool typeSecurity, LONG rowMode, BSTR user,
                           const VARIANT* typeValue, const VARIANT& scope,
                           std::array<VariantValue, 14>* row);
  HRESULT DocumentTypeRows(std::vector<VariantValue>* types);
  HRESULT GetStreamService(IKSStreamService** streams);
  HRESULT GetEffectiveContext(IKSContext** context);
  // The stream service and the content ID under which the test stream lives.
  HRESULT TestStreamPlace(IKSStreamService** streams, GUID* id);
  // The key of a privilege question: S_FALSE and no key for a code that names no privilege.
  HRESULT PrivilegeKey(const VARIANT& code, const VARIANT& maskOrKey, LONG flags, BSTR* key);
  // The vault's root folder (counted), made when the vault has none.
  HRESULT GetRootFolder(IKSObject** folder);
  // Makes the root folder once for every section of the vault: in a section of its own, committed, under the data
  // store's first-use lock; S_OK also when another section made it meanwhile.
  HRESULT MakeRootFolderOnce();
  // Makes the root folder in section unless it is there already: a folder named as the vault's root object, filed
  // under it, with the root folder's descriptor (registration/KsVaultSecurityDefaults.h).
  HRESULT MakeRootFolderIn(IKSSection* section);
  // Runs work once for every section of the vault: in a section of its own, opened as this repository's under the
  // data store's first-use lock and committed before the lock is let go (discarded after a failure).
  HRESULT InFirstUseSection(const std::function<HRESULT(IKSSection*)>& work);
  // A vault made before it got its descriptors (its root object has none) gets them now, where an object has none
  // (KsSecureVaultDefaults), in a section of its own; the open section then opens its objects again under them.
  // A section at a past moment sees the vault as it was and leaves it to the next open at the present.
  HRESULT SecureVaultMadeBefore();
  // Content-stream recovery's moving part: every orphan content stream into target (a Linux path inside the
  // folder for recovery work); *moved and *count (may be null) the streams moved so far.
  HRESULT MoveOrphans(IKSExtendedSection* extended, const std::string& target, const OLECHAR* contentKind,
                      IKSProgress* progress, LONG* moved, LONG* count);
  HRESULT ReadVaultSetting(const OLECHAR* name, VARIANT* value);
  HRESULT WriteVaultSetting(const OLECHAR* name, const VARIANT& value);
  // The outside service the section keeps (get: the section's getter; none: its code for no service) as
  // *service: S_FALSE and null when it keeps none.
  HRESULT KeptTransactionService(HRESULT (IKSInternalSection::*get)(IUnknown**), HRESULT none, IDispatch** service);
  // A new local server of cls; a failure raises cannotCreate with the creation's reason after it.
  HRESULT CreateTransactionService(REFCLSID cls, HRESULT cannotCreate, IUnknown** service);
  // Gives made to the section (put: the section's setter) and returns its IDispatch face.
  HRESULT KeepTransactionService(HRESULT (IKSInternalSection::*put)(IUnknown*), IUnknown* made, IDispatch** service);
  HRESULT SectionDataStoreName(BSTR* name);
  // The data store's notification server; KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS when it names none.
  HRESULT NotificationServer(BSTR* server);
  // A manager served by the notification server (notifications, subscriptions): the one the section keeps, else
  // one made where the data store names a notification server.
  struct NotificationService;
  HRESULT NotificationServiceFor(const NotificationService& kind, IDispatch** manager);
  HRESULT CheckVaultNameFree(const OLECHAR* name);
  HRESULT CheckVaultNameFreeIn(IKSServer* server, BSTR storeName, const OLECHAR* name);
  HRESULT WriteVaultName(BSTR name);
  HRESULT FindPathComponent(IKSObject* folder, const std::u16string& name, IKSObject** child);
  // The persistent object of the section that id (an ID text) names.
  HRESULT OpenObjectOfText(BSTR id, IKSObject** object);
  // A document made by the folder model: of documentType from documentTemplate, filed under folder (a model
  // folder, may be null), with initialState, the workflow to enter (may be null) and the log comment.
  HRESULT CreateDocument(IDispatch* folder, IDispatch* documentType, IDispatch* documentTemplate, LONG initialState,
                         IDispatch* workflow, IDispatch* state, BSTR comment, IDispatch* values,
                         IDispatch** document);
  // The documents and the folders of the vault (see the scopes above).
  HRESULT QueryAllDocuments(bool allContexts, IKSObjectQuery** documents);
  HRESULT QueryAllFolders(IKSObjectQuery** folders);
  // The objects of the ID texts of ids (one dimension), a folder replaced by its documents (and, with subFolders,
  // those of every folder below it).
  HRESULT ScopeFromIds(SAFEARRAY* ids, bool subFolders, IKSObjectQuery** scope);
  // The copy of references behind the three CopyReferences forms (detailed: [HRESULT, description] results).
  HRESULT CopyDocumentReferences(VARIANT* source, VARIANT* sourceIds, VARIANT* destination, VARIANT* destinationIds,
                                 LONG typeMask, bool stopOnError, bool detailed, VARIANT* results);
  // Copies reference index of references onto destination; *wrote tells whether anything was written (and left).
  struct ReferenceTranslation;
  HRESULT CopyOneDocumentReference(LONG index, IDispatch* destination, IDispatch* references,
                                   const ReferenceTranslation& translation, bool* wrote);
  // The document an ID text or object VARIANT (also by reference) names, as iid.
  HRESULT DocumentOfVariant(const VARIANT& value, REFIID iid, IDispatch** document);
  // The stored report a VARIANT names, opened through the environment of the section: by its ID text, or by the
  // ID a report object gives.
  HRESULT GetReportOfVariant(const VARIANT& report, IDispatch** found);
  // The rows a report runs over (see ExecuteReport), as an object query.
  HRESULT GetReportScope(const VARIANT& scope, bool subFolders, IDispatch* report, IKSObjectQuery** found);
  // The scope an ID text names: a search query of the environment, a selection by name, else that one object.
  HRESULT ReportScopeOfText(BSTR text, bool subFolders, IKSObjectQuery** found);
  HRESULT DocumentsOfSearchQuery(IUnknown* query, IKSObjectQuery** found);
  // rows limited to what the vault's role-based enclosures let the user see, when its visibility filter is on.
  HRESULT VisibleRows(IKSObjectQuery* rows, IKSObjectQuery** visible);
  HRESULT MembersOfSelection(IDispatch* selection, IKSObjectQuery** found);
  // The objects of the rows of view (an IKSTableView, else E_INVALIDARG); no rows: an empty query.
  HRESULT ScopeFromTableView(IUnknown* view, IKSObjectQuery** scope);
  // The path of a property definition (DKSPropertyDef) for the object layer.
  HRESULT PathOfDefinition(IUnknown* definition, BSTR* path);
  // The distinct values of path among the objects of query.
  HRESULT DistinctValues(IKSObjectQuery* query, BSTR path, bool allContexts, VARIANT* values);
  HRESULT IsUniqueValueIn(IKSObjectQuery* candidates, const VARIANT& property, const VARIANT& value,
                          IDispatch* excluded, VARIANT_BOOL* unique);
  // The property definition ID texts a property list names (a null entry: none), looked up in section.
  HRESULT ResolvePropertyIds(IKSSection* section, const VARIANT& list, bool idTexts, std::vector<BStr>* ids);
  HRESULT PropertyIdsOfObject(IDispatch* list, std::vector<BStr>* ids);
  // The value of the property whose definition idText names, read from object; S_FALSE with *value VT_ERROR
  // (or VT_NULL, nullForMissing) for a definition that is missing or deleted (stopOnDeleted: a deleted one fails).
  HRESULT ReadPropertyById(IKSSection* section, IKSObject* object, const BStr& idText, LONG options, VARIANT* value);
  // The first shared workspace folder at or above start (a model folder): S_OK with null *found when none.
  HRESULT FindSharedFolder(IDispatch* start, IDispatch** found, BSTR* workspaceId);
  HRESULT WriteContextName(IKSContext* context, REFGUID id, BSTR name);
  struct SecurityState;
  HRESULT CaptureSecurityContext(SecurityState* state);
  HRESULT RestoreSecurityState(const SecurityState& state);
  HRESULT CopyOpenArgumentsTo(CKSDocumentRepository* clone);
  // Subscribes to the open section's events; ends the subscription.
  HRESULT Subscribe();
  void Unsubscribe();
  void OnLastConnectionReleased() override;
  // A model object passes its clients' strong connections on to its section; the repository holds exactly one
  // on the section it opened (and none on a section it closed), so its clients' connections stay its own.
  void OnAddConnection(LONG count) override { CKSBase::OnAddConnection(count); }
  void OnReleaseConnection(LONG count) override { CKSBase::OnReleaseConnection(count); }
  HRESULT IsNamedModelObject(IKSObject* object, bool* named);
  HRESULT CheckNameFreeIn(IKSObject* parent, const OLECHAR* name, REFGUID childId);
  HRESULT MoveFileObject(IKSObject* child, IKSObject* parent);

  ComPtr<IKSServer> server_;             // delegates its counting to the controller
  ComPtr<IKSDataStore2> dataStore_;      // kept after close, for ReOpen
  VariantValue moment_;                  // VT_EMPTY: current state
  ComPtr<IKSMetaStore> externalMetaStore_;
  ComPtr<IUnknown> asyncErrorSink_;
  ComPtr<KsSectionEndSink> endSink_;  // given to the section in place of the client's sink, which it feeds
  ComPtr<IExternalConnection> sectionConnection_;  // one strong connection while open
  ComPtr<IConnectionPoint> eventPoint_;             // while subscribed (a cycle: the point holds this object)
  DWORD eventCookie_ = 0;
  BStr vaultName_;
  BStr workContextId_;  // ID text of the work package's context opened in; empty: the main area
  LONG userMode_ = 0;
  LONG transactionMode_ = 0;
  bool mainRepository_ = true;
  ComPtr<IKSContext> hostedContext_;  // the context the repository hosts (InitializeContext), else none
  ComPtr<IKSObjectCounter> counter_;  // the repository's objects' counter, made with the first section
  // The user management part while it lives: not counted (it holds this object), cleared when it goes.
  edm::CKSUserManagement* userManagement_ = nullptr;
};
