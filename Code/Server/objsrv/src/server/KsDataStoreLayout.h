// The layout of a data store's root item and the engine hints every data store carries.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

inline constexpr LONG kLayerDataVersion = 39;
inline constexpr GUID kRootClassId = {0xE83C1E20, 0x5B73, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kLayerComponentId = {0xD83C1E20, 0x5B73, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
// The document model's component (its data version is written by the vault server).
inline constexpr GUID kModelComponentId = {0xC4800780, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr OLECHAR kCreationDate[] = u"_CREATIONDATE";
// Link kinds the engine keeps history versions for, and the link roles it indexes.
inline constexpr GUID kVersionLinks[] = {
    {0x14DD99E1, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x14DD99E2, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}},
};
inline constexpr LONG kVersionLinkOption = 14;
inline constexpr GUID kLinkRoles[] = {
    {0x04750730, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}},
    {0x04750731, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}},
    {0x04750732, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}},
    {0x04750734, 0xED4F, 0x21D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}},
};
inline constexpr LONG kLinkRoleOption = 22;
// The display name is declared to the engine as an indexed property with these two hints.
inline constexpr LONG kDisplayNameHintA = 8;
inline constexpr LONG kDisplayNameHintB = 12;
