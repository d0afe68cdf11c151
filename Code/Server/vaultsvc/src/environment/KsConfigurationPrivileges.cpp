// Group and bit are numbered as in the registration's lists (group index, bit index).
#include "KsConfigurationPrivileges.h"

#include <iterator>

namespace edm {

namespace {

constexpr const char16_t* kWorkflowDefinitions = u"Workflow Definitions";
constexpr const char16_t* kProjectWorkflowDefinitions = u"Project Workflow Definitions";

const KsPrivilegeDescriptor kWorkflowDefPrivileges[] = {
    {kWorkflowDefinitions, u"Reassign", u"_CONFIGURABLE_WORKFLOW_REASSIGN", 0, 8, 0, 0},
    {kWorkflowDefinitions, u"Reroute Within Workflow", u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN", 0, 8, 1, 0},
    {kWorkflowDefinitions, u"Reroute Within Workflow from Script",
     u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT", 0, 8, 2, 0},
};
const KsPrivilegeDescriptor kProjectDefinitionPrivileges[] = {
    {kProjectWorkflowDefinitions, u"Reroute Within Project Workflow", u"_PROJECT_WORKFLOW_REROUTE_WITHIN", 0, 10, 0,
     0},
};

}  // namespace

const KsPrivilegeList kKsWorkflowDefPrivilegeList{kWorkflowDefPrivileges, std::size(kWorkflowDefPrivileges),
                                                  kWorkflowDefinitions};
const KsPrivilegeList kKsProjectDefinitionPrivilegeList{
    kProjectDefinitionPrivileges, std::size(kProjectDefinitionPrivileges), kProjectWorkflowDefinitions};

}  // namespace edm
