// CKSEDMEnvironment: the vault environment, the model object of the persistent object behind a vault's meta store
// and the configuration root through which the vault's configuration objects are created, listed, looked up and
// deleted. The object layer makes it from the class its meta store names (the meta store's host) and binds it with
// InitializeMetaStore; a client reaches it through the repository's Environment property.
//
// States: unbound (made, or bound by InitializeObject alone: a persistent object but no meta store) and bound (a
// meta store kept, after a successful InitializeMetaStore); there is no way back. While unbound, every operation
// that needs the meta store fails with KSEDM_E_ENVIRONMENTNOTINITIALIZED. Invariant: when a meta store is kept, the
// base is bound to the meta store's persistent object in the section that object belongs to.
//
// Built here: binding and the persistence faces, the look-ups of configuration objects by reference text, the
// forwards to the meta store and to its role-based security definition, the environment version counter, the
// texts of the fixed document workflow, the names, the collections of configuration objects and the defaults, the
// property-definition, privilege, template and field-path level views, and the deletion rules its collections ask
// it about (its event-sink host, which it hands to the sinks of the collections it makes and never answers to
// QueryInterface); the creation of the configuration objects, the document
// types offered and their per-type privileges, the project definitions offered below a folder, the field-path
// definitions, the special stored collections, the redline layers' stream, and the
// settings, role privileges and security of the configuration. Every change of the configuration needs the caller
// to hold kConfigurationPrivilege.
//
// Threads: the object's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsEnvironment.h>

#include <functional>
#include <vector>

struct IKSEngineQuery;

class BStr;

