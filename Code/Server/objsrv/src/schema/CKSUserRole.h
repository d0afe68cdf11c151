// CKSUserRole: the typed wrapper of a user role, a named set of privileges of role-based security. The
// privileges the role grants are the objects it links to over the grant link; its assignments are the
// enclosure-assignment links whose child end is the role. Granting and revoking go through the role's privilege
// view, whose before-add and before-remove events come back to this wrapper and need the caller's
// "_CONFIGURATION_CHANGE" privilege.
//
// IKSUserRole and IKSUserRole2 are one part. An unbound wrapper answers E_UNEXPECTED; failures of the section,
// the persistent object and the engine are taken over with their descriptions. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"
#include "KsModelIds.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomRoleSecurity.h>

class CLibrary;
class CKSError;

extern const GUID KsUserRoleMetaClassId;   // {67CB6C30-B4AD-11D0-A75C-002018345407}
// The link from a role to each privilege it grants.
// The link from an enclosure to a role; its link object is the assignment.

class CKSUserRole final : public CKSMetaObject, public IKSUserRole2, public IKSEventSinkHost {
 public:
  explicit CKSUserRole(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent role object), as IKSUserRole or IDispatch in *out
  // (counted for the caller; null on failure). Failures are copied into errorOwner.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSUserRole** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // IPersistKSObject: E_UNEXPECTED without a persistent object; installs the one-entry view table (the granted
  // privileges) and binds.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSUserRole.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Privileges(IDispatch** view) override;
  // IKSUserRole2.
  HRESULT get_Assignments(IDispatch** view) override;
  HRESULT get_AssignmentQuery(IUnknown** query) override;
  HRESULT RemoveAssignments() override;

  // IKSEventSinkHost: the privilege view (index 0) lets an add or a removal through only for a caller who may
  // change the configuration; any other index is E_UNEXPECTED. The other notifications answer S_OK.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSUserRole() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  HRESULT CheckPrivilegeViewChange(LONG tag, VARIANT_BOOL* allowed);
  HRESULT DeleteAssignmentLinks();
};
