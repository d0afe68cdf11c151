// CKSPrivilege: the typed wrapper of a privilege, a named right of role-based security. The privilege's key is
// its internal name; its category, group, number, document-type relation and protection mode are properties of
// "PrivilegePropertySet", and its associated object (the schema object the privilege belongs to, such as a
// lookup list) is the unique child over the associated-object link. The wrapper keeps nothing of its own: every
// value is read from and written to the persistent object on each call.
//
// IKSPrivilege and IKSPrivilege2 are one part. An unbound wrapper answers E_UNEXPECTED; failures of the
// persistent object are taken over with their descriptions. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"
#include "KsModelIds.h"

#include <objsrv/KsomRoleSecurity.h>

class CLibrary;
class CKSError;
struct IKSObject;

// The schema class of privilege wrappers and the link from a privilege to its associated object.
extern const GUID KsPrivilegeMetaClassId;      // {67CB6C31-B4AD-11D0-A75C-002018345407}

class CKSPrivilege final : public CKSMetaObject, public IKSPrivilege2 {
 public:
  explicit CKSPrivilege(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent privilege object), as IKSPrivilege or IDispatch in
  // *out (counted for the caller; null on failure). Failures are copied into errorOwner; E_OUTOFMEMORY.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSPrivilege** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // IKSPrivilege.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Category(BSTR* category) override;
  HRESULT put_Category(BSTR category) override;
  HRESULT get_SubCategory(BSTR* subCategory) override;
  HRESULT get_AssociatedObject(IDispatch** object) override;
  HRESULT putref_AssociatedObject(IDispatch* object) override;
  HRESULT get_Group(LONG* group) override;
  HRESULT put_Group(LONG group) override;
  HRESULT get_Number(LONG* number) override;
  HRESULT put_Number(LONG number) override;
  // IKSPrivilege2.
  HRESULT get_DocumentTypeAware(LONG* aware) override;
  HRESULT put_DocumentTypeAware(LONG aware) override;
  HRESULT get_ProtectionMode(LONG* mode) override;
  HRESULT put_ProtectionMode(LONG mode) override;

 protected:
  ~CKSPrivilege() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  // A 32-bit property: VT_I4 as it is, VT_NULL / VT_EMPTY as 0, anything else E_UNEXPECTED (not returned).
  HRESULT ReadNumber(UINT nameId, LONG* value);
  HRESULT WriteNumber(UINT nameId, LONG value);
  // The associated object, or null with S_OK when there is none.
  HRESULT FindAssociatedObject(IKSObject** object);
};