namespace edm {

struct KsPrivilegeList;

class CKSEDMEnvironment final : public CKSEDMBase,
                                public IKSEDMEnvironment16,
                                public IPersistKSMetaStore,
                                public IKSRoleBasedSecurityDefinition,
                                public IPersist,
                                public KsEventSinkHostDefaults {
 public:
  // The class's creator (the object map's): an unbound environment of the calling apartment's module, asked for
  // iid. CLASS_E_NOAGGREGATION for an outer object, E_OUTOFMEMORY; the new object is released on a failed query.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
  // An unbound environment made for module (may be null), with its one reference to the caller. E_POINTER,
  // E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSEDMEnvironment16** out);
  explicit CKSEDMEnvironment(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The kept meta store (not counted), or null while unbound.
  IKSMetaStore5* MetaStore() const { return metaStore_.Get(); }
  // The "EnvironmentVersion" counter of the environment's object in its section: mode kReadVersion reads it,
  // kNextVersion increments it; *value (may be null) is the value read or the new one. Needs the meta store.
  enum VersionAccess { kReadVersion = 0, kNextVersion = 1 };
  HRESULT AccessEnvironmentVersion(VersionAccess mode, ULONG* value);

  // ---- IPersistKSMetaStore and IPersistKSObject
  // The class ID's braced text. E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
  HRESULT GetClassID(BSTR* text) override;
  // Binds to metaStore (E_INVALIDARG for null): the base to its persistent object in that object's own section,
  // then the meta store kept. A failure leaves the environment without meta store.
  HRESULT InitializeMetaStore(IDispatch* metaStore) override;
  // The kept meta store (counted). E_INVALIDARG for a null out pointer, E_FAIL while none is kept.
  HRESULT GetMetaStore(IKSMetaStore** metaStore) override;
  // IPersistKSObject::InitializeObject binds the base only (no meta store): the wrapper core's.

  // ---- IPersist: the class ID. E_POINTER for a null out pointer.
  HRESULT GetClassID(CLSID* classId) override;

  // ---- IKSRoleBasedSecurityDefinition: each forwards to the meta store's own definition, failures with the
  // meta store's error information; KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound.
  HRESULT CreatePrivilege(BSTR name, BSTR displayName, IKSPrivilege** privilege) override;
  HRESULT get_Privileges(IDispatch** view) override;
  HRESULT GetPrivilege(BSTR name, IKSPrivilege** privilege) override;
  HRESULT CreateUserRole(BSTR name, BSTR displayName, IKSUserRole** role) override;
  HRESULT get_UserRoles(IDispatch** view) override;
  HRESULT GetUserRole(BSTR name, IKSUserRole** role) override;
  HRESULT putref_ChangePrivilege(IKSPrivilege* privilege) override;
  HRESULT get_ChangePrivilege(IKSPrivilege** privilege) override;

  // ---- Look-ups by reference text (CKSEDMEnvironmentLookups.cpp): the object the text names, as the kind's
  // interface. Checks before the look-up as each says; then KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound (not
  // for reports); then the section's failure for a text it cannot resolve or an object of another kind.
  HRESULT GetDocumentTypeByID(BSTR id, IDispatch** type) override;
  HRESULT GetPropertySetByID(BSTR id, IDispatch** set) override;
  HRESULT GetComRefByID(BSTR id, IDispatch** comRef) override;
  HRESULT GetUIExtensionByID(BSTR id, IDispatch** comRef) override;
  HRESULT GetExtensionMappingByID(BSTR id, IDispatch** mapping) override;
  HRESULT GetNavigationViewByID(BSTR id, IDispatch** view) override;
  HRESULT GetStoredPropertyDefCollectionByID(BSTR id, IDispatch** collection) override;
  // E_INVALIDARG for a null text or out pointer.
  HRESULT GetStoredSearchQueryByID(BSTR id, IDispatch** query) override;
  HRESULT GetWorkPackageTemplateByID(BSTR id, IDispatch** workPackageTemplate) override;
  HRESULT GetDocRefTypeByID(BSTR id, IDispatch** type) override;
  HRESULT GetLookupListByID(BSTR id, IDispatch** list) override;
  // E_POINTER for a null out pointer, E_INVALIDARG for a null or empty text; no meta store needed.
  HRESULT GetReportByID(BSTR id, IDispatch** report) override;
  // E_POINTER for a null out pointer, E_INVALIDARG for a null or empty text.
  HRESULT GetGlobalSearchQueryByID(BSTR id, IDispatch** query) override;
  HRESULT GetWorkflowDefByID(BSTR id, IDispatch** definition) override;
  // E_POINTER for a null out pointer.
  HRESULT GetFolderTypeByID(BSTR id, IDispatch** type) override;
  HRESULT GetProjectDefinitionByID(BSTR id, IDispatch** definition) override;
  // E_POINTER for a null out pointer, E_INVALIDARG for a null text.
  HRESULT GetStoredFolderSearchQueryByID(BSTR id, IDispatch** query) override;

  // ---- Forwards to the meta store (its failures with its error information).
  // The meta store's COM references of that type ID, as a table view.
  HRESULT GetComRefsByTypeID(BSTR typeId, IDispatch** comRefs) override;
  // The meta store's lookup list of that name (KSOM_E_KSLOOKUPLISTNOTFOUND when none).
  HRESULT GetLookupList(BSTR name, IDispatch** list) override;

  // ---- The environment version: read, and incremented (the new value is not returned).
  HRESULT get_EnvironmentVersion(LONG* version) override;
  HRESULT IncrementEnvironmentVersion() override;

  // ---- Texts of the fixed document workflow (CKSEDMEnvironmentWorkflowTexts.cpp)
  // One name per set bit of the whole mask (VT_ARRAY | VT_BSTR): codes 1 .. 512, 2048, 1024 in that order, bits
  // above 2048 left null. E_INVALIDARG for a null out pointer; a code without a text (1024 as an action) fails.
  HRESULT GetWorkflowStateNames(LONG mask, VARIANT* names) override;
  HRESULT GetWorkflowActionNames(LONG fromStatus, LONG mask, VARIANT* names) override;
  // {code, name} columns (two rows, VT_ARRAY | VT_VARIANT) for the set codes 1 .. 2048 in ascending order; code
  // 1024 as an action gets an empty name. E_INVALIDARG for a null or non-empty out VARIANT or a zero mask.
  HRESULT GetWorkflowStateTable(ULONG mask, VARIANT* table) override;
  HRESULT GetWorkflowActionTable(ULONG fromStatus, ULONG mask, VARIANT* table) override;

  // ---- IKSEventSinkHost (CKSEDMEnvironmentEvents.cpp): the collections' checks, by the collection's tag.
  // Tags of the environment's collections, as their sinks report them.
  enum CollectionTag : LONG {
    kDocumentTypesTag = 0,
    kPropertyDefCollectionsTag = 1,
    kDocRefTypesTag = 2,
    kWorkPackageTemplatesTag = 3,
    kReportsTag = 4,
    kGlobalSearchQueriesTag = 5,
    kWorkflowDefsTag = 6,
    kPrivilegesTag = 7,
    kNavigationViewsTag = 8,
    kFolderTypesTag = 9,
    kProjectDefinitionsTag = 10,
  };
  // The deletion rules: *allowed VARIANT_FALSE (S_OK) or a failure refuses the removal. Every check that can refuse
  // runs before the first change, so a refused removal leaves the vault as it was; a clean-up step that fails after
  // changes began marks the section's transaction for rollback.
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  // Protects the privilege collection: a document-type privilege, or one a document type can grant, is refused.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  // After a stored property-definition collection left: the chain of items below it is unlinked.
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  // Refuses with error while instances of cls (a class's persistent object) exist in any context of the vault.
  HRESULT CheckNoInstances(IKSObject* cls, HRESULT error);
  // Removes cls (a class's persistent object) from the meta store's classes.
  HRESULT RemoveClass(IKSObject* cls);

  // ---- Collections and defaults (CKSEDMEnvironmentCollections.cpp). Each collection is the live table view of
  // the environment's children of its kind, typed to the kind's interface with the kind's property set as columns;
  // the kinds with deletion rules are advised with their tag. Null out pointer: E_INVALIDARG or E_POINTER as each
  // interface slot has it; KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound; the meta store's failure when it lacks
  // the kind's property set.
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_ExtensionMappings(IDispatch** mappings) override;
  HRESULT get_NavigationViews(IDispatch** views) override;
  HRESULT get_StoredPropertyDefCollections(IDispatch** collections) override;
  HRESULT get_WorkPackageTemplates(IDispatch** templates) override;
  HRESULT get_DocRefTypes(IDispatch** types) override;
  HRESULT get_Reports(IDispatch** reports) override;
  HRESULT get_GlobalSearchQueries(IDispatch** queries) override;
  HRESULT get_WorkflowDefs(IDispatch** definitions) override;
  HRESULT get_PrivilegeCollection(IDispatch** privileges) override;
  HRESULT get_FolderTypes(IDispatch** types) override;
  HRESULT get_ProjectDefinitions(IDispatch** definitions) override;
  // The default document type: KSEDM_E_NODEFAULTDOCTYPE when none. Replacing it needs a type (E_INVALIDARG); a
  // failure to link the new one after the old one went marks the section's transaction for rollback.
  HRESULT get_DefaultDocumentType(IDispatch** type) override;
  HRESULT putref_DefaultDocumentType(IDispatch* type) override;
  // The default stored property-definition collection: KSEDM_E_NODEFAULTSPDC when none; null removes it.
  HRESULT get_DefaultStoredPropertyDefCollection(IDispatch** collection) override;
  HRESULT putref_DefaultStoredPropertyDefCollection(IDispatch* collection) override;
  // The current and the temporary field-path definition: S_OK with null when there is none.
  HRESULT get_FieldPathDefinition(IDispatch** definition) override;
  HRESULT get_FieldPathDefinition2(IDispatch** definition) override;

  // The calling user's own stored collection, held over the user's own link class (KsFoldNameIntoGuid of the
  // collections' link with the section's user name): when the user has none, the default collection; with neither,
  // KSEDM_E_NOUSERPDC after the default's failure. E_INVALIDARG for a null out pointer. Replacing it (null: none)
  // changes only the caller's own link and needs no right.
  HRESULT get_UserStoredPropertyDefCollection(IDispatch** collection) override;
  HRESULT putref_UserStoredPropertyDefCollection(IDispatch* collection) override;
  // The special stored property-definition collections, each the environment's one child over a link class of its
  // own, made the first time it is asked for: the archive and the preferred-for-folder-search collection as a copy
  // of the default collection's items (empty when there is no default), the collections A and B empty. The
  // collection exists for every reader once made, so making it needs no right. E_POINTER for a null out pointer.
  HRESULT get_ArchivePropertyDefCollection(IDispatch** collection) override;
  HRESULT get_PreferredForFolderSearchPropertyDefCollection(IDispatch** collection) override;
  HRESULT get_PropertyDefCollectionA(IDispatch** collection) override;
  HRESULT get_PropertyDefCollectionB(IDispatch** collection) override;
  // The stored collection below owner (a persistent object of this environment's section) over link, made and
  // linked below it when there is none (copyDefault: filled with the default collection's items). A failure after
  // the new collection was made marks the section's transaction for rollback.
  HRESULT GetStoredPropertyDefCollection(IKSObject* owner, REFGUID link, bool copyDefault, IDispatch** collection);
  // The model object of a stored collection's persistent object, bound in this environment's section.
  HRESULT BindStoredPropertyDefCollection(IKSObject* object, IDispatch** collection);
  // The default stored collection bound as above; S_FALSE and null when there is none.
  HRESULT DefaultStoredPropertyDefCollection(IDispatch** collection);
  // The privileges of list made for object (a configuration object's persistent object) as a new object of its
  // kind gets them; a privilege that exists is taken as it is.
  HRESULT EnsureObjectPrivileges(IUnknown* object, const KsPrivilegeList& list);
  // A stored property-definition collection of the vault's own setup (the registration's column collections):
  // NewStoredPropertyDefCollection without the caller's configuration right.
  HRESULT NewSystemStoredPropertyDefCollection(const OLECHAR* name, IDispatch** collection);

  // The property definitions of the document types' classes, of the folder classes (the folder types' and the
  // basic folder class), of every property set, and the typed ones (texts of effectivity 2) of the vault's own
  // property sets (all but the nine the schema brings), as read-only views with the columns of
  // "PropertyDefPropertySet". E_POINTER for a null out pointer.
  HRESULT get_DocumentTypePropertyDefsTableView(IDispatch** view) override;
  HRESULT get_FolderTypePropertyDefsTableView(IDispatch** view) override;
  HRESULT get_PropertySetPropertyDefsTableView(IDispatch** view) override;
  HRESULT get_TypedPropertyDefsTableView(IDispatch** view) override;
  // The privileges document types can grant and those the environment holds, with "PrivilegePropertySet".
  HRESULT get_PrivilegesTableView(IDispatch** view) override;
  // The templates of the document types listed (VT_ARRAY | VT_BSTR of reference texts, not empty), or of every
  // type when the argument is missing; any other argument E_INVALIDARG.
  HRESULT get_DocumentTemplatesTableView(VARIANT documentTypes, IDispatch** view) override;
  // The field-path levels object (required: E_INVALIDARG) is the mirror of.
  HRESULT get_FieldPathLevelTableView(IDispatch* object, IDispatch** view) override;

  // ---- Names and vault-wide settings (CKSEDMEnvironmentSettings.cpp): the internal and display name of the
  // environment's object (E_POINTER for a null out pointer); the meta store's views (E_INVALIDARG for a null out
  // pointer) and switches, forwarded unchanged.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT get_PropertySets(IDispatch** sets) override;
  HRESULT get_LogicExtensions(IDispatch** extensions) override;
  HRESULT get_UIExtensions(IDispatch** extensions) override;
  HRESULT get_LookupLists(IDispatch** lists) override;
  HRESULT put_UseRoleBasedSecurity(VARIANT_BOOL use) override;
  HRESULT get_UseRoleBasedSecurity(VARIANT_BOOL* use) override;
  HRESULT put_UseVisibilityFilter(VARIANT_BOOL use) override;
  HRESULT get_UseVisibilityFilter(VARIANT_BOOL* use) override;

  // ---- Creating configuration objects (CKSEDMEnvironmentCreation.cpp). Each needs the caller to hold
  // kConfigurationPrivilege on the environment's object (E_ACCESSDENIED, checked before anything is made). A null
  // out pointer answers E_POINTER or E_INVALIDARG as each interface slot has it; then
  // KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound. The model class's creator names the new object (its
  // ...ALREADYEXISTS error for a name in use, refused before anything is made); a failure after the new
  // persistent object was made marks the section's transaction for rollback.
  HRESULT NewDocumentType(BSTR name, IDispatch** type) override;
  HRESULT NewWorkflowDef(BSTR name, IDispatch** definition) override;
  HRESULT NewICProjectDefinition(BSTR name, IDispatch** definition) override;
  HRESULT NewDocRefType(BSTR name, IDispatch** type) override;
  HRESULT NewFolderType(BSTR name, IDispatch** type) override;
  // A null name: E_INVALIDARG.
  HRESULT NewExtensionMapping(BSTR name, IDispatch** mapping) override;
  HRESULT NewNavigationView(BSTR name, IDispatch** view) override;
  HRESULT NewStoredPropertyDefCollection(BSTR name, IDispatch** collection) override;
  HRESULT NewStoredSearchQuery(BSTR name, IDispatch** query) override;
  HRESULT NewGlobalSearchQuery(BSTR name, IDispatch** query) override;
  HRESULT NewReport(BSTR name, IDispatch** report) override;
  HRESULT NewWorkPackageTemplate(BSTR name, IDispatch** workPackageTemplate) override;
  HRESULT NewStoredFolderSearchQuery(BSTR name, IDispatch** query) override;
  // Items the meta store makes (E_INVALIDARG for a null out pointer): a null or empty name is replaced by
  // "<base>_<n>" with a number the environment's object hands out; the meta store refuses a name in use.
  HRESULT NewPropertySet(BSTR name, IDispatch** set) override;
  HRESULT NewLogicExtension(BSTR progId, IDispatch** extension) override;
  HRESULT NewUIExtension(BSTR progId, IDispatch** extension) override;
  // The name is the meta store's to check (a null or empty one: a name it makes).
  HRESULT NewLookupList(BSTR name, IDispatch** list) override;
  // A document type of the vault's own setup (the registration's default types): NewDocumentType without the
  // caller's configuration right, which the registration of a vault does not ask for.
  HRESULT NewSystemDocumentType(const OLECHAR* name, IDispatch** type);
  // The same for the registration's default navigation views.
  HRESULT NewSystemNavigationView(const OLECHAR* name, IDispatch** view);
  // The privilege that changing the vault's configuration needs, on the environment's object.
  static const char16_t kConfigurationPrivilege[];

  // ---- Document types offered (CKSEDMEnvironmentOfferedTypes.cpp), as table views with the document types'
  // columns. E_POINTER for a null out pointer; KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound.
  // The types the mappings of extension (compared ignoring case) offer, united; none: the default type alone.
  // E_INVALIDARG for a null extension.
  HRESULT GetDocumentTypesForExtension(BSTR extension, IDispatch** types) override;
  // The types of extension (all types for a null or empty one) that may be created in folder (a folder wrapper or
  // reference text; E_INVALIDARG when missing): availability 2 never, 1 always; with document-type security the
  // others only when the caller holds their create privilege in the folder (the hybrid-part type never). An empty
  // result with bit 0 of flags: E_ACCESSDENIED.
  HRESULT GetAvailableDocumentTypes(LONG user, BSTR extension, VARIANT folder, LONG flags, IDispatch** types) override;
  // Gives each role, for every type of documentTypes (VT_ARRAY | VT_VARIANT of type references), the per-type
  // privileges it holds for the source type (VT_BSTR reference or VT_DISPATCH type); E_INVALIDARG for other
  // arguments. Needs kConfigurationPrivilege. An element of another kind ends the list there.
  HRESULT SynchronizeDocumentTypePrivileges(VARIANT source, VARIANT documentTypes) override;
  // The worker: source (a type's persistent object) or none, when every role receives the copies of the plain
  // privileges it holds, the create and delete privileges of every type, and the hybrid-part and emergency types
  // all of them. A failure after a role changed marks the section's transaction for rollback.
  HRESULT SyncRoleDocumentTypePrivileges(IUnknown* source, SAFEARRAY* types);

  // ---- Settings, role privileges and security (CKSEDMEnvironmentVaultSettings.cpp). Reading needs no right;
  // every change needs kConfigurationPrivilege (E_ACCESSDENIED). KSEDM_E_ENVIRONMENTNOTINITIALIZED while unbound.
  // Renames the vault through its repository (which asks for the vault's administration right).
  HRESULT put_DisplayName(BSTR name) override;
  // The stamp of the last configuration change (0 when never stamped); both slots read it.
  HRESULT get_LastChanged(DATE* changed) override;
  HRESULT get_LastChangedDate(DATE* changed) override;
  // Stamps now, strictly later than any stamp before.
  HRESULT UpdateLastChanged() override;
  // Unset reads false; a value of another type E_UNEXPECTED. E_INVALIDARG for a null out pointer.
  HRESULT get_InProgress(VARIANT_BOOL* inProgress) override;
  HRESULT put_InProgress(VARIANT_BOOL inProgress) override;
  // Kinds 1 to 4 (else E_INVALIDARG); unset reads "", a null text is written as "".
  HRESULT get_StatusDescription(LONG kind, BSTR* text) override;
  HRESULT put_StatusDescription(LONG kind, BSTR text) override;
  // Vault switches: unset or of another type reads false.
  HRESULT put_EnableRenditions(VARIANT_BOOL enable) override;
  HRESULT get_EnableRenditions(VARIANT_BOOL* enable) override;
  HRESULT get_EnableSelectNextPC(VARIANT_BOOL* enable) override;
  HRESULT put_EnableSelectNextPC(VARIANT_BOOL enable) override;
  // Unset reads ""; a null text unsets it.
  HRESULT put_DefaultPublishingJob(BSTR job) override;
  HRESULT get_DefaultPublishingJob(BSTR* job) override;
  // Unset reads false (E_UNEXPECTED for a value of another type); the first write of either value gives every
  // role the per-type copies of its privileges for every document type (SyncRoleDocumentTypePrivileges).
  HRESULT get_UseDocumentTypeSecurity(VARIANT_BOOL* use) override;
  HRESULT put_UseDocumentTypeSecurity(VARIANT_BOOL use) override;
  // Removes (option 1: all) and adds privileges of role (VT_BSTR ID text or name, VT_DISPATCH role) by key lists
  // (VT_EMPTY or VT_ARRAY | VT_BSTR); older spellings of the rendition keys are taken in the catalogue's; a key
  // without privilege refuses the call before anything changes, or is passed over with option 2. A failure after
  // the role changed marks the section's transaction for rollback.
  HRESULT SetRolePrivileges(VARIANT role, VARIANT removeKeys, VARIANT addKeys, LONG options) override;
  // The descriptor data on the environment's object and every configuration object below it; a failure after the
  // first object changed marks the section's transaction for rollback.
  HRESULT SetSecurity(VARIANT data) override;

  // ---- Field-path definitions (CKSEDMEnvironmentFieldPaths.cpp). The changes need kConfigurationPrivilege; a
  // failure after the vault changed marks the section's transaction for rollback.
  // The vault's first definition; KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS when it has one.
  HRESULT CreateFieldPathDefinition() override;
  // A new temporary definition in place of the one before (unlinked): a copy of the current one, or an empty one.
  HRESULT CreateTemporaryFieldPathDefinition() override;
  // Unlinks the temporary definition (none: nothing to do).
  HRESULT RemoveTemporaryFieldPathDefinition() override;
  // The definition and level folder is filed under; S_OK with none for a folder outside any field-path tree.
  // E_INVALIDARG for a null folder or out pointer.
  HRESULT GetFolderFieldPathDefinition(IDispatch* folder, IDispatch** definition) override;
  HRESULT GetFolderFieldPathLevel(IDispatch* folder, IDispatch** level) override;
  // The temporary definition becomes the current one and the documents below the old root folder are filed
  // again under it (CKSEDMEnvironmentFieldPathApply.cpp), as one unit of the caller's transaction: any failure
  // after the vault changed marks it for rollback. KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND without a temporary
  // definition, KSEDM_E_NOFIELDPATHROOTFOLDER when it has no root folder, KSOM_E_NOTINTHISCONTEXT inside a work
  // package, KSOM_E_SERVERBUSY while another holds the data store exclusively, KSEDM_E_ALLDOCSMUSTBERELEASED while
  // documents are in work areas.
  HRESULT ApplyTemporaryFieldPathDefinition() override;

  // ---- Per-document-type privileges (CKSEDMEnvironmentTypePrivileges.cpp)
  // Mode 1: every workflow state that holds a plain document-type privilege is given type's copy of it; mode 0:
  // every state that holds type's copy loses it. type: the document type's persistent object (E_INVALIDARG when
  // null). The first failure ends the operation; the caller decides about the transaction.
  HRESULT GrantDocumentTypePrivileges(LONG mode, IUnknown* type);

  // ---- Six slots kept without an operation: out cleared and E_NOTIMPL; E_POINTER for a null out pointer.
  HRESULT Reserved99(IDispatch** result) override;
  HRESULT Reserved100(VARIANT argument, IDispatch** result) override;
  HRESULT Reserved101(VARIANT argument, IDispatch** result) override;
  HRESULT Reserved102(IDispatch** result) override;
  HRESULT Reserved103(VARIANT argument, IDispatch** result) override;
  HRESULT Reserved104(VARIANT argument, IDispatch** result) override;

  // ---- A user's own search queries, over his own link classes (CKSEDMEnvironmentCollections.cpp), and the
  // navigation views the caller may use (CKSEDMEnvironmentTableViews.cpp).
  HRESULT get_StoredSearchQueries(IDispatch** queries) override;
  HRESULT get_FolderSearchQueries(IDispatch** queries) override;
  HRESULT get_UsableNavigationViewsTableView(IDispatch** view) override;

  // ---- The stream of the vault's redline layer definitions (CKSEDMEnvironmentRedlineLayers.cpp), kept in the
  // environment object's storage "RDLNLYRS": every reader may read it, and only a caller who may change the
  // configuration write it. S_OK with a stream opened for reading and writing; S_FALSE with one opened for reading
  // only. E_INVALIDARG for a null out pointer; the object layer's failure (KSOM_E_NOSTORAGE for a reader while no
  // definitions were ever written) taken over.
  HRESULT get_RedlineLayers(IUnknown** stream) override;

 protected:
  ~CKSEDMEnvironment() override;
  void* GetInterface(REFIID iid) override;

 private:
  // KSEDM_E_ENVIRONMENTNOTINITIALIZED raised while no meta store is kept.
  HRESULT NeedMetaStore();
  // The look-up by reference text shared by the "...ByID" operations.
  HRESULT OpenByReference(BSTR id, REFIID iid, IDispatch** out);
  // The meta store's role-based security definition (counted), or the failure raised.
  HRESULT MetaStoreSecurity(IKSRoleBasedSecurityDefinition** security);
  // The workers of the text lists and tables: state names (action false) or action names from fromStatus.
  HRESULT BuildWorkflowTextList(bool action, LONG fromStatus, LONG mask, VARIANT* names);
  HRESULT BuildWorkflowTextTable(bool action, ULONG fromStatus, ULONG mask, VARIANT* table);
  HRESULT Reserved(IDispatch** result);
  // Creation steps (CKSEDMEnvironmentCreation.cpp): the common sequence over a kind's table row, the caller's
  // configuration right, the privileges of a new object, the name of a new meta-store item.
  HRESULT CreateConfigurationObject(const void* kind, const OLECHAR* name, IDispatch** out, bool checkRight = true);
  HRESULT NeedConfigurationRight();
  HRESULT CheckNameFree(REFGUID link, const OLECHAR* name, HRESULT taken);
  // Files a new configuration object (made: its model object) below the environment as its kind says.
  HRESULT FileUnderEnvironment(const void* kindAddress, REFGUID link, IKSObject* object, IDispatch* made);
  // Whether the caller may create an object of the kind (before anything is made).
  HRESULT CheckCreationRight(const void* kindAddress);
  // The link class a new object of the kind is filed under: the kind's, or the caller's own one of it.
  HRESULT OwningLink(const void* kindAddress, GUID* link);
  // Whether the caller may use the navigation view at index of set; a refused view's ID joins *refused.
  HRESULT MayUseView(IKSEngineQuery* set, ULONG index, bool* allowed, std::vector<GUID>* refused);
  // The privileges of the kind for its new object, with the kind's options (in privileged mode where it says).
  HRESULT MakeKindPrivileges(const void* kindAddress, IKSObject* object);
  // Links object below the vault's root context object over link (not owning).
  HRESULT EncloseInRootContext(IKSObject* object, REFGUID link);
  // options: CPrivilegeCreator's; -1 finds existing ones again and grants new ones to every role.
  HRESULT CreateObjectPrivileges(IUnknown* object, const KsPrivilegeList& list, LONG options = -1);
  HRESULT MetaStoreItemName(BSTR name, const void* item, BStr& chosen);
  // Steps of the offered types (CKSEDMEnvironmentOfferedTypes.cpp).
  HRESULT OpenChild(const GUID& id, IKSObject** object);
  HRESULT TypesByExtension(const OLECHAR* extension, std::vector<GUID>* types);
  HRESULT TypesTableView(const std::vector<GUID>& types, LONG sort, IDispatch** out);
  HRESULT TypeCreateAllowed(const OLECHAR* typeName, IUnknown* folder, bool* allowed);
  HRESULT UserRoleObjects(std::vector<ComPtr<IKSObject>>* roles);
  // "_USE_DOCUMENTTYPE_SECURITY" of the environment's object: VT_BOOL, or VT_NULL when never set.
  HRESULT ReadUseDocumentTypeSecurity(VARIANT* value);
  // Values of the environment's object (CKSEDMEnvironmentVaultSettings.cpp): by name, or (inSet) by the coded name
  // of a property of its property set. Reading gives VT_NULL for unset; writing needs the configuration right.
  HRESULT ReadOwnValue(const OLECHAR* name, bool inSet, VARIANT* value);
  HRESULT WriteOwnValue(const OLECHAR* name, bool inSet, const VARIANT& value);
  HRESULT ReadOwnFlag(const OLECHAR* name, bool inSet, bool strict, VARIANT_BOOL* flag);
  HRESULT RoleObject(const VARIANT& role, IKSObject** object);
  HRESULT FindPrivilege(const BStr& key, bool skip, IKSObject** privilege);
  // Field-path steps (CKSEDMEnvironmentFieldPaths.cpp). ChildOrNone: S_FALSE and null when there is none.
  HRESULT ChildOrNone(IKSObject* parent, REFGUID link, IKSObject** child);
  HRESULT UniqueParent(IKSObject* object, REFGUID link, IKSObject** parent);
  HRESULT NeedFieldPathChange();
  HRESULT NewFieldPathDefinition(REFGUID link);
  HRESULT DropTemporaryFieldPathDefinition();
  HRESULT CopyFieldPathDefinition(IKSObject* current);
  // The item above folder in a field-path tree: S_FALSE and null when it is in none.
  HRESULT FolderParentItem(IDispatch* folder, IKSObject** item);
  // Puts data as own descriptor on each of targets (SetSecurity, in privileged mode); on a failure after the first
  // the transaction is marked for rollback.
  HRESULT PutDescriptorOnEach(const std::vector<ComPtr<IKSObject>>& targets, VARIANT* data);
  // Runs work (links below the environment's object that the model decided the caller may make: what it creates,
  // its own collections) in privileged access: the environment's object is the vault's administrators', and the
  // caller's rights on it are not the question.
  HRESULT AsEnvironment(const std::function<HRESULT()>& work);
  // Steps of the apply (CKSEDMEnvironmentFieldPathApply.cpp).
  HRESULT NeedMainArea();
  HRESULT ApplyExclusively();
  HRESULT ApplyInPrivilegedMode();
  HRESULT SwapFieldPathDefinitions(IKSObject* current, IKSObject* currentMirror, IKSObject* temporary,
                                   IKSObject* temporaryMirror);
  HRESULT MakeNewRootFolder(IKSObject* base, bool baseIsFolder, IKSObject* mirror, IKSObject** made);
  HRESULT MarkNewRootFolder(IKSObject* mirror);
  HRESULT TakeOverRootFolder(IKSObject* base, bool baseIsFolder, IKSObject* oldRoot, IKSObject* newRoot);

  // Deletion rules per kind of configuration object (CKSEDMEnvironmentEvents.cpp): checks first, then clean-up.
  HRESULT RemoveDocumentType(IKSObject* type, VARIANT_BOOL* allowed);
  HRESULT RemovePropertyDefCollection(IKSObject* collection);
  HRESULT RemoveDocRefType(IKSObject* type);
  HRESULT RemoveWorkPackageTemplate(IKSObject* workPackageTemplate);
  HRESULT RemoveReport(IKSObject* report);
  HRESULT RemoveGlobalSearchQuery(IKSObject* query);
  HRESULT RemoveWorkflowDef(IKSObject* definition, VARIANT_BOOL* allowed);
  HRESULT RemoveNavigationView(IKSObject* view);
  HRESULT RemoveFolderType(IKSObject* type);
  HRESULT RemoveProjectDefinition(IKSObject* definition, VARIANT_BOOL* allowed);
  // The collection of one kind (CKSEDMEnvironmentCollections.cpp's table), advised when the kind has a tag.
  HRESULT ChildCollection(const void* kind, IDispatch** out);
  // The model object of the one child over link as iid; none: none raised (S_OK: null and no error).
  HRESULT DefaultChild(REFGUID link, REFIID iid, HRESULT none, IDispatch** out);
  HRESULT ObjectName(bool display, BSTR* name);
  template <class Store, class Call>
  HRESULT ForwardToMetaStore(REFIID iid, Call call);
  // Table-view steps (CKSEDMEnvironmentTableViews.cpp).
  HRESULT FollowLinks(IKSObjectQuery* query, const GUID* const* links, size_t count, IKSObjectQuery** out);
  HRESULT OwnQuery(IKSObjectQuery** query);
  HRESULT PropertyDefsView(IKSObjectQuery* classes, IDispatch** view);
  HRESULT ColumnsView(IKSObjectQuery* query, const OLECHAR* columnsName, LONG sort, IDispatch** view);
  HRESULT AllPropertySets(IKSObjectQuery** sets);
  // Stored-collection steps (CKSEDMEnvironmentStoredCollections.cpp).
  HRESULT SpecialCollection(REFGUID link, bool copyDefault, IDispatch** out);
  HRESULT UserCollectionLink(GUID* link);
  HRESULT CreateStoredPropertyDefCollection(IKSObject* owner, REFGUID link, bool copyDefault);
  HRESULT CopyDefaultItems(IDispatch* target);
  // Replaces the child over link by object (null: none).
  HRESULT ReplaceDefault(REFGUID link, IDispatch* object, bool abortOnFailure);

  ComPtr<IKSMetaStore5> metaStore_;  // null while unbound
};

}  // namespace edm
