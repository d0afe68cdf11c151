// CKSDocument: the model object of one document of a vault (ProgID "KSDocument"). It wraps one persistent object
// of the schema class "KSDocument" and is assembled from parts, each a wrapper of its own class over the same
// persistent object and section: the file-system part (names, stamps, place in the folder tree), the viewer-data
// part, the versionable part, the fixed and the configurable document workflow and the retention part. Clients
// reach the parts through the document's QueryInterface; the file-system methods of the document pass the call to
// its file-system part.
//
// States: unbound (no persistent object, no parts: methods fail with KSEDM_E_DOCUMENTNOTINITIALIZED, methods
// that only pass a call to a part with E_UNEXPECTED, and no part's interface is answered) -> bound
// (InitializeObject: the persistent object and every part this server has; binding again builds new parts over
// the new object). The new-document mark, once set by InitializeNewDocument, stays for the object's life.
// Invariant: a part exists only while the document is bound; the document holds each part and ends it when it
// is destroyed or bound again; a part holds no reference of its own on the document.
//
// The two workflow parts are made in one place each (the Make... functions in CKSDocumentParts.cpp); a document
// without one answers none of its interfaces, and what needs it fails with E_UNEXPECTED.
//
// Threads: a document lives in the single-threaded apartment that created it and is called there only.
#pragma once

#include "edm/CKSEDMBase.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsDocument.h>

#include <vector>

struct IKSFieldPathLevel;
struct IKSNavigationLevel;
struct IKSObjectQuery3;
struct IKSTableView2;
struct IKSTableViewCollectionBase;

