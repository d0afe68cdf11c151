// CKSFolder: the model object of one folder of a vault's folder tree (ProgID
// "KSFolder"). It wraps one persistent object of the schema class "KSFolder"
// (or of a folder type's class) and is assembled from parts over the same
// persistent object and section: the file-system part (names, stamps, place in
// the tree), to which the folder passes its file-system methods, and the
// project-workflow part. Clients create sub-folders (plain, of a folder type,
// or running a project) and documents in a folder, ask whether a name is
// taken, count its children, delete them (they stay as deleted objects), copy
// the folder, and purge what was deleted from it. Every folder answers the
// shared-folder face with its shared-workspace settings; one whose location
// is set (and is not "LWS") is a shared folder.
//
// States: unbound (no persistent object, no parts: methods fail with
// KSEDM_E_FOLDERNOTINITIALIZED, methods that only pass a call to the
// file-system part with E_UNEXPECTED) -> bound (InitializeObject: the
// persistent object and the parts; binding again builds new parts over the new
// object). Invariant: a part exists only while the folder is bound; the folder
// owns it and ends it when it is destroyed or bound again; a part holds no
// reference of its own on the folder.
//
// A folder holds role assignments (its class is an enclosure): it answers the
// role-based enclosure faces (IKSRoleBasedEnclosure, IKSRoleBasedEnclosure2)
// while its persistent object does, and passes every operation on to that
// object, which checks who may change the assignments. So a client assigns roles
// in a folder it holds, the root folder among them.
//
// The project-workflow part is made in one place (MakeProjectWorkflowPart);
// the folder answers its four interfaces with it (on a folder that is not a
// project, its operations answer KSEDM_E_NOTAPROJECTFOLDER).
// A document whose creation fails part-way is removed again: the persistent
// object made for it does not stay behind.
//
// Threads: a folder lives in the single-threaded apartment that created it and
// is called there only.
#pragma once

#include "CKSEnclosureForward.h"
#include "edm/CKSEDMBase.h"

#include <objsrv/KsomObject.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <vector>

struct IKSVersionable;
struct IKSProgress;

struct IKSTableViewCollectionWrite;

