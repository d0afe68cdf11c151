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

// Names of the property assignment's class, its property set and its properties.
inline constexpr UINT kIdsValueProperty = 2104;               // "_PET2_LOCAL_VALUE"
inline constexpr UINT kIdsAssignmentClass = 3877;             // "ICPropertyAssignment"
inline constexpr UINT kIdsAssignmentPropertySet = 3879;       // "ICPropertyAssignmentPropertySet"
inline constexpr UINT kIdsAssignmentBaseName = 3881;          // "PropertyAssignment"
inline constexpr UINT kIdsAssignmentDisplayBaseName = 3882;   // "New Property Assignment"

}  // namespace edm