namespace edm {

class CKSFSObject;
class CKSRetention;
class CKSVersionable;
class CKSViewerData;
struct KsSectionWorkArea;

class CKSDocument : public CKSEDMBase,
                    public IKSDocument17,
                    public IKSHybridDocument3,
                    public IKSFSExtendedObject,
                    public IKSEventSinkHost,
                    public IKSPropertyEvents {
 public:
  // ---- Creation. Each returns a new document with one reference for the caller (E_OUTOFMEMORY when it cannot
  // be made); module: the object counter or module the document counts on (may be null).
  // An unbound document with that versioning flag, as IDispatch.
  static HRESULT CreateObject(IUnknown* module, LONG versioning, IDispatch** out);
  // An unbound document (versioning 1) as IKSDocument.
  static HRESULT CreateUnbound(IUnknown* module, IKSDocument** out);
  // The class factory's creation: an unbound document asked for iid (CLASS_E_NOAGGREGATION with an outer).
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A document bound to object (its own section). A binding failure releases the document and is returned.
  static HRESULT CreateInstance(IUnknown* module, IUnknown* object, IKSDocument** out);
  // A document bound to the new object newObject and initialised as new in folder (InitializeNewDocument); on
  // failure the new document's error information is left on the thread and *out is null. area: the section's
  // work area when the caller has found it already (null: looked up).
  static HRESULT CreateNew(IUnknown* module, IUnknown* newObject, IUnknown* folder, IDispatch* documentType,
                           IDispatch* documentTemplate, LONG stateFlags, IDispatch* workflow, IDispatch* state,
                           BSTR person, IDispatch* record, IKSDocument** out, bool hybridPartMode,
                           const KsSectionWorkArea* area = nullptr);

  // The model wrapper the object layer makes for object (a persistent object: its class's wrapper, bound),
  // asked for IKSDocument / IKSClass; the object layer's or the wrapper's failure is returned.
  static HRESULT GetDocumentOfObject(IUnknown* object, IKSDocument** out);
  static HRESULT GetClassOfObject(IUnknown* object, IKSClass** out);

  // The documents of a work-area transition (CKSDocumentTransitions.cpp): the revision step of each document of
  // table (an IKSTableView whose rows are documents, opened in section) is ended in workArea, the context of the
  // transition's work package, as submit or revoke (revoke), optionally starting the next working copy
  // (reassign); userContext tells whether section is a user context. This object is rebound to each document in
  // turn, so it is one made for the purpose and used by no one else meanwhile. With revoke and removed (an object
  // query), a revoked document that was new in the work area is handed to removed by its ID. The first failure
  // ends the loop; E_UNEXPECTED for a missing table, section or work area.
  HRESULT TransitionDocuments(IUnknown* table, IKSSection* section, bool userContext, IKSContext* workArea,
                              bool revoke, bool reassign, IUnknown* removed);

  CKSDocument(IUnknown* module, LONG versioning);

  // ---- IUnknown and IDispatch of every face (the IKSDocument17 face answers IUnknown and IDispatch).
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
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

  // ---- IPersistKSObject
  // The class ID text of KSDocument. E_INVALIDARG for a null out pointer.
  HRESULT GetClassID(BSTR* text) override;
  // Binds the document (section null: the object's own) and builds its parts anew; E_INVALIDARG for a null
  // object, which leaves the document as it was.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // ---- File-system methods: passed to the file-system part (E_UNEXPECTED without one).
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_IsFolder(VARIANT_BOOL* isFolder) override;
  HRESULT get_Created(DATE* created) override;
  HRESULT get_CreatedBy(BSTR* user) override;
  HRESULT get_Modified(DATE* modified) override;
  HRESULT get_ModifiedBy(BSTR* user) override;
  HRESULT put_ModifiedBy(BSTR user) override;
  HRESULT get_Size(LONG* size) override;
  HRESULT put_Size(LONG size) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_ParentFolder(IDispatch** folder) override;
  HRESULT get_Repository(IDispatch** repository) override;
  HRESULT Copy(IDispatch* target, IKSFSObject** copy) override;
  HRESULT Move(IDispatch* target) override;
  HRESULT get_Path(BSTR* path) override;
  HRESULT get_FileType(BSTR* fileType) override;
  HRESULT put_FileType(BSTR fileType) override;
  HRESULT get_ImportedFrom(BSTR* path) override;
  HRESULT put_ImportedFrom(BSTR path) override;
  HRESULT get_CanDelete(VARIANT_BOOL* canDelete) override;
  HRESULT get_Archive(VARIANT_BOOL* archive) override;
  HRESULT put_Archive(VARIANT_BOOL archive) override;
  HRESULT Move2(IDispatch* target, VARIANT_BOOL allowScriptCreate) override;
  // The file-system part's modification date.
  HRESULT get_Modified2(DATE* modified) override;
  // Passed to the file-system part; a stored change asks for the full-text index.
  HRESULT put_Modified(DATE modified) override;

  // ---- Events. IKSEventSinkHost: the before-events allow, the others do nothing (AfterAdd, AfterRemove:
  // E_NOTIMPL). IKSPropertyEvents: a change of "_DISPLAYNAME" must pass the file-system part's rename checks.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;
  HRESULT PropertyWritten(IDispatch* property, VARIANT* oldValue) override;
  HRESULT CanReadProperty(IDispatch* property, VARIANT_BOOL* allowed) override;
  // E_INVALIDARG for a null property, E_UNEXPECTED without the file-system part or for a display name that is
  // not text; other properties: S_OK.
  HRESULT PropertyChanged(BSTR ownerId, IDispatch* property) override;

  // ---- Creation steps of new documents
  // Initialises a just-bound document as new in folder: needs the file-system, versionable and both workflow
  // parts (E_UNEXPECTED). documentTemplate (may be null) must be a template, bound (else its failure, before the
  // document is named): the document takes its content and the name "<type>.<extension>". A document of a hybrid
  // type is marked a main document, except in hybridPartMode, which makes a part (no version state, no workflow).
  HRESULT InitializeNewDocument(IUnknown* folder, IDispatch* documentType, IDispatch* documentTemplate,
                                LONG stateFlags, IDispatch* workflow, IDispatch* state, BSTR person,
                                IDispatch* record, bool hybridPartMode, const KsSectionWorkArea* area = nullptr);
  // Initialises a copy made by the file-system part (CKSDocumentCopy.cpp): stamps, first version state (4112: the
  // type's configurable workflow when it has a start state, else 16), first workflow status with person as its
  // comment, retention. Needs the file-system, versionable, workflow and retention parts (E_UNEXPECTED).
  HRESULT InitializeNewFacets(LONG stateFlags, BSTR person, LONG numbering);
  bool IsNewDocument() const { return newDocument_; }
  // The file-system part (null while unbound; not counted).
  CKSFSObject* FileSystemPart() const { return fileSystem_; }
  // The viewer-data part (null while unbound; not counted).
  CKSViewerData* ViewerDataPart() const { return viewerData_; }
  // The retention part (null while unbound; not counted).
  CKSRetention* RetentionPart() const { return retention_; }
  // The versionable part (null while unbound; not counted).
  CKSVersionable* VersionablePart() const { return versionable_; }

  // ---- Copies, derivations and replacements (CKSDocumentCopy.cpp)
  // A new document that starts from this released one in folder (null: this document's folder), linked to it by a
  // "DerivedTo" reference (or, while the new one is still changed, its pending "DerivedFrom"). options bit 0: the
  // new document takes no references along. Needs "_DOCUMENT_DERIVE" and the document in the section's work area.
  HRESULT DeriveDocument(IDispatch* folder, LONG options, IKSDocument** out);
  // As DeriveDocument with "_DOCUMENT_REPLACE", the references "ReplacedBy" / "ReplacementFor", and this document
  // retired (whatever the caller's right to retire it: the right to replace it includes that).
  HRESULT ReplaceDocument(IDispatch* folder, LONG options, IKSDocument** out);
  // Copies source (null: this document's content; none there: nothing is copied) into target's content in chunks,
  // replacing what target held, and writes target's size. Both documents' stream rights apply.
  HRESULT CopyContentTo(IKSDocument* target, IUnknown* source);

  // ---- Storages and streams (CKSDocumentStreams.cpp). Storage ids are the string ids of the storages' names
  // in the document class (kIdsContentStorage ...).
  // The document class's storage of that id, in the class's form at the section's moment or, with fromPresent,
  // in its present form. E_POINTER, KSEDM_E_DOCUMENTNOTINITIALIZED; the meta store's failures taken over.
  HRESULT GetStorage(UINT storageId, IKSStorage** storage, bool fromPresent);
  // Whether the caller may view or, with edit, change the storage (null: the storage of storageId): the storage's
  // security, then for a change the waiting list, the project copy and the workflow rules of the storage. With
  // granted: S_OK and the answer; without: S_OK when granted, else E_ACCESSDENIED raised.
  HRESULT CheckStreamRight(UINT storageId, IKSStorage* storage, bool edit, VARIANT_BOOL* granted);
  // The size of the storage's (null: the redline storage's) stream; 0 when there is none. E_POINTER.
  HRESULT GetStorageStreamSize(IKSStorage* storage, ULONGLONG* size);

  // ---- Methods of the document table: properties and rights (CKSDocumentProperties.cpp), the type and status
  // (CKSDocumentStatus.cpp), storages and streams (CKSDocumentStreams.cpp).
  // The document type whose class the document is of (the object layer's failure when no type owns the class).
  HRESULT get_DocumentType(IDispatch** documentType) override;
  HRESULT get_LaunchedLogicExtensions(IDispatch** extensions) override;
  HRESULT LoadProperties(BSTR propertySet, IDispatch** collection) override;
  HRESULT SaveProperties(IDispatch* collection) override;
  HRESULT GetStream(IUnknown* storage, LONG mode, IUnknown** stream) override;
  HRESULT get_ContentStorage(IUnknown** storage) override;
  HRESULT get_DocumentTypeName(BSTR* name) override;
  HRESULT get_DocumentTypeDisplayName(BSTR* name) override;
  HRESULT get_ViewerData(BSTR* data) override;
  HRESULT put_ViewerData(BSTR data) override;
  HRESULT get_NavigationPath(IDispatch* view, VARIANT* values) override;
  HRESULT put_SecurityData(VARIANT data) override;
  HRESULT get_SecurityData(VARIANT* data) override;
  HRESULT get_AccessRights(LONG* rights) override;
  HRESULT get_RedlineStorage(IUnknown** storage) override;
  HRESULT BeginNewRedlineVersion() override;
  HRESULT EndNewRedlineVersion(VARIANT_BOOL abort) override;
  HRESULT get_ThumbnailStorage(IUnknown** storage) override;
  HRESULT NewDocRef(VARIANT destination, IDispatch* referenceType, IDispatch** reference) override;
  HRESULT IncomingDocRefs(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** references) override;
  HRESULT OutgoingDocRefs(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** references) override;
  HRESULT IncomingDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** documents) override;
  HRESULT OutgoingDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** documents) override;
  HRESULT DeleteOutGoingDocRefWithID(BSTR referenceId) override;
  HRESULT get_ThumbnailUpdated(DATE* updated) override;
  HRESULT put_ThumbnailUpdated(DATE updated) override;
  // Whose revision the document is and where it lies, under work isolation; else its workflow's status text; a
  // document seen at an earlier moment is an outdated revision.
  HRESULT get_Status(BSTR* status) override;
  HRESULT put_RedlineSecurityData(VARIANT data) override;
  HRESULT get_RedlineSecurityData(VARIANT* data) override;
  HRESULT get_RedlineAccessRights(LONG* rights) override;
  HRESULT BeginNewThumbnailVersion() override;
  HRESULT EndNewThumbnailVersion(VARIANT_BOOL abort) override;
  HRESULT CompressStream(IUnknown* storage, VARIANT_BOOL compress) override;
  HRESULT IsStreamCompressed(IUnknown* storage, VARIANT_BOOL* compressed) override;
  HRESULT ChangeDocumentType(IDispatch* documentType) override;
  HRESULT GetWritableStream(IUnknown* storage, BSTR streamName, IUnknown** stream) override;
  HRESULT Replace(IDispatch* folder, IDispatch** document) override;
  HRESULT Derive(IDispatch* folder, IDispatch** document) override;
  HRESULT get_CanEditContent(VARIANT_BOOL* can) override;
  HRESULT get_CanViewContent(VARIANT_BOOL* can) override;
  HRESULT get_CanEditRedlines(VARIANT_BOOL* can) override;
  HRESULT get_CanViewRedlines(VARIANT_BOOL* can) override;
  HRESULT put_Modified2(DATE modified) override;
  HRESULT RemoveDocumentHistory(VARIANT keep, LONG options) override;
  HRESULT GetReferencedDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, LONG kindMask, VARIANT_BOOL incoming,
                                 IDispatch** documents) override;
  HRESULT CopyEx(IDispatch* folder, LONG options, IDispatch** document) override;
  HRESULT DeriveEx(IDispatch* folder, LONG options, IDispatch** document) override;
  HRESULT ReplaceEx(IDispatch* folder, LONG options, IDispatch** document) override;
  HRESULT get_LockID(BSTR* lockId) override;
  HRESULT put_LockID(BSTR lockId) override;
  HRESULT GetDocumentInfo(LONG wanted, LONG* flags, DATE* modified, BSTR* lockId, BSTR* path) override;
  HRESULT GetDocReferences(IDispatch* referenceType, VARIANT_BOOL recursive, LONG kindMask, VARIANT_BOOL incoming,
                           IDispatch** references) override;
  HRESULT get_HasRedlines(VARIANT_BOOL* has) override;
  HRESULT get_HasRedlineData(VARIANT_BOOL measure, VARIANT_BOOL* has) override;
  HRESULT put_GlobalID(BSTR id) override;
  HRESULT get_GlobalID(BSTR* id) override;
  HRESULT CreateGlobalID(BSTR* id) override;
  HRESULT SetFullTextReindex() override;
  HRESULT get_ProjectScopeID(BSTR* id) override;
  HRESULT get_MasterCopyID(BSTR* id) override;
  HRESULT get_MasterCopy(IDispatch** document) override;
  HRESULT get_RenditionStorage(IUnknown** storage) override;
  HRESULT BeginNewRenditionVersion() override;
  HRESULT EndNewRenditionVersion(VARIANT_BOOL abort) override;
  HRESULT get_RenditionUpdated(DATE* updated) override;
  HRESULT put_RenditionUpdated(DATE updated) override;
  HRESULT get_RenditionRedlinesStorage(IUnknown** storage) override;
  HRESULT BeginNewRenditionRedlinesVersion() override;
  HRESULT EndNewRenditionRedlinesVersion(VARIANT_BOOL abort) override;
  HRESULT get_RenditionRedlinesUpdated(DATE* updated) override;
  HRESULT put_RenditionRedlinesUpdated(DATE updated) override;
  HRESULT get_CanEditRenditionRedlines(VARIANT_BOOL* can) override;
  HRESULT get_CanViewRenditionRedlines(VARIANT_BOOL* can) override;
  HRESULT get_HasRenditionRedlines(VARIANT_BOOL* has) override;
  HRESULT CopyFPRSubLevels(IDispatch* source) override;
  HRESULT IncomingDocRefsEx(IDispatch* referenceType, VARIANT_BOOL recursive, VARIANT columns,
                            IDispatch** references) override;
  HRESULT OutgoingDocRefsEx(IDispatch* referenceType, VARIANT_BOOL recursive, VARIANT columns,
                            IDispatch** references) override;
  HRESULT GetStreamPath(IUnknown* storage, SHORT selector, BSTR* path) override;
  HRESULT GetStreamInfo(IUnknown* storage, SHORT selector, SHORT wantCompression, SHORT* compressed, SHORT wantValues,
                        LONG* firstValue, LONG* secondValue, BSTR* path) override;
  HRESULT MoveEx(IDispatch* folder, LONG options) override;
  HRESULT GetTargetProjectCopyID(BSTR projectId, BSTR* id) override;
  HRESULT put_AnvilID(BSTR id) override;
  HRESULT get_AnvilID(BSTR* id) override;
  HRESULT get_AnvilURL(BSTR* url) override;
  HRESULT ChangeAnvilURL(BSTR first, BSTR second) override;
  HRESULT CreateWaitingList(IDispatch** list) override;
  HRESULT get_WaitingPCPriority(LONG* priority) override;
  HRESULT put_WaitingPCPriority(LONG priority) override;
  HRESULT get_WaitingList(IDispatch** list) override;
  HRESULT get_ProjectCopyStatus(LONG* status) override;
  HRESULT put_ProjectCopyStatus(LONG status) override;
  HRESULT get_ConcurrentEngineeringRule(LONG* rule) override;
  HRESULT put_ConcurrentEngineeringRule(LONG rule) override;
  HRESULT get_MasterModified(DATE* modified) override;
  HRESULT put_MasterModified(DATE modified) override;
  HRESULT get_WPCReorderComment(BSTR* comment) override;
  HRESULT put_WPCReorderComment(BSTR comment) override;
  HRESULT get_IsHybrid(LONG* kind) override;
  HRESULT get_HybridParts(IDispatch* columns, LONG flags, IDispatch** parts) override;
  HRESULT CreateHybridPart(BSTR name, IKSDocument** part) override;
  HRESULT AttachPart(BSTR documentId, IKSDocument** part) override;
  HRESULT DetachPart(BSTR partId, IDispatch* newType, IKSDocument** document) override;
  HRESULT DeletePart(BSTR partId) override;
  HRESULT get_MainPartID(BSTR* id) override;
  HRESULT ConvertToHybrid(IDispatch* documentTemplate, IKSDocument** part) override;
  HRESULT ConvertToMainPart() override;
  HRESULT GetHybridInfo(LONG* kind, LONG* partCount) override;

 protected:
  ~CKSDocument() override;
  void* GetInterface(REFIID iid) override;

 private:
  // The status text id with its arguments inserted (at most 1024 characters).
  HRESULT FormatStatus(UINT id, BSTR* status, const OLECHAR* first = nullptr, const OLECHAR* second = nullptr,
                       const OLECHAR* third = nullptr);
  // The path and state name of the work area the revision lies in (*named false: the stored work-area text, the
  // caller not allowed to read the work area).
  HRESULT RevisionWorkArea(BSTR* path, BSTR* state, bool* named);
  // KSEDM_E_DOCUMENTNOTINITIALIZED raised while unbound.
  HRESULT NeedBound();
  HRESULT StorageOut(UINT storageId, IUnknown** storage);
  // The storage id of a storage by its name (CONT, REDLINE, REND, RENDRED, THUMBNAIL ...), 0 for another name.
  HRESULT StorageIdOf(IKSStorage* storage, UINT* storageId);
  HRESULT BeginVersion(UINT storageId, HRESULT begunHr, bool checkRevision);
  HRESULT EndVersion(UINT storageId, VARIANT_BOOL abort, HRESULT endedHr, const OLECHAR* hasDataProperty);
  HRESULT EditRuleOfWorkflow(UINT storageId, VARIANT_BOOL* granted);
  HRESULT MarkFullText();
  // Properties by their set's and their own names as the schema has them ("_PET2_LOCAL_..."), read in the
  // object's own context and written with their element type; on a hybrid part a local property is the part's
  // own, another its main document's.
  HRESULT ReadProperty(const OLECHAR* setName, const OLECHAR* name, VARIANT* value);
  HRESULT WriteProperty(const OLECHAR* setName, const OLECHAR* name, const VARIANT& value);
  HRESULT ReadDate(const OLECHAR* name, DATE* value);
  HRESULT WriteDate(const OLECHAR* name, DATE value);
  HRESULT ReadText(const OLECHAR* name, BSTR* value);
  HRESULT WriteText(const OLECHAR* name, const OLECHAR* value);
  HRESULT ReadFlag(const OLECHAR* name, VARIANT_BOOL* value);
  HRESULT IsHybridPart(bool* part);
  // Hybrid documents (CKSDocumentHybrid.cpp): the stored kind (unset: 0; not a long: E_UNEXPECTED), E_UNEXPECTED
  // while unbound, the type's hybrid setting, and a failure raised with the document's display name.
  HRESULT HybridKind(LONG* kind);
  HRESULT NeedBoundHybrid();
  HRESULT CheckHybridDocumentType();
  HRESULT RaiseWithDisplayName(HRESULT code);
  // Hybrid parts (CKSDocumentHybridParts.cpp). The section's transaction marked for rollback, hr returned with
  // its error information kept. The environment's part document type (KSOM_E_KEYNOTFOUND when the vault has
  // none) and its default document type. The folder this document (or, for a part, its main document) is in.
  // This document's type must allow parts; then the part type.
  HRESULT AbortWith(HRESULT hr);
  HRESULT GetHybridPartDocumentType(IKSObject** type);
  HRESULT DefaultDocumentType(IKSObject** type);
  HRESULT ParentFolderObject(IKSObject** folder);
  HRESULT CheckHybridPartType(IKSObject** partType);
  // KSEDM_E_USESUBWORKPACKAGE raised when the area the section works in takes changes through sub-work areas only.
  HRESULT CheckSubWorkAreaRule();
  // A new part object of partType's class below this document; the same initialised as a part document, named
  // name when given (each may have written before it fails: the caller rolls back).
  HRESULT CreateHybridPartObject(IKSObject* partType, IKSObject2** part);
  HRESULT CreateHybridPartDocument(IKSObject* partType, BSTR name, IKSDocument** part);
  // The refusals of attaching attached (filed in attachedFolder) to this document, filed in folder.
  HRESULT CheckAttachable(IKSObject* attached, IKSObject* attachedFolder, IKSObject* folder);
  // source's content and file values copied to target, which takes name.
  HRESULT HandOverDocumentData(IKSDocument* source, IKSDocument* target, const OLECHAR* name);
  // source's file type, imported-from path and archive flag given to target (a value source lacks is not written).
  HRESULT HandOverFileValues(IKSDocument* source, IKSDocument* target);
  // document's references, selections and waiting list cleared, then its link from folder removed.
  HRESULT RemoveFromFolder(IKSObject* document, IKSObject* folder);
  // The object of the part of this document with that ID text; KSOM_E_WASNOTMYCHILD for anything else.
  HRESULT OpenOwnPart(BSTR partId, IKSObject** part);
  HRESULT TakeTemplateContent(IDispatch* documentTemplate);
  // Gives the document's object the class typeClass (a document type's class object).
  HRESULT TakeClass(IKSObject* typeClass);
  // Project-copy values (CKSDocumentProjectCopy.cpp): a stored value of type vt or VT_NULL (another type:
  // E_UNEXPECTED), a value written on the document's own level, a long of the project-copy set (unset: 0).
  HRESULT ReadTyped(const OLECHAR* set, const OLECHAR* name, VARTYPE vt, VARIANT* value);
  HRESULT WriteOwn(const OLECHAR* set, const OLECHAR* name, const VARIANT& value);
  HRESULT ReadProjectLong(const OLECHAR* name, LONG* value);
  // Master and project copies (CKSDocumentMasterCopy.cpp): the master this project copy refers to (S_FALSE when
  // it refers to none, E_UNEXPECTED when to several), and this master's project copy in a project (S_FALSE and
  // no document when it has none there that the caller sees).
  HRESULT FindMasterID(GUID* id);
  HRESULT FindProjectCopyInProject(BSTR projectId, IKSDocument** copy);
  HRESULT ReferencedByKind(bool incoming, IKSTableViewCollectionBase** rows);
  HRESULT CanUse(UINT storageId, bool edit, bool notOnParts, VARIANT_BOOL* can);
  HRESULT StorageSecurity(UINT storageId, DKSObjectSecurity** security, BSTR* key);
  HRESULT ReadGlobalId(VARIANT* value);
  HRESULT NeedFileSystem();
  // Takes over the file-system part's error information for its failure hr.
  HRESULT FromPart(HRESULT hr);
  // Takes over the versionable part's error information for its failure hr.
  HRESULT FromVersionable(HRESULT hr);
  // History removal (CKSDocumentHistory.cpp): the cut-off date that keeps the newest `keep` revisions.
  HRESULT CutOffKeeping(LONG keep, DATE* cutOff);
  // Field-path sub-levels (CKSDocumentFieldPathLevels.cpp): the level after level (a branch point's through the
  // branch named branchValue; none: null), and the source's text value of a level's property (none: empty).
  HRESULT NextFieldPathLevel(IKSFieldPathLevel* level, const BSTR branchValue, IKSFieldPathLevel** next);
  HRESULT SourceLevelValue(IDispatch* source, IKSFieldPathLevel* level, BSTR* propertyId, BSTR* value);
  // Copies (CKSDocumentCopy.cpp): the document's workflow status must be expected, else refused is raised.
  HRESULT CheckWorkflowStatus(LONG expected, HRESULT refused);
  // The waiting list (CKSDocumentWaitingList.cpp): found below the document, or, with create, made when missing.
  HRESULT GetWaitingList(bool create, IDispatch** list);
  // Makes the list and links it below the document in a second section, which it commits; *id is the new list's.
  HRESULT NewWaitingList(GUID* id);
  // The navigation path (CKSDocumentNavigationPath.cpp): the property of each level from first down, and the
  // document's values of them in that order.
  HRESULT CollectNavigationLevels(IKSNavigationLevel* first, std::vector<ComPtr<IDispatch>>* definitions);
  HRESULT EvaluateNavigationPath(const std::vector<ComPtr<IDispatch>>& definitions, VARIANT* values);
  HRESULT TransitionRow(IKSTableView2* rows, LONG row, IKSSection* section, bool userContext, IKSContext* workArea,
                        bool revoke, bool reassign, BSTR* submitReleaseContext, IKSObjectQuery3* removed);
  HRESULT CheckInCurrentWorkArea();
  HRESULT ObjectOfModel(IUnknown* model, IKSObject** object);
  // The document type's "_PET2_LOCAL_DERIVATIVE_STATE" as the first state of a derived or replacing document.
  HRESULT DerivativeState(LONG* state);
  HRESULT ReadTypeLong(const OLECHAR* name, LONG* value);
  // A setting of the document's type by its coded name ("_PET2_LOCAL_..."); VT_NULL when the class has no type.
  HRESULT ReadTypeValue(const OLECHAR* name, VARIANT* value);
  // The state of the document type's configurable workflow that new documents start in (its default state): null
  // when the type runs the fixed workflow or names no such state.
  HRESULT TypesStartState(IDispatch** state);
  // "<text of formatId with %s replaced by this document's path>".
  HRESULT PathComment(UINT formatId, BSTR* comment);
  HRESULT TargetFolder(IDispatch* folder, IUnknown** target);
  HRESULT CopyAs(IUnknown* folder, LONG state, BSTR comment, LONG postProcess, LONG options, IKSDocument** out);
  HRESULT RetireInPrivilegedMode(LONG status);
  HRESULT CopyModifiedByFrom(IKSDocument* copy, BSTR user);
  // Links from to to by a reference of the vault's system reference type of that kind (CKSDocumentSystemRefs.cpp).
  HRESULT LinkSystemReference(LONG kind, IKSDocument* from, IKSDocument* to);
  HRESULT BuildParts();
  HRESULT BindParts();
  HRESULT BindPart(IUnknown* part);
  void ReleaseParts();
  // A part's face answering iid, or null when the document has no such part or the part no such face.
  void* PartFace(REFIID iid);
  // The workflow parts, made over the document (null when the part cannot be made: the document then answers
  // none of its interfaces).
  IUnknown* MakeDocumentWorkflowPart();
  IUnknown* MakeConfigurableWorkflowPart();

  LONG versioning_;
  bool newDocument_ = false;
  CKSFSObject* fileSystem_ = nullptr;  // owned (Destroy)
  CKSViewerData* viewerData_ = nullptr;  // owned (Destroy)
  CKSVersionable* versionable_ = nullptr;  // owned (Destroy)
  IUnknown* documentWorkflow_ = nullptr;
  CKSRetention* retention_ = nullptr;  // owned (Destroy)
  IUnknown* configurableWorkflow_ = nullptr;
};

}  // namespace edm
