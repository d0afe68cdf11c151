#include "worktemplate/KsWorkTemplatePrivileges.h"

#include "CKSWorkPackageTemplate.h"

#include <iterator>

namespace edm {

namespace {

constexpr char16_t kCategory[] = u"Work Area";
constexpr LONG kGroup = 0x07000000;

}  // namespace

const KsPrivilegeDescriptor kKsWorkAreaTemplatePrivileges[] = {
    {kCategory, u"Discard Document and Do Not Reassign", u"PRIVILEGE_WF_REVOKEWORKFLOW", 0, kGroup, 0x10, 1},
    {kCategory, u"Release Document and Do Not Reassign", u"PRIVILEGE_WF_RELEASEWORKFLOW", 0, kGroup, 0x20, 1},
    {kCategory, u"Discard Document and Reassign", u"PRIVILEGE_WF_REVOKEREASSIGNWORKFLOW", 0, kGroup, 0x40, 1},
    {kCategory, u"Release Document and Reassign", u"PRIVILEGE_WF_RELEASEREASSIGNWORKFLOW", 0, kGroup, 0x80, 1},
    {kCategory, u"Assign to Work Area", u"PRIVILEGE_DOCUMENT_ASSIGNWA", 0, kGroup, 0x100, 1},
    {kCategory, u"Edit", u"_WORKAREA_EDIT", 0, kGroup, 0x200, 1},
};
const size_t kKsWorkAreaTemplatePrivilegeCount = std::size(kKsWorkAreaTemplatePrivileges);
const KsPrivilegeDescriptor& kKsWorkAreaEditPrivilege = kKsWorkAreaTemplatePrivileges[5];
const KsPrivilegeList kKsWorkPackageTemplatePrivilegeList = {kKsWorkAreaTemplatePrivileges,
                                                             std::size(kKsWorkAreaTemplatePrivileges), kCategory};

HRESULT KsCreateWorkAreaEditPrivilege(CKSEDMBase& wrapper, IUnknown* section, IUnknown* templateObject) {
  return CKSWorkPackageTemplate::CreateEditPrivilege(wrapper, section, templateObject);
}

}  // namespace edm
