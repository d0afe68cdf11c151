// CKSRBSDefinition: the role-based security definition, the schema object that owns the privileges and user
// roles of a vault (the vault's meta store derives from it) or of a configuration of the vault server. It
// creates them with unique names, finds them by name, lists them, guards their removal from its views, and
// names the privilege a user needs to change security assignments (its "_CAN_CHANGE" right).
//
// Child views: the derived class may put views of its own in front (own-view count); the definition's two views
// follow at ownViewCount (user roles) and ownViewCount + 1 (privileges), both advising this wrapper's
// IKSEventSinkHost, whose BeforeRemove guards removals: a role still assigned in an enclosure is kept, a
// protected privilege is kept unless internal flag 1 is set and the caller may change the configuration, and any
// other privilege is first taken away from every role that grants it. A derived class that handles the events
// itself calls CKSRBSDefinition::BeforeRemove after its own checks.
//
// Creation is all or nothing: a taken name is refused before anything is made, and a failure after the store
// was changed aborts the section's transaction, so no unlinked privilege or role can be committed.
//
// IKSRoleBasedSecurityDefinition and IKSExtendedRoleBasedSecurityDefinition are one part. An unbound wrapper
// answers E_UNEXPECTED. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"
#include "KsModelIds.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomRoleSecurity.h>

class CLibrary;
class CKSError;
struct IKSObject;

// Link classes from a definition to its user roles and to its privileges.

class CKSRBSDefinition : public CKSMetaObject,
                         public IKSExtendedRoleBasedSecurityDefinition,
                         public IKSEventSinkHost {
 public:
  // Internal flags read by the definition (IKSInternalInfo).
  static constexpr LONG kAllowProtectedRemoval = 1;  // with the configuration privilege: protected ones too
  static constexpr LONG kPlainPrivilegeView = 2;     // get_Privileges lists every privilege, unfiltered
  // Bootstrap kinds of privileges and user roles.
  static constexpr LONG kPrivilegeKind = 8;
  static constexpr LONG kUserRoleKind = 9;
  // The definition's two view entries (user roles, privileges), for a derived class's combined table.
  static const KsChildViewEntry kViews[2];

  // A plain definition: no views of its own, property set none.
  CKSRBSDefinition(CLibrary* library, REFGUID metaClassId);

  KS_FORWARD_TO_CKSBASE

  // Installs the two views as the whole table when the own-view count is 0 (a derived class with views of its
  // own installs its combined table first), then binds.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  LONG OwnViewCount() const { return ownViewCount_; }

  // A new privilege (user role) named name below the definition, its wrapper in *out (counted). Refused with
  // KSOM_E_PRIVILEGEALREADYEXISTS (KSOM_E_USERROLEALREADYEXISTS) when the name is taken; a lookup that fails
  // for another reason is returned as it is and nothing is created.
  HRESULT CreatePrivilegeObject(const OLECHAR* name, const OLECHAR* displayName, IKSPrivilege** out);
  HRESULT CreateUserRoleObject(const OLECHAR* name, const OLECHAR* displayName, IKSUserRole** out);

  // The privileges linked from definitionObject over linkClass that apply to the vault's document-type security
  // setting (with it on, also those of the hybrid-part and emergency document classes), as a table view of
  // IKSPrivilege2 with the columns of "PrivilegePropertySet" (*view counted), through caller's section; failures
  // are raised on caller's error object. With host, the view's collection events go to host with index.
  // E_POINTER for a null out pointer.
  static HRESULT OpenFilteredPrivilegeView(CKSEDMBase& caller, IUnknown* definitionObject,
                                           REFGUID linkClass, IKSEventSinkHost* host, LONG index,
                                           IUnknown** view);

  // IKSRoleBasedSecurityDefinition.
  HRESULT CreatePrivilege(BSTR name, BSTR displayName, IKSPrivilege** privilege) override;
  HRESULT get_Privileges(IDispatch** view) override;
  HRESULT GetPrivilege(BSTR name, IKSPrivilege** privilege) override;
  HRESULT CreateUserRole(BSTR name, BSTR displayName, IKSUserRole** role) override;
  HRESULT get_UserRoles(IDispatch** view) override;
  HRESULT GetUserRole(BSTR name, IKSUserRole** role) override;
  // Needs the right to change the configuration (E_ACCESSDENIED) and the current change privilege when one is
  // assigned (E_ACCESSDENIED naming it).
  HRESULT putref_ChangePrivilege(IKSPrivilege* privilege) override;
  HRESULT get_ChangePrivilege(IKSPrivilege** privilege) override;
  // IKSExtendedRoleBasedSecurityDefinition.
  HRESULT ReservedOperation(IUnknown* argument) override;
  HRESULT get_ChangePrivilegeName(BSTR* name) override;

  // IKSEventSinkHost. BeforeRemove guards the two views (see above): allowed becomes VARIANT_TRUE on success,
  // VARIANT_FALSE with the failure returned. Other notifications answer S_OK; BeforeAdd allows.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  // For a derived class with ownViewCount views of its own in front of the definition's two.
  CKSRBSDefinition(UINT propertySetId, CLibrary* library, REFGUID metaClassId, LONG ownViewCount);
  ~CKSRBSDefinition() override;
  void* GetInterface(REFIID iid) override;

 private:
  struct Kind {
    LONG bootstrapKind;
    const GUID* link;
    HRESULT exists;  // the code of a taken name
  };
  HRESULT CheckBoundObject();
  HRESULT CreateChild(const Kind& kind, const OLECHAR* name, const OLECHAR* displayName, REFIID iid, void** out);
  HRESULT RefuseTakenName(const Kind& kind, const OLECHAR* name);
  HRESULT MakeLinkedChild(const Kind& kind, const OLECHAR* name, const OLECHAR* displayName, IKSObject** child);
  HRESULT AbortAfter(HRESULT hr);
  HRESULT GuardRoleRemoval(VARIANT* item);
  HRESULT GuardPrivilegeRemoval(VARIANT* item);
  HRESULT RevokeFromAllRoles(IInternalKSObject2* privilege);

  LONG ownViewCount_ = 0;
};
