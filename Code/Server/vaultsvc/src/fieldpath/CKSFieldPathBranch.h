// CKSFieldPathBranch: one named folder of a branch-point level, with its own chain of levels, over one persistent
// object of class "KSFieldPathBranch" below the level. Its mirror is the object layer's complex lookup branch of
// the same internal name below the level's mirror (the branch's unique child over the branch mirror link).
//
// Every operation fails with KSEDM_E_FIELDPATHBRANCHNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "CKSFieldPathLevelContainer.h"
#include "KsDualForward.h"

#include <vaultsvc/KsFieldPath.h>

namespace edm {

class CKSFieldPathBranch final : public CKSFieldPathLevelContainer, public IKSFieldPathBranch {
 public:
  explicit CKSFieldPathBranch(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound branch (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSFieldPathBranch** out);
  // A new branch bound to newObject, named among level's branches (a taken name gives
  // KSEDM_E_FIELDPATHBRANCHALREADYEXISTS with the name). Not linked below the level. A failure is copied into
  // creator.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* level,
                           const OLECHAR* name, IKSFieldPathBranch** out);
  // Creates the branch's mirror below the mirror of level (the branch's level's persistent object), with the
  // branch's names, and links the branch to it. The object layer refuses a second mirror of the same name.
  HRESULT AttachMirror(IKSObject* level);

  // IKSFieldPathBranch
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_IconIndex(LONG* icon) override;
  HRESULT put_IconIndex(LONG icon) override;
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_Levels(IKSTableViewCollection** levels) override;
  HRESULT AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level) override;
  HRESULT get_Level(BSTR name, IKSFieldPathLevel** level) override;
  HRESULT get_ParentLevel(IKSFieldPathLevel** level) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSFieldPathBranch() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT GetMirror(IKSComplexLookupListBranch** mirror);
  // Gives every folder filed under the branch the name.
  HRESULT RenameFolders(IKSComplexLookupListBranch* mirror, BSTR name);

  ComPtr<IKSComplexLookupListBranch> mirror_;
};

}  // namespace edm
