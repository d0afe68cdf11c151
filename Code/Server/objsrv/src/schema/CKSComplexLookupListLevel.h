// CKSComplexLookupListLevel: the typed wrapper of a level of a field-path definition. A level stands for one
// folder depth: the property definition whose values its folders hold, whether a value is required, the icon
// and class of its folders, and whether it is a branch point carrying named branches.
//
// IKSComplexLookupListLevel, ...Ex and ...Ex2 are one part. An unbound wrapper answers E_UNEXPECTED; failures of
// the section and the persistent object are taken over. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

class CLibrary;
class CKSError;
struct IKSObject;

extern const GUID KsFieldPathLevelMetaClassId;  // {67CB6D36-B4AD-11D0-A75C-002018345407}

class CKSComplexLookupListLevel final : public CKSMetaObject,
                                        public IKSComplexLookupListLevelEx2,
                                        public IKSEventSinkHost {
 public:
  explicit CKSComplexLookupListLevel(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object, as IKSComplexLookupListLevel (or IDispatch) in *out (counted;
  // null on failure). Failures are copied into errorOwner.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSComplexLookupListLevel** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // Adding a level below owner (a definition or a branch): refused with KSOM_E_LEVELEXISTS when owner has a
  // level of that name; the new level is linked below owner and into owner's level chain at position (-1:
  // appended), then from definition (the tree's definition object) over the owner link. A failure while
  // linking marks the section's transaction as failed.
  static HRESULT AddToOwner(CKSMetaObject& owner, CLibrary* library, IKSObject* definition, BSTR name, LONG position,
                            IKSComplexLookupListLevel** out);

  // IPersistKSObject: E_UNEXPECTED without a persistent object; installs the branches view and binds.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSComplexLookupListLevel.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT put_PropertyDef(DKSPropertyDef* def) override;
  HRESULT get_IsBranchPoint(VARIANT_BOOL* branchPoint) override;
  HRESULT put_IsBranchPoint(VARIANT_BOOL branchPoint) override;
  HRESULT get_IconIndex(LONG* icon) override;
  HRESULT put_IconIndex(LONG icon) override;
  HRESULT get_Required(VARIANT_BOOL* required) override;
  HRESULT put_Required(VARIANT_BOOL required) override;
  HRESULT get_NextLevel(IKSComplexLookupListLevel** level) override;
  HRESULT get_Branches(IDispatch** view) override;
  HRESULT AddBranch(BSTR name, IKSComplexLookupListBranch** branch) override;
  HRESULT GetBranch(BSTR name, IKSComplexLookupListBranch** branch) override;
  HRESULT GetBranchByDisplayName(BSTR name, IKSComplexLookupListBranch** branch) override;
  // IKSComplexLookupListLevelEx.
  HRESULT put_FolderClass(IKSClass* cls) override;
  HRESULT get_FolderClass(IKSClass** cls) override;
  // IKSComplexLookupListLevelEx2.
  HRESULT CheckPropertyDef(DKSPropertyDef* def, LONG mode, VARIANT_BOOL* assignable) override;

  // IKSEventSinkHost: a branch taken out of the branches view (index 0) must have no levels left
  // (KSOM_E_LEVELSSTILLDEFINED; the section's transaction is marked as failed). The rest answer S_OK / allow.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSComplexLookupListLevel() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  HRESULT CheckRemovedBranch(IUnknown* item);
  HRESULT CheckNewPropertyDef(IKSObject* definition, DKSPropertyDef* def);
};
