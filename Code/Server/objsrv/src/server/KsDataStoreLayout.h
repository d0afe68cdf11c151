// The layout of a data store's root item and the engine hints every data store carries.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Engine/EngineLinks.h>
#include "KsModelIds.h"

inline constexpr LONG kLayerDataVersion = 39;
inline constexpr OLECHAR kCreationDate[] = u"_CREATIONDATE";
// Link kinds the engine keeps history versions for, and the link roles it indexes.
inline constexpr GUID kVersionLinks[] = {
    kKsVersionLink,
    kKsStreamItemLink,
};
inline constexpr LONG kVersionLinkOption = 14;
inline constexpr GUID kLinkRoles[] = {
    kKsUserRolesLink,
    kKsPrivilegesLink,
    kKsRoleGrantLink,
    kKsEnclosureAssignmentLink,
};
inline constexpr LONG kLinkRoleOption = 22;
// The display name is declared to the engine as an indexed property with these two hints.
inline constexpr LONG kDisplayNameHintA = 8;
inline constexpr LONG kDisplayNameHintB = 12;
