// CKSComplexLookupListBranch: the typed wrapper of a branch of a branch-point level of a field-path definition.
// A branch carries its own chain of levels; its name is the display name of the folders filed under it.
//
// An unbound wrapper answers E_UNEXPECTED; failures of the section and the persistent object are taken over.
// Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

class CLibrary;
class CKSError;

extern const GUID KsFieldPathBranchMetaClassId;  // {67CB6D37-B4AD-11D0-A75C-002018345407}

class CKSComplexLookupListBranch final : public CKSMetaObject,
                                         public IKSComplexLookupListBranch,
                                         public IKSEventSinkHost {
 public:
  explicit CKSComplexLookupListBranch(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSComplexLookupListBranch** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // IPersistKSObject: E_UNEXPECTED without a persistent object; installs the levels view and binds.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_IconIndex(LONG* icon) override;
  HRESULT put_IconIndex(LONG icon) override;
  HRESULT get_Levels(IDispatch** view) override;
  HRESULT AddLevel(BSTR name, LONG position, IKSComplexLookupListLevel** level) override;
  HRESULT GetLevel(BSTR name, IKSComplexLookupListLevel** level) override;

  // IKSEventSinkHost: a level taken out of the levels view (index 0) must have no branches
  // (KSOM_E_BRANCHESSTILLDEFINED); its owner links are removed then. The rest answer S_OK / allow.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSComplexLookupListBranch() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
};
