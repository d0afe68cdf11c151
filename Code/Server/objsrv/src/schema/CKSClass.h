// CKSClass: the wrapper of a class of the vault schema (document type, folder type, the meta store's built-in
// classes). Through it clients read and configure the class: names, icons and ProgID, inheritance style, the
// property sets, extensions and storages attached to it, the rights role-based security checks for its
// instances, its enclosure settings and the security descriptor kept for its instances. It holds no schema data
// of its own: every value is an attribute or a link of the class's persistent object, read on each call.
//
// Rights are not flags: each right ("_CAN_CREATE" ... "_CAN_LISTCONTENT", "_CAN_CHANGE_<set>.<property>")
// names the privilege a user must hold; an unassigned right is VT_NULL or absent and reads as a null privilege.
// Truth values ("_ISENCLOSURE", "_OBJHASADDSECURITY") are stored as VARIANT_TRUE / VARIANT_FALSE whatever
// nonzero value the caller passes, and any nonzero stored value reads as true, so every reader agrees.
//
// Failures: E_UNEXPECTED while unbound, E_INVALIDARG for a null required argument or out pointer (E_POINTER for
// get_ObjectHasAdditionalSecurity); a callee's failure is taken over. A collection of the class (its property
// sets, extensions and storages) that cannot be opened answers that collection's own error.
//
// Threads: the apartment of its section.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

class CKSError;
struct IKSObject;
struct IKSObjectSecurity;

