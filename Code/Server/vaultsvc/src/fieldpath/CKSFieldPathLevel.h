// CKSFieldPathLevel: one folder depth of a field-path definition or branch, over one persistent object of class
// "KSFieldPathLevel" below its container. Its property and folder type are kept only by its mirror, the object
// layer's complex lookup level (the level's unique child over the level mirror link); its other settings are its
// own properties and are repeated in the mirror. A level is a branch point only as the last level of its
// container; its branches (children over the branches link, ordered by the branch chain) each carry a mirror
// below the level's mirror.
//
// Every operation fails with KSEDM_E_FIELDPATHLEVELNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "CKSFieldPathLevelContainer.h"
#include "KsDualForward.h"

#include <vaultsvc/KsFieldPath.h>

namespace edm {

class CKSFieldPathLevel final : public CKSFieldPathLevelContainer, public IKSFieldPathLevelEx2 {
 public:
  explicit CKSFieldPathLevel(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound level (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSFieldPathLevel** out);
  // A new level bound to newObject, named among container's levels (a taken name gives
  // KSEDM_E_FIELDPATHLEVELALREADYEXISTS with the name). Not linked below the container. A failure is copied into
  // creator.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* container,
                           const OLECHAR* name, IKSFieldPathLevel** out);
  // Creates the level's mirror at position (-1: last) below the mirror of container (the level's container's
  // persistent object) and links the level to it. The object layer refuses a second mirror of the same name.
  HRESULT AttachMirror(LONG position, IKSObject* container);
  // The level's mirror (kept from first use).
  HRESULT GetMirror(IKSComplexLookupListLevel** mirror);

  // IKSFieldPathLevel
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT put_PropertyDef(IDispatch* def) override;
  HRESULT get_IsBranchPoint(VARIANT_BOOL* value) override;
  HRESULT put_IsBranchPoint(VARIANT_BOOL value) override;
  HRESULT get_IconIndex(LONG* icon) override;
  HRESULT put_IconIndex(LONG icon) override;
  HRESULT get_Required(VARIANT_BOOL* value) override;
  HRESULT put_Required(VARIANT_BOOL value) override;
  HRESULT Reserved() override;
  HRESULT get_NextLevel(IKSFieldPathLevel** level) override;
  HRESULT get_Branches(IKSTableViewCollection** branches) override;
  HRESULT AddBranch(BSTR name, IKSFieldPathBranch** branch) override;
  HRESULT get_Branch(BSTR name, IKSFieldPathBranch** branch) override;
  HRESULT get_ParentBranch(IKSFieldPathBranch** branch) override;
  HRESULT put_FolderType(IDispatch* folderType) override;
  HRESULT get_FolderType(IDispatch** folderType) override;
  HRESULT CanAssignProperty(IDispatch* def, LONG flag, VARIANT_BOOL* allowed) override;

  // IKSFieldPathFolderTypeAvailability: a branch point's folders are its branches, whose types are not the
  // level's to control.
  HRESULT get_DisableNormalFolder(VARIANT_BOOL* disabled) override;
  HRESULT put_DisableNormalFolder(VARIANT_BOOL disabled) override;
  HRESULT get_AvailableFolderTypes(IDispatch** types) override;
  HRESULT get_AvailableFolderTypeLinks(IDispatch** links) override;

  // IKSEventSinkHost of the branches collection: a branch removed loses its mirror first.
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSFieldPathLevel() override;
  void* GetInterface(REFIID iid) override;

 private:
  // Whether the level reads as a branch point; a flag that cannot be read counts as no branch point.
  bool ReadsAsBranchPoint();
  HRESULT HasChildOver(REFGUID link, bool* has);
  // Makes a folder of the name in each folder whose sub-folders stand for the level's branches (when the level
  // has a property, and so folders filed under it).
  HRESULT MakeBranchFolders(BSTR name);

  ComPtr<IKSComplexLookupListLevel> mirror_;
};

}  // namespace edm
