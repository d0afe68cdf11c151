// CKSStorage: the wrapper of a storage, the named place below a class in which the class's objects keep their
// content streams. Its flags, effectivity types and inheritance style are properties of "StoragePropertySet";
// its two rights ("_CAN_VIEW", "_CAN_EDIT") are attributes naming the privilege a user needs to view or edit
// the content. Nothing is kept in the wrapper: every value is read from the persistent object on each call.
//
// An unbound wrapper answers E_UNEXPECTED, a null out pointer E_INVALIDARG; a callee's failure is taken over.
// Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomSchema.h>

class CKSError;
class CLibrary;

// The schema class of storage wrappers.
extern const GUID KsStorageMetaClassId;  // {67CB6C17-B4AD-11D0-A75C-002018345407}

class CKSStorage final : public CKSMetaObject, public IKSStorage, public IKSExtendedRoleBasedSecuredStorage {
 public:
  explicit CKSStorage(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent storage object), counted for the caller in *out
  // (null on failure). Failures are copied into errorOwner; E_OUTOFMEMORY.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSStorage** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);
  // As CreateInstance, and writes the effectivity types of a new storage.
  static HRESULT CreateWithEffectivityTypes(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                            IUnknown* object, LONG effectivityTypes, IKSStorage** out);

  // IKSStorage.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Flags(LONG* flags) override;
  HRESULT put_Flags(LONG flags) override;
  HRESULT get_EffectivityTypes(LONG* types) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_InheritanceStyle(LONG* style) override;
  HRESULT put_InheritanceStyle(LONG style) override;
  // IKSRoleBasedSecuredStorage, IKSExtendedRoleBasedSecuredStorage.
  HRESULT putref_ViewPrivilege(IDispatch* privilege) override;
  HRESULT get_ViewPrivilege(IDispatch** privilege) override;
  HRESULT putref_EditPrivilege(IDispatch* privilege) override;
  HRESULT get_EditPrivilege(IDispatch** privilege) override;
  HRESULT get_ViewPrivilegeName(BSTR* name) override;
  HRESULT get_EditPrivilegeName(BSTR* name) override;

 protected:
  ~CKSStorage() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  // A 32-bit property: VT_I4 as it is, VT_NULL / VT_EMPTY as 0, anything else E_UNEXPECTED.
  HRESULT ReadNumber(UINT nameId, LONG* value);
  HRESULT WriteNumber(UINT nameId, LONG value);
  HRESULT PutRight(const OLECHAR* right, IDispatch* privilege);
  HRESULT GetRight(const OLECHAR* right, IDispatch** privilege);
  HRESULT GetRightName(const OLECHAR* right, BSTR* name);
};
