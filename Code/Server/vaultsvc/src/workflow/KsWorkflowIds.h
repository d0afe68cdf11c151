// The identifiers the workflow configuration classes share: the link classes that join states, transitions and
// their parts, and the string ids of their class, property-set and property names.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// An assignment below its owner (a state or a transition).
inline constexpr GUID kAssignmentOwnerLink = {0x54CED92B, 0xD7E6, 0x40A4, {0x89, 0x38, 0x12, 0xD9, 0x0A, 0xBD, 0xA8, 0xB6}};
// The property definition an assignment sets, below the assignment.
inline constexpr GUID kAssignedPropertyDefLink = {0x53FCE713, 0xCB8D, 0x4B49, {0x82, 0xBB, 0x1D, 0x46, 0x7F, 0xEB, 0x69, 0x51}};

// A property filter below its owner (a document filter, folder search query, interlock or workflow definition).
inline constexpr GUID kPropertyFilterOwnerLink = {0xC4800991, 0x716F, 0x11D1, {0xB4, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// The property definition a filter or condition tests, below it.
inline constexpr GUID kFilterPropertyDefLink = {0xC4800997, 0x716F, 0x11D1, {0xB4, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// A workflow condition below its transition.
inline constexpr GUID kConditionOwnerLink = {0x4E8E884A, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};

// Names of the property filter's class, its property set, its properties and name bases.
inline constexpr UINT kIdsFilterPropertySet = 2100;           // "KSPropertyFilterPropertySet"
inline constexpr UINT kIdsFilterClass = 2101;                 // "KSPropertyFilter"
inline constexpr UINT kIdsOperatorProperty = 2102;            // "_PET2_LOCAL_OPERATOR"
inline constexpr UINT kIdsFilterDisplayBaseName = 2107;       // "New Property Filter"
inline constexpr UINT kIdsFilterBaseName = 2108;              // "PropertyFilter"

// Names of the workflow condition's class, its property set, its own properties and name bases.
inline constexpr UINT kIdsConditionBaseName = 3755;           // "KSWorkflowCondition"
inline constexpr UINT kIdsConditionDisplayBaseName = 3756;    // "New Workflow Condition"
inline constexpr UINT kIdsConditionClass = 3757;              // "KSWorkflowCondition"
inline constexpr UINT kIdsConditionPropertySet = 3759;        // "KSWorkflowConditionPropertySet"
inline constexpr UINT kIdsScopeProperty = 3761;               // "_PET2_LOCAL_SCOPE"
inline constexpr UINT kIdsCanBeOverriddenProperty = 3763;     // "_PET2_LOCAL_CANBEOVERRIDDEN"
inline constexpr UINT kIdsExplanationProperty = 3765;         // "_PET2_LOCAL_EXPLANATION"

// Names of the property assignment's class, its property set and its properties.
inline constexpr UINT kIdsValueProperty = 2104;               // "_PET2_LOCAL_VALUE"
inline constexpr UINT kIdsAssignmentClass = 3877;             // "ICPropertyAssignment"
inline constexpr UINT kIdsAssignmentPropertySet = 3879;       // "ICPropertyAssignmentPropertySet"
inline constexpr UINT kIdsAssignmentBaseName = 3881;          // "PropertyAssignment"
inline constexpr UINT kIdsAssignmentDisplayBaseName = 3882;   // "New Property Assignment"

}  // namespace edm
