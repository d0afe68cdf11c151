// CKSFSObject: the part of a document or folder that makes it a file-system object: its names, creation and
// modification stamps, size, file type, import source and archive flag, its place in the folder tree (parent
// folder, path, repository) and the rules for naming it. Every document (and folder) builds one for itself when it
// is bound, tells it which of the two it serves, and passes its own file-system methods on to it. All values live
// on the wrapped persistent object; the part keeps no copy of them.
//
// Lifetime: the part lives inside its owner. Every reference to it counts on the owner (a client holding the part
// holds the owner), its QueryInterface is the owner's, and the owner ends it with Destroy when the owner goes.
//
// A document part copies its document into a folder (Copy, CopyTo: CKSFSObjectCopy.cpp); documents and folders
// move between folders (Move, Move2, MoveWithFlags: CKSFSObjectMove.cpp), leaving their folder only as its removal
// rules allow; a hybrid document's parts go along and are named in the target folder (KsHybridPartNames.h). A
// folder part copies its folder with the tree below it (CKSFSObjectCopy.cpp as well).
//
// Threads: the owner's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Com/BStr.h>
#include <vaultsvc/KsDocument.h>

namespace edm {

class CKSFSObject : public CKSEDMBase,
                    public IKSFSObject,
                    public IInternalKSFSObject,
                    public IKSFSExtendedObject {
 public:
  // owner: the controlling object (the document's or folder's main interface; not counted: the part lives inside
  // it). module: the owner's module (may be null). isFolder: the part serves a folder.
  CKSFSObject(IUnknown* owner, IUnknown* module, bool isFolder);
  // Ends the part; only the owner calls it, from its own destruction or when it builds new parts.
  void Destroy() { delete this; }

  // The part's own face for iid without a reference (null when it has none): IUnknown and IKSFSObject, the
  // internal face, the extended face and IPersistKSObject. The owner answers requests for them with it.
  void* Face(REFIID iid) { return GetInterface(iid); }

  // IUnknown of every face: the owner's.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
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
  // IPersistKSObject: the part has no class of its own (E_NOTIMPL; E_POINTER for a null out pointer).
  HRESULT GetClassID(BSTR* text) override;

  // ---- IKSFSObject. Unbound: KSEDM_E_DOCUMENTNOTINITIALIZED or KSEDM_E_FOLDERNOTINITIALIZED (get_IsFolder
  // answers unbound). Null out pointers: E_INVALIDARG (get_ImportedFrom: E_POINTER).
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  // Renames: see the rename rules in the source.
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_IsFolder(VARIANT_BOOL* isFolder) override;
  // A date or text never written reads as 0 or "".
  HRESULT get_Created(DATE* created) override;
  HRESULT get_CreatedBy(BSTR* user) override;
  HRESULT get_Modified(DATE* modified) override;
  // Exactly 0.0 stores KsNowAsDate's now.
  HRESULT put_Modified(DATE modified) override;
  HRESULT get_ModifiedBy(BSTR* user) override;
  // Null or "" stores the section's user.
  HRESULT put_ModifiedBy(BSTR user) override;
  HRESULT get_Size(LONG* size) override;
  HRESULT put_Size(LONG size) override;
  HRESULT get_ID(BSTR* id) override;
  // The holding folder's model object (IDispatch); S_OK and null without one.
  HRESULT get_ParentFolder(IDispatch** folder) override;
  // A repository object bound to the part's section.
  HRESULT get_Repository(IDispatch** repository) override;
  HRESULT Copy(IDispatch* target, IKSFSObject** copy) override;
  HRESULT Move(IDispatch* target) override;
  // "\" and the display names from below the root folder down to the object; the root folder's path is "\", a
  // document without folder has its display name as path.
  HRESULT get_Path(BSTR* path) override;
  HRESULT get_FileType(BSTR* fileType) override;
  HRESULT put_FileType(BSTR fileType) override;
  // The stored folder path followed by the stored file name (the name alone when no path is stored).
  HRESULT get_ImportedFrom(BSTR* path) override;
  // Null, or the "UseImportedFrom" switch off: S_OK, nothing stored. Without "\" the whole text is the file
  // name (the stored path stays); else split after the last "\" into path and name.
  HRESULT put_ImportedFrom(BSTR path) override;
  // Whether the present folder's removal rules let the object be deleted from it: VARIANT_FALSE, S_OK for a
  // refusal (its error dropped) and for an object without a folder.
  HRESULT get_CanDelete(VARIANT_BOOL* canDelete) override;
  HRESULT get_Archive(VARIANT_BOOL* archive) override;
  HRESULT put_Archive(VARIANT_BOOL archive) override;

  // ---- IInternalKSFSObject, IKSFSExtendedObject
  HRESULT CheckHybridPartNames(IUnknown* object, IUnknown* targetFolder, INT renameAllowed) override;
  HRESULT Move2(IDispatch* target, VARIANT_BOOL allowScriptCreate) override;

  // ---- Naming operations of documents and folders
  // The checks of a rename to name (the caller stores the name): S_FALSE when name is the present display name
  // (exactly); else the name rules (KSEDM_E_INVALIDFOLDERNAME / KSEDM_E_INVALIDDOCNAME) and a name free among
  // the documents and folders of the present parent folder (KSEDM_E_FSOBJECTALREADYEXISTS with the folder's path
  // and the name). Then, for an object that is not new and has a parent folder, the caller needs the view, edit
  // and remove rights (0x16000) on that folder (E_ACCESSDENIED); passing that makes the result S_OK.
  HRESULT SetUniqueName(bool isNew, const OLECHAR* name);
  // Makes this a brand-new object (the new-object mark set: renames need no privilege): writes the folder flag,
  // an internal name "Folder_<n>" / "Document_<n>", the display name (filed under parentFolder when given, with
  // name, else a free name made from baseName or, without one, from "New Folder" / "New Document" there), one
  // now for created and modified, the section's user as creator and modifier, size 0 and, for a folder, its file
  // type. A given name must be free, unless it is filed with a base too: then the name is taken when free, else
  // a free name is made from the base. A name made from a base never clashes, so that a folder can hold any number
  // of new documents of one type. Without fileInFolder the name is made and checked in parentFolder but the object
  // is not filed there: a hybrid part hangs below its main document, whose folder names it.
  HRESULT InitializeNewFSObject(IUnknown* parentFolder, const OLECHAR* name, const OLECHAR* baseName,
                                bool fileInFolder = true);
  // The stamps of a copy: created now by the section's user, who is also the modifier, and a new internal name;
  // the modification date stays.
  HRESULT InitializeCreationStamp();
  bool IsNewObject() const { return newObject_; }

  // What a copy made by CopyTo carries and how it is named.
  struct CopyRequest {
    IUnknown* target = nullptr;  // the folder (model or persistent object) that files the copy; null: none
    LONG initialState = 16;      // the copy's first version and workflow state (16, 512, 1024 or 4112)
    BSTR logText = nullptr;      // the workflow comment of the copy's first state
    bool clearProjectValues = true;
    LONG postProcess = 1;           // the copy's numbering mode
    bool withoutReferences = false;  // no reference is taken along
    bool renameOnConflict = false;   // a name taken in the target folder gives the copy a free name instead
  };
  // Copies the document or folder with the object layer's copy and files it in the request's folder, named as the
  // folder allows ("Copy of ...", "Copy (n) of ..." in the object's own folder; a folder's copy never takes another
  // name, nor may it go below the folder itself: KSEDM_E_CANNOTCOPYTOSELFCHILD). A copied document starts as a new
  // one; a folder's copy holds copies of the folders and documents below it, each stamped as made now and each
  // document started as new with the request's state. Runs in a user context only (KSOM_E_NOTINTHISCONTEXT). A
  // failure after the copy was made marks the section's transaction for rollback, so that no half-made copy is
  // kept. copy (may be null) receives the copy's file-system face.
  HRESULT CopyTo(const CopyRequest& request, IKSFSObject** copy);
  // The same for a document part, answering the copied document (a folder part: E_UNEXPECTED).
  HRESULT CopyTo(const CopyRequest& request, IKSDocument** copy);
  // Moves the object into target (a folder's model or persistent object): flags 0x1 lets a creation by a script
  // in the target do, 0x8 gives a document whose name is taken there a free one. Needs "_DOCUMENT_MOVE" on a
  // document that was not made in this section, and the creation privilege in the target; the target may be
  // neither the present folder (KSEDM_E_CANNOTMOVETOSELF) nor below the object (KSEDM_E_CANNOTMOVETOSELFCHILD).
  HRESULT MoveWithFlags(IDispatch* target, LONG flags);
  // A first state of 16 (changed) becomes 512 (quick change) while the current context of section works in
  // isolation; other states pass unchanged. Every way of making a new document (created, imported, copied) takes
  // its first state through here, once. Failures are raised on error.
  static HRESULT AdjustInitialState(CKSError& error, IKSInternalSection* section, LONG* state);
  // The same in this part's section, raised on the part.
  HRESULT AdjustInitialState(LONG* state) { return AdjustInitialState(Error(), GetSection(), state); }

  // Link class of the object's containment: the folder link for a folder, the document link for a document.
  REFGUID OwnLinkClass() const;

 protected:
  ~CKSFSObject() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound();
  // S_OK when bound, else the not-initialised error raised. out (may be null) is cleared first.
  HRESULT Enter();
  // The object's parent folder over its own link class (null, S_OK when it has none).
  HRESULT ParentObject(IKSObject** parent);
  HRESULT PathOf(IKSObject* object, bool isFolder, BSTR* path);
  HRESULT CheckParentRights(IKSObject* parent);
  HRESULT StoreDisplayName(const OLECHAR* name);
  HRESULT RenameHybridDocument(const OLECHAR* name, bool* handled);
  HRESULT RenameFolderBranch(const OLECHAR* name, bool* handled);
  HRESULT RenameFieldPathValue(IKSObject* value, const OLECHAR* name, bool* handled);
  HRESULT NewInternalName(IKSObject* parent);
  // A display name for a new hybrid part made from base that neither a document of folder nor a part of one
  // carries (*name is overwritten).
  HRESULT FreePartName(IKSObject* folder, const OLECHAR* base, BSTR* name);
  HRESULT StampUser(UINT nameId);
  HRESULT CheckCopyContext();
  HRESULT CheckCopyTarget(IKSObject* target, bool* sameFolder);
  HRESULT DoMove(IDispatch* target, bool allowScriptCreate, bool renameOnConflict);
  HRESULT CheckMoveTarget(IKSObject* target, bool allowScriptCreate);
  // Whether the object may leave parent (its present folder): in a move (exempt) or as a deletion. The folder's
  // refusal raised on the part.
  HRESULT CheckLeavingParent(IKSObject* parent, bool exempt);
  HRESULT Relink(IKSObject* folder, IKSObject* parent, const OLECHAR* name);
  HRESULT ReferenceSelection(bool withoutReferences, BSTR* selection);
  HRESULT FinishCopy(IKSObject* copy, IKSObject* target, const CopyRequest& request, const OLECHAR* name,
                     bool changed, IKSDocument** out);
  HRESULT FinishFolderCopy(IKSObject* copy, IKSObject* target, const CopyRequest& request, const OLECHAR* name,
                           bool changed, IKSFSObject** out);
  // Starts the copied folder tree below folder (a folder's copy, itself included) as new, depth first.
  HRESULT InitializeCopiedTree(IKSObject* folder, const CopyRequest& request);

  IUnknown* owner_;
  const bool isFolder_;
  bool newObject_ = false;
};

}  // namespace edm
