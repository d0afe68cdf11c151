// CKSRBSDefinition: the base of the model classes that wrap a role-based security definition (the work-area
// template derives from it). Its link table has two entries, installed when it is first bound: the definition's
// user roles (handed out as IKSUserRole) and its privileges (property set "PrivilegePropertySet").
//
// IUnknown and IDispatch give the same part of the object. Never created on its own. Threads: the object's
// apartment only.
#pragma once

#include "CKSMetaObject.h"
#include "KsModelIds.h"

namespace edm {

// The link classes of the definition's table and the interface its privileges are handed out under.
extern const IID kRbsPrivilegeIid;         // {C47DC6D6-C445-4555-A17E-EB90DC62C35B}
// String id of "PrivilegePropertySet", the privileges' property-set name.
constexpr LONG kIdsPrivilegePropertySet = 6450;

class CKSRBSDefinition : public CKSMetaObject {
 public:
  // Installs the two-entry table unless one is installed (its failure returned), then binds as the meta object.
  HRESULT InitPersist(IUnknown* section, IUnknown* object) override;

 protected:
  CKSRBSDefinition(LONG propertySetId, IUnknown* module, REFGUID metaClassId);
  void* GetInterface(REFIID iid) override;
};

}  // namespace edm
