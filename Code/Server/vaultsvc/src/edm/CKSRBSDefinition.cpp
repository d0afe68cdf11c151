#include "edm/CKSRBSDefinition.h"
#include "KsModelIds.h"

#include <objsrv/KsomRoleSecurity.h>

#include <iterator>

namespace edm {

const IID kRbsPrivilegeIid = {0xC47DC6D6, 0xC445, 0x4555, {0xA1, 0x7E, 0xEB, 0x90, 0xDC, 0x62, 0xC3, 0x5B}};

namespace {

const GUID kNoSecondId{};

const KsLinkEntry kRbsLinkTable[] = {
    {1, &kKsUserRolesLink, &kNoSecondId, &IID_IKSUserRole, 0},
    {1, &kKsPrivilegesLink, &kNoSecondId, &kRbsPrivilegeIid, kIdsPrivilegePropertySet},
};

}  // namespace

CKSRBSDefinition::CKSRBSDefinition(LONG propertySetId, IUnknown* module, REFGUID metaClassId)
    : CKSMetaObject(propertySetId, module, metaClassId) {}

HRESULT CKSRBSDefinition::InitPersist(IUnknown* section, IUnknown* object) {
  if (!HasExtensionTable()) {
    HRESULT hr = SetExtensionTable(static_cast<LONG>(std::size(kRbsLinkTable)), kRbsLinkTable);
    if (FAILED(hr)) return hr;
  }
  return CKSMetaObject::InitPersist(section, object);
}

void* CKSRBSDefinition::GetInterface(REFIID iid) {
  // One part answers both, so a client comparing the two pointers sees one object.
  if (iid == IID_IUnknown || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
  return CKSMetaObject::GetInterface(iid);
}

}  // namespace edm
