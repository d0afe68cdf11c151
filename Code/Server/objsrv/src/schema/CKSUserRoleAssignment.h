// CKSUserRoleAssignment: the typed wrapper of a role assignment, the link object of one enclosure-assignment
// link: the link's parent end is the enclosure, its child end exactly one user role. The wrapper keeps nothing
// of its own. An unbound wrapper answers E_UNEXPECTED. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomRoleSecurity.h>

class CLibrary;
class CKSError;
struct IKSObject;

extern const GUID KsUserRoleAssignmentMetaClassId;  // {67CB6C32-B4AD-11D0-A75C-002018345407}

class CKSUserRoleAssignment final : public CKSMetaObject, public IKSUserRoleAssignment {
 public:
  explicit CKSUserRoleAssignment(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent assignment object), as IKSUserRoleAssignment or
  // IDispatch in *out (counted for the caller; null on failure). Failures are copied into errorOwner.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSUserRoleAssignment** out);
  // The form the section-side callers use (persistent object first): failures stay on the thread as the new
  // wrapper raised them.
  static HRESULT CreateInstance(IUnknown* object, IUnknown* section, IKSUserRoleAssignment** out,
                                CLibrary* library = nullptr);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // IKSUserRoleAssignment.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_UserRole(IDispatch** role) override;
  HRESULT get_Enclosure(IDispatch** enclosure) override;

 protected:
  ~CKSUserRoleAssignment() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  // The one role object linked to the assignment; E_UNEXPECTED for none or several.
  HRESULT OpenAssignedRole(IKSObject** role);
};