namespace edm {

class CICProjectWorkflow;
class CKSFSObject;

class CKSFolder : public CKSEDMBase,
                  public IKSFolder9,
                  public IKSFSExtendedObject,
                  public IKSSharedFolder,
                  public CKSEnclosureForward {
public:
  // ---- Creation. Each returns a new folder with one reference for the caller.
  // An unbound folder (E_OUTOFMEMORY when it cannot be made); module may be
  // null.
  static HRESULT CreateUnbound(IUnknown *module, IKSFolder **out);
  // The class factory's creation: an unbound folder asked for iid
  // (CLASS_E_NOAGGREGATION with an outer).
  static HRESULT CreateClassInstance(IUnknown *outer, REFIID iid, void **out);
  // A folder bound to object (its own section). A binding failure is returned,
  // its error information on the thread.
  static HRESULT WrapObject(IUnknown *module, IUnknown *object,
                            IKSFolder **out);
  // A folder bound to the new object newObject and initialised as new under
  // parent (a persistent object, may be null) with name (null: "New Folder",
  // made unique). Failures are raised on callerError.
  static HRESULT CreateNew(CKSError &callerError, IUnknown *module,
                           IUnknown *newObject, IUnknown *parent,
                           const OLECHAR *name, IKSFolder **out);
  // A new document of documentType (a document type's persistent object, or any
  // object answering for one) in section, filed under parentFolder (a
  // persistent object, may be null) and built by the document; a first state
  // of 16 becomes 512 in a context that works in isolation. When the
  // document cannot be built the new persistent object is removed again.
  // Failures are raised on callerError. newObject (may be null) receives the
  // new persistent object.
  static HRESULT CreateDocumentEx(CKSError &callerError, IUnknown *section,
                                  IUnknown *module, IUnknown *documentType,
                                  IDispatch *documentTemplate,
                                  IUnknown *parentFolder, LONG initialState,
                                  IDispatch *workflow, IDispatch *state,
                                  BSTR logText, IDispatch *record,
                                  IKSObject **newObject,
                                  IKSDocument **document);

  explicit CKSFolder(IUnknown *module);

  // ---- IUnknown and IDispatch of every face (the IKSFolder9 face answers
  // IUnknown and IDispatch).
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    return CKSBase::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }
  HRESULT GetTypeInfoCount(UINT *count) override {
    return CKSBase::GetTypeInfoCount(count);
  }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override {
    return CKSBase::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid,
                        DISPID *ids) override {
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                 DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep,
                           argErr);
  }

  // ---- IPersistKSObject
  // The class ID text of KSFolder. E_INVALIDARG for a null out pointer.
  HRESULT GetClassID(BSTR *text) override;
  // Binds the folder (section null: the object's own) and builds its parts
  // anew; E_INVALIDARG for a null object, which leaves the folder as it was.
  HRESULT InitializeObject(IUnknown *section, IUnknown *object) override;

  // ---- File-system methods: passed to the file-system part (E_UNEXPECTED
  // without one).
  HRESULT get_Name(BSTR *name) override;
  HRESULT get_DisplayName(BSTR *name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_IsFolder(VARIANT_BOOL *isFolder) override;
  HRESULT get_Created(DATE *created) override;
  HRESULT get_CreatedBy(BSTR *user) override;
  HRESULT get_Modified(DATE *modified) override;
  HRESULT put_Modified(DATE modified) override;
  HRESULT get_ModifiedBy(BSTR *user) override;
  HRESULT put_ModifiedBy(BSTR user) override;
  HRESULT get_Size(LONG *size) override;
  HRESULT put_Size(LONG size) override;
  HRESULT get_ID(BSTR *id) override;
  HRESULT get_ParentFolder(IDispatch **folder) override;
  HRESULT get_Repository(IDispatch **repository) override;
  HRESULT Copy(IDispatch *target, IKSFSObject **copy) override;
  HRESULT Move(IDispatch *target) override;
  HRESULT get_Path(BSTR *path) override;
  HRESULT get_FileType(BSTR *fileType) override;
  HRESULT put_FileType(BSTR fileType) override;
  HRESULT get_ImportedFrom(BSTR *path) override;
  HRESULT put_ImportedFrom(BSTR path) override;
  HRESULT get_CanDelete(VARIANT_BOOL *canDelete) override;
  HRESULT get_Archive(VARIANT_BOOL *archive) override;
  HRESULT put_Archive(VARIANT_BOOL archive) override;
  HRESULT Move2(IDispatch *target, VARIANT_BOOL allowScriptCreate) override;

  // ---- Children leaving the folder
  // Deletes the child of this folder with that ID (it stays in the vault as a
  // deleted object). Refused for an object that is no child of this folder.
  HRESULT DeleteFSObjectWithID(BSTR id) override;

  // ---- Folder types
  // A new sub-folder of folderType (an IKSFolderType) named name (null or
  // empty: the default name), as its configurable folder. A type that allows
  // shared workspaces is refused inside (or at) a folder of such a type
  // (KSEDM_E_NOTALLOWEDINSHAREDFOLDER).
  HRESULT NewConfigurableFolder(IDispatch *folderType, BSTR name,
                                IDispatch **folder) override;
  // The vault's folder types the caller may create folders of (their
  // "_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE"), as a read-only table view; the Ex
  // form keeps the types reserved for projects (withProjects) and/or the others
  // (withPlain), both FALSE: E_INVALIDARG. anyType is TRUE where no field path
  // restricts the folder; in a governed folder the definition, level or branch
  // it is filed under names the types and whether untyped folders may be made.
  HRESULT GetCreatableFolderTypes(VARIANT_BOOL *anyType,
                                  IDispatch **types) override;
  HRESULT GetCreatableFolderTypesEx(VARIANT_BOOL *anyType,
                                    VARIANT_BOOL withProjects,
                                    VARIANT_BOOL withPlain,
                                    IDispatch **types) override;
  // Whether the folder is of a folder type's class, that configurable folder,
  // and the type's names (KSEDM_E_FOLDERNOTCONFIGURABLE for a plain folder).
  HRESULT get_IsConfigurable(VARIANT_BOOL *configurable) override;
  HRESULT get_ConfigurableFolder(IDispatch **folder) override;
  HRESULT get_FolderTypeName(BSTR *name) override;
  HRESULT get_FolderTypeDisplayName(BSTR *name) override;

  // ---- Project folders
  // Makes this folder run the project of projectDefinition (an
  // IICProjectDefinition), whose folder type must be this folder's (or both
  // none): KSEDM_E_ALREADYAPROJECTFOLDER, KSEDM_E_FOLDERTYPEDOESNTMATCHPROJECT.
  HRESULT ConvertToProjectFolder(IDispatch *projectDefinition,
                                 IKSFolder **folder) override;
  // A new sub-folder (of the definition's folder type, if any) running the
  // project.
  HRESULT NewProjectFolder(IDispatch *projectDefinition, BSTR name,
                           IKSFolder **folder) override;
  // The nearest project folder above this one, or the topmost of the unbroken
  // run of project folders from there up; KSEDM_E_FOLDERNOTINPROJECT when none
  // is above (the folder itself is not considered).
  HRESULT GetParentProject(IKSFolder **project) override;
  HRESULT GetTopmostProject(IKSFolder **project) override;
  HRESULT get_IsProject(VARIANT_BOOL *isProject) override;
  // The project definition the folder runs (KSEDM_E_NOTAPROJECTFOLDER for a
  // folder that runs none), and the ID text of the nearest project above
  // (S_FALSE and none outside any project).
  HRESULT get_ProjectDefinition(IDispatch **definition) override;
  HRESULT get_ParentProjectID(BSTR *id) override;
  // The project folders below this one, level by level, not looking inside a
  // project found; those of project status 1 only with includeStatusOne. A
  // read-only table view over the project workflow's columns.
  HRESULT GetDepthFirstProjects(VARIANT_BOOL includeStatusOne,
                                IDispatch **projects) override;
  // The project definitions a new project folder here may run: in a project
  // folder, the sub-projects its definition allows; inside a project, none.
  // Outside any project: the vault's definitions that may start a project, of
  // the folder types that may be created here.
  HRESULT GetCreatableProjects(IDispatch **projects) override;

  // ---- Copies
  // A copy of this folder in target, of this folder's class and with its data.
  // Without contents the copy is a new empty folder; with contents the
  // file-system part copies the tree. A failure once the copy exists revokes
  // the section's transaction.
  HRESULT MakeCopy(IKSFolder *target, BSTR name, VARIANT_BOOL makeUnique,
                   VARIANT_BOOL withContents, IKSFolder **copy) override;

  // ---- Purging deleted children
  // Counts the tree of a deleted folder (total) and what of it the caller
  // cannot reach or another folder still holds (hidden): S_OK when nothing is
  // hidden, else S_FALSE. progress (may be null) follows the walk.
  HRESULT IsSafeToPurgeFolder(IKSFolder *folder, LONG *total, LONG *hidden,
                              IDispatch *progress) override;
  // Purges a document or folder tree deleted from this folder (a live object:
  // E_UNEXPECTED; one never deleted from it: E_INVALIDARG); a tree with hidden
  // parts: KSEDM_E_CANNOTPURGE. Needs "_DOCUMENT_PURGE" and the right to edit
  // this folder.
  HRESULT PurgeFSObject(IKSFSObject *object, IDispatch *progress) override;

  // ---- New children, names and counts
  // E_POINTER for a null out pointer; unbound: KSEDM_E_FOLDERNOTINITIALIZED.
  HRESULT NewFolder(IKSFolder **folder) override;
  HRESULT NewFolderWithName(BSTR name, IKSFolder **folder) override;
  HRESULT NewDocument(IDispatch *documentType, IDispatch *documentTemplate,
                      IKSDocument **document) override;
  // E_INVALIDARG for a null name or out pointer.
  HRESULT HasChildWithDisplayName(BSTR name, VARIANT_BOOL *has) override;
  HRESULT GetDocumentCount(LONG flags, LONG *count) override;
  HRESULT GetFolderCount(LONG flags, LONG *count) override;
  // S_FALSE and VT_EMPTY for a folder no field path governs; below a branch
  // point the branches' names (all, those no sub-folder uses yet, or the
  // sub-folders' own, by flags). E_INVALIDARG unless names holds VT_EMPTY.
  HRESULT GetChildPossibleNames(LONG flags, VARIANT *names) override;
  // The folder's own security data and the defaults of what is made in it.
  HRESULT GetSecurityData(VARIANT *data) override;
  HRESULT GetDefaultDocumentSecurityData(VARIANT *data) override;
  HRESULT GetDefaultRedliningSecurityData(VARIANT *data) override;
  HRESULT CreateGlobalID(BSTR *id) override;

  // ---- The element views (CKSFolderElements.cpp) and deleted objects.
  HRESULT get_Elements(LONG flags, IDispatch *columns, LONG options,
                       IDispatch **elements) override;
  HRESULT get_DeletedFSObjects(IDispatch **objects) override;
  HRESULT UnDeleteFSObject(BSTR id) override;
  HRESULT get_FSObjectWithDisplayName(LONG flags, BSTR name,
                                      IKSFSObject **object) override;
  HRESULT SetSecurityData(VARIANT data) override;
  HRESULT get_AccessRights(LONG *rights) override;
  HRESULT SetDefaultDocumentSecurityData(VARIANT data,
                                         VARIANT_BOOL applyToExisting) override;
  HRESULT get_DefaultDocumentAccessRights(LONG *rights) override;
  HRESULT
  SetDefaultRedliningSecurityData(VARIANT data,
                                  VARIANT_BOOL applyToExisting) override;
  HRESULT get_DefaultRedliningAccessRights(LONG *rights) override;
  HRESULT put_GlobalID(BSTR id) override;
  HRESULT get_GlobalID(BSTR *id) override;
  HRESULT ConvertToConfigurableFolder(IDispatch *folderType,
                                      IDispatch **folder) override;
  HRESULT CheckWorkflowInterlock(BSTR name, LONG location,
                                 VARIANT_BOOL defaultResult,
                                 VARIANT_BOOL *passed) override;
  HRESULT get_ElementsEx(LONG flags, VARIANT columns, LONG columnOptions,
                         LONG options, IDispatch **elements) override;
  HRESULT GetMasterProjectScope(BSTR *scope) override;
  HRESULT get_ProjectElements(VARIANT_BOOL withoutProject,
                              VARIANT_BOOL onlyActive, VARIANT columns,
                              LONG columnOptions, LONG options,
                              IDispatch **elements) override;
  HRESULT DeleteProjectCopyDocumentWithID(BSTR id) override;

  // ---- IKSSharedFolder (CKSFolderSharedFolder.cpp)
  // All of them: unbound, or without file-system part,
  // KSEDM_E_FOLDERNOTINITIALIZED; E_POINTER for a null out pointer.
  // The setters write in the caller's transaction; the object layer refuses
  // the write to a caller without the folder's edit right (E_ACCESSDENIED).
  // The folder's workspace location ("" while none is stored); a null
  // location is stored as "".
  HRESULT get_WorkspaceID(BSTR *location) override;
  HRESULT put_WorkspaceID(BSTR location) override;
  // The switches; unset (or stored as anything but a boolean) they read off.
  HRESULT get_EnableAutoSync(VARIANT_BOOL *enabled) override;
  HRESULT put_EnableAutoSync(VARIANT_BOOL enabled) override;
  HRESULT get_ShowWizardOnNewDocument(VARIANT_BOOL *show) override;
  HRESULT put_ShowWizardOnNewDocument(VARIANT_BOOL show) override;
  HRESULT get_DeleteFromWSWhenReleasedFromWF(VARIANT_BOOL *remove) override;
  HRESULT put_DeleteFromWSWhenReleasedFromWF(VARIANT_BOOL remove) override;
  // The document type linked to the folder as its automatic type;
  // KSEDM_E_NOAUTODOCTYPE while there is none.
  HRESULT get_AutoDocumentType(IKSDocumentType **type) override;
  // Replaces the automatic type (null: none). The type must be a document
  // type of this folder's vault (E_INVALIDARG for any other object).
  HRESULT putref_AutoDocumentType(IKSDocumentType *type) override;

  // Whether child (a model or persistent object) may leave its folder: a document by the revision rules (exempt:
  // only whether it is held elsewhere), a folder only when empty (unless exempt); and the caller must have the
  // right to edit the parent it leaves (its one parent over the containment link, or parentHint when it has
  // several). S_OK, or the refusal raised.
  HRESULT CheckChildRemoval(IKSObject *parentHint, IUnknown *child, bool exempt);

  // The file-system part (null while unbound; not counted).
  CKSFSObject *FileSystemPart() const { return fileSystem_; }

protected:
  ~CKSFolder() override;
  void *GetInterface(REFIID iid) override;

private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound();
  // CKSEnclosureForward: the persistent object's enclosure face (KSEDM_E_FOLDERNOTINITIALIZED raised while
  // unbound, the object's refusal taken over).
  HRESULT OwnEnclosure(IKSRoleBasedEnclosure2 **enclosure) override;
  CKSError &EnclosureError() override { return Error(); }
  // Whether the persistent object holds role assignments (answers IKSRoleBasedEnclosure2).
  bool IsEnclosure() const;
  HRESULT Pending();
  // The stored global ID (VT_NULL or a text; another type E_UNEXPECTED); E_UNEXPECTED while unbound.
  HRESULT ReadGlobalId(VARIANT *value);
  // Writes the global ID and marks the folder for the full-text index.
  HRESULT WriteGlobalId(const OLECHAR *id);
  // KSEDM_E_FOLDERNOTINITIALIZED raised unless the folder and its file-system
  // part are bound.
  HRESULT NeedSharedSettings();
  // A shared-workspace setting read or written by its full property name; the
  // writers mark the folder for the full-text index.
  HRESULT ReadSharedSwitch(const OLECHAR *name, VARIANT_BOOL *value);
  HRESULT WriteSharedSwitch(const OLECHAR *name, VARIANT_BOOL value);
  HRESULT WriteSharedText(const OLECHAR *name, const OLECHAR *text);
  // The persistent object, opened in this folder's section, of type: a
  // document type of this vault (held by the vault's environment). Any other
  // object, one of another vault or deleted included, raises E_INVALIDARG.
  HRESULT OpenVaultDocumentType(IKSDocumentType *type, IKSObject **object);
  // The IDs of the documents filed in the folder, read whole before anything is changed.
  HRESULT DocumentChildIds(std::vector<GUID> *ids);
  // After the folder's own defaults were written by writer (hr): with applyToExisting every document of the folder
  // takes them through putOne; a refusal of the folder's own is then no failure as long as the documents took them
  // (S_FALSE tells so). A document that refuses gives up the section's work.
  HRESULT ApplyDefaultsToDocuments(HRESULT hr, IUnknown *writer, VARIANT_BOOL applyToExisting,
                                   const std::function<HRESULT(IKSExtendedObjectSecurity *, const GUID &)> &putOne);
  // The key of the document class's redlining storage, as text and as ID: the redlining defaults are kept under it.
  HRESULT RedliningKey(BSTR *text, GUID *id);
  HRESULT NeedFileSystem();
  // Takes over the file-system part's error information for its failure hr.
  HRESULT FromPart(HRESULT hr);
  HRESULT BuildParts();
  void ReleaseParts();
  // A new sub-folder of class cls named name (null: the default name).
  HRESULT CreateSubFolder(const OLECHAR *name, IKSClass *cls,
                          IKSFolder **folder);
  // A new folder of class cls filed under parent (a persistent object) named
  // name (null: the default name); nothing is left when it cannot be made.
  HRESULT CreateFolderUnder(IKSObject *parent, const OLECHAR *name,
                            IKSClass *cls, IKSFolder **folder);
  // Initialises the just-bound folder as new under parent (may be null) with
  // name (may be null).
  HRESULT InitializeNew(IUnknown *parent, const OLECHAR *name);
  // The new folder takes over parent's security data and the defaults it keeps
  // for documents.
  HRESULT InheritSecurity(IKSObject *parent);
  HRESULT CheckDocumentRemoval(IKSObject *child, IKSVersionable *versionable,
                               bool exempt);
  HRESULT CheckFolderRemoval(IKSObject *child);
  HRESULT OpenChild(const OLECHAR *id, IKSObject **object, IKSFSObject **model);
  HRESULT FindSharedWorkspaceAbove(bool *found);
  HRESULT CreatableFolderTypes(bool projectTypes, bool otherTypes,
                               VARIANT_BOOL *anyType, IDispatch **types);
  // Whether a field path governs the folder (its levels name the folder's
  // sub-folders).
  HRESULT IsGovernedByFieldPath(bool *governed);
  // What the folder is filed under in the object layer's field-path tree: the
  // definition (kRootBinding, the root folder), its level (kLevelBinding) or
  // the branch of a branch-point level (kBranchBinding); none for a folder no
  // field path governs.
  static constexpr LONG kNoBinding = 0, kRootBinding = 1, kLevelBinding = 2,
                        kBranchBinding = 3;
  HRESULT GetFieldPathBinding(LONG *kind, IKSObject **binding);
  // The field-path level (the object layer's) whose values name this folder's
  // sub-folders: the definition's first level below its root folder, the next
  // level below a level's folder, the branch's first level below a branch's
  // folder; null when there is none.
  HRESULT GetControllingLevel(IKSObject **level);
  // The vault's field-path definition, level or branch whose folder types the
  // folder offers (the owner of what GetFieldPathBinding gives); null when no
  // field path governs the folder.
  HRESULT FieldPathControllingObject(IKSObject **controlling);
  // Whether a level of the object layer is a branch point.
  HRESULT IsBranchPointLevel(IKSObject *level, bool *branchPoint);
  // The project definitions offered below a folder outside any project.
  HRESULT TopLevelProjects(IDispatch **projects);
  HRESULT IsProjectFolder(IKSObject *folder, bool *project);
  HRESULT ProjectTypeMatches(IDispatch *projectDefinition, GUID *definitionId);
  HRESULT FindProjectAbove(bool topmost, IKSFolder **project);
  HRESULT TypeName(bool display, BSTR *name);
  // The purge of deleted trees (CKSFolderPurge.cpp).
  HRESULT WalkTree(IKSObject *folder, LONG *counter, IKSProgress *progress);
  HRESULT PurgeTree(IKSObject *folder, LONG *counter, IKSProgress *progress);
  HRESULT CheckDeletedChild(IKSObject *item, REFGUID link);
  // Rows of the deleted-items view for the ended links of this folder over link (CKSFolderDeletedItems.cpp).
  HRESULT AddDeletedRows(REFGUID link, IKSTableViewCollectionWrite *rows);
  HRESULT FindEndedLink(REFGUID link, REFGUID id, KSLINK *record);
  // Marks the undeleted document of that ID for the full-text index.
  HRESULT MarkRestoredDocument(REFGUID id);
  // Undeletes into the undeleted folder of that ID what left it and lies in no folder now.
  HRESULT UnDeleteContents(REFGUID id);
  HRESULT FormerChildrenOf(IKSObject *folder, REFGUID link, std::vector<GUID> *ids);
  // The project-workflow part, new and unbound (null when it cannot be made).
  CICProjectWorkflow *MakeProjectWorkflowPart();

  CKSFSObject *fileSystem_ = nullptr; // owned (Destroy)
  CICProjectWorkflow *projectWorkflow_ = nullptr; // owned (Destroy)
};

} // namespace edm