class CKSClass final : public CKSMetaObject,
                       public IKSClass,
                       public IKSExtendedRoleBasedSecuredClass2,
                       public IKSEventSinkHost {
 public:
  explicit CKSClass(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new class wrapper bound to section and the class's persistent object; *out carries the only reference.
  // On failure the wrapper's error information is copied into error and the wrapper released.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSClass** out);
  // Opens the object by ID through the section (its failure copied from the section), then CreateInstance.
  static HRESULT CreateInstanceById(CKSError& error, CLibrary* library, IUnknown* section, REFGUID id,
                                    IKSClass** out);
  static HRESULT CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);
  // The bootstrap schema names the wrappers of its own classes while the vault is being made, before the root
  // context that the configuration right is asked of exists. cls must be a wrapper this library made.
  static HRESULT PutBootstrapProgId(IKSClass* cls, BSTR progId);

  // IPersistKSObject
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSClass
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_PropertySets(IDispatch** view) override;
  HRESULT get_UIExtensions(IDispatch** view) override;
  HRESULT get_LogicExtensions(IDispatch** view) override;
  HRESULT get_Storages(IDispatch** view) override;
  HRESULT GetPropertySet(BSTR name, IKSPropertySet** set) override;
  HRESULT GetUIExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT GetLogicExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT GetStorage(BSTR name, IDispatch** storage) override;
  HRESULT AddStorage(BSTR name, LONG effectivityTypes, IDispatch** storage) override;
  HRESULT get_InternalName(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_IconName(LONG kind, BSTR* name) override;
  HRESULT put_IconName(LONG kind, BSTR name) override;
  HRESULT put_ProgID(BSTR progId) override;
  HRESULT get_ProgID(BSTR* progId) override;
  HRESULT GetUIExtensionsOfType(BSTR typeId, IDispatch** view) override;
  HRESULT get_InheritanceStyle(LONG* style) override;
  HRESULT put_InheritanceStyle(LONG style) override;
  HRESULT put_SecurityDescriptor(VARIANT descriptor) override;
  HRESULT get_SecurityDescriptor(VARIANT* descriptor) override;
  // The caller's rights word on the class (0x8000: may create objects); 0x5E000 when nothing is checked.
  HRESULT get_AccessMask(LONG* mask) override;

  // IKSRoleBasedSecuredClass
  HRESULT put_IsEnclosure(VARIANT_BOOL enclosure) override;
  HRESULT get_IsEnclosure(VARIANT_BOOL* enclosure) override;
  HRESULT put_EnclosureLinkRole(BSTR role) override;
  HRESULT get_EnclosureLinkRole(BSTR* role) override;
  HRESULT put_CanChangeProperty(DKSPropertyDef* def, IDispatch* privilege) override;
  HRESULT get_CanChangeProperty(DKSPropertyDef* def, IDispatch** privilege) override;
  HRESULT put_CanCreate(IDispatch* privilege) override;
  HRESULT get_CanCreate(IDispatch** privilege) override;
  HRESULT put_CanDelete(IDispatch* privilege) override;
  HRESULT get_CanDelete(IDispatch** privilege) override;
  HRESULT put_CanCreateWC(IDispatch* privilege) override;
  HRESULT get_CanCreateWC(IDispatch** privilege) override;
  HRESULT put_CanSubmitWC(IDispatch* privilege) override;
  HRESULT get_CanSubmitWC(IDispatch** privilege) override;
  HRESULT put_CanRevokeWC(IDispatch* privilege) override;
  HRESULT get_CanRevokeWC(IDispatch** privilege) override;
  HRESULT put_CanAssignWA(IDispatch* privilege) override;
  HRESULT get_CanAssignWA(IDispatch** privilege) override;
  HRESULT put_CanReleaseWA(IDispatch* privilege) override;
  HRESULT get_CanReleaseWA(IDispatch** privilege) override;
  HRESULT put_CanRevokeWA(IDispatch* privilege) override;
  HRESULT get_CanRevokeWA(IDispatch** privilege) override;
  HRESULT put_CanCreateOtherWC(IDispatch* privilege) override;
  HRESULT get_CanCreateOtherWC(IDispatch** privilege) override;
  HRESULT put_CanSubmitOtherWC(IDispatch* privilege) override;
  HRESULT get_CanSubmitOtherWC(IDispatch** privilege) override;
  HRESULT put_CanRevokeOtherWC(IDispatch* privilege) override;
  HRESULT get_CanRevokeOtherWC(IDispatch** privilege) override;
  HRESULT put_CanView(IDispatch* privilege) override;
  HRESULT get_CanView(IDispatch** privilege) override;
  HRESULT put_CanEdit(IDispatch* privilege) override;
  HRESULT get_CanEdit(IDispatch** privilege) override;
  HRESULT put_CanListContent(IDispatch* privilege) override;
  HRESULT get_CanListContent(IDispatch** privilege) override;
  // IKSExtendedRoleBasedSecuredClass
  HRESULT GetCanChangePropertyPrivilegeName(BSTR name, BSTR* privilegeName) override;
  HRESULT get_CanCreatePrivilegeName(BSTR* name) override;
  HRESULT get_CanDeletePrivilegeName(BSTR* name) override;
  HRESULT get_CanCreateWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanSubmitWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanRevokeWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanAssignWAPrivilegeName(BSTR* name) override;
  HRESULT get_CanReleaseWAPrivilegeName(BSTR* name) override;
  HRESULT get_CanRevokeWAPrivilegeName(BSTR* name) override;
  HRESULT get_CanCreateOtherWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanSubmitOtherWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanRevokeOtherWCPrivilegeName(BSTR* name) override;
  HRESULT get_CanViewPrivilegeName(BSTR* name) override;
  HRESULT get_CanEditPrivilegeName(BSTR* name) override;
  HRESULT get_CanListContentPrivilegeName(BSTR* name) override;
  // IKSExtendedRoleBasedSecuredClass2
  HRESULT put_ObjectHasAdditionalSecurity(VARIANT_BOOL additional) override;
  HRESULT get_ObjectHasAdditionalSecurity(VARIANT_BOOL* additional) override;

  // IKSEventSinkHost: only the user-interface extension view (1) is checked before an add.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSClass() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckObject();
  HRESULT OpenView(HRESULT errorCode, LONG index, IDispatch** view);
  HRESULT GetExtension(HRESULT errorCode, REFGUID link, BSTR progId, IDispatch** comRef);
  HRESULT IconNameId(LONG kind, UINT* nameId);
  HRESULT CreateStorageObject(IKSObject** object);
  HRESULT AttachExtensionPropertySets(VARIANT* item);
  HRESULT ObjectSecurity(IKSObjectSecurity** security);
  // A right's privilege (null when none), its stored name, and its assignment.
  HRESULT GetRight(const OLECHAR* right, IDispatch** privilege);
  HRESULT GetRightName(const OLECHAR* right, BSTR* name);
  HRESULT PutRight(const OLECHAR* right, IDispatch* privilege);
  HRESULT PutTruth(const OLECHAR* attribute, VARIANT_BOOL value);
  HRESULT GetTruth(const OLECHAR* attribute, VARIANT_BOOL* value);

  ComPtr<CLibrary> libraryRef_;
  GUID ownId_{};  // the class object's ID: the scope of the user-interface extension view
};

extern const GUID kKsClassMetaClassId;  // {67CB6C89-B4AD-11D0-A75C-002018345407}
