// The well-known IDs of the vault's model (link classes, security keys, component keys) and the rights words of
// an object's access mask, shared by the object layer and the vault server. Each is named here once, and every
// module uses these names; the engine's own system links and root class are in <Engine/EngineLinks.h>. A test
// scans the source tree so that none of these IDs is spelled out anywhere else.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

// Hidden, as every GUID constant defined in a header: an exported inline variable is a GNU-unique symbol (see
// GUID_NULL in <Base/Guid.h>).
#pragma GCC visibility push(hidden)

// {04750712-ED4F-11D0-B37E-000000000000}: class to the property sets it holds.
inline constexpr GUID kKsClassPropertySetLink = {0x04750712, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750710-ED4F-11D0-B37E-000000000000}: class to the logic extensions it uses.
inline constexpr GUID kKsClassLogicExtensionLink = {0x04750710, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750711-ED4F-11D0-B37E-000000000000}: class to the user-interface extensions it uses.
inline constexpr GUID kKsClassUIExtensionLink = {0x04750711, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750714-ED4F-11D0-B37E-000000000000}: meta store to its classes; a class holds its storages over it too.
inline constexpr GUID kKsClassesLink = {0x04750714, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950700-ED4F-11D0-B37E-000000000000}: property set to its property definitions.
inline constexpr GUID kKsPropertySetDefinitionLink = {0x04950700, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950701-ED4F-11D0-B37E-000000000000}: the chain that orders a set's definitions, from the set.
inline constexpr GUID kKsDefinitionOrderLink = {0x04950701, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750720-ED4F-11D0-B37E-000000000000}: data store root item to the root of each section.
inline constexpr GUID kKsSectionLink = {0x04750720, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750721-ED4F-11D0-B37E-000000000000}: context to its sub-contexts; the root's built-in context hangs below it over
// this.
inline constexpr GUID kKsSubContextLink = {0x04750721, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750722-ED4F-11D0-B37E-000000000000}: context to its user contexts.
inline constexpr GUID kKsUserContextLink = {0x04750722, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750730-ED4F-11D0-B37E-000000000000}: role-based security definition to its user roles.
inline constexpr GUID kKsUserRolesLink = {0x04750730, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750731-ED4F-11D0-B37E-000000000000}: role-based security definition to its privileges.
inline constexpr GUID kKsPrivilegesLink = {0x04750731, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750732-ED4F-11D0-B37E-000000000000}: user role (or list) to the privileges it grants.
inline constexpr GUID kKsRoleGrantLink = {0x04750732, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750734-ED4F-21D0-B37E-000000000000}: enclosure to the role assignments (entries) it holds.
inline constexpr GUID kKsEnclosureAssignmentLink = {0x04750734, 0xED4F, 0x21D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {0475073F-ED4F-11D1-B37E-000000000000}: field-path definition to its root folder, as the folder rules see it.
inline constexpr GUID kKsRootFolderDefinitionLink = {0x0475073F, 0xED4F, 0x11D1, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750741-ED4F-11D0-B37E-000000000000}: field-path definition to the levels it defines.
inline constexpr GUID kKsFieldPathDefinitionLink = {0x04750741, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750742-ED4F-11D0-B37E-000000000000}: field-path level to its folder branch.
inline constexpr GUID kKsFieldPathBranchLink = {0x04750742, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750743-ED4F-11D0-B37E-000000000000}: field-path level (or property owner) to what it belongs to.
inline constexpr GUID kKsFieldPathParentLink = {0x04750743, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750750-ED4F-11D0-B37E-000000000000}: from an item to a context it has versions in.
inline constexpr GUID kKsContextLevelLink = {0x04750750, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04750751-ED4F-11D0-B37E-000000000000}: privilege to the object it is associated with.
inline constexpr GUID kKsPrivilegeAssociationLink = {0x04750751, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950801-ED4F-11D0-B37E-000000000000}: key of an object's own security descriptor.
inline constexpr GUID kKsOwnDescriptorKey = {0x04950801, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950802-ED4F-11D0-B37E-000000000000}: container to a shared security descriptor.
inline constexpr GUID kKsSharedDescriptorLink = {0x04950802, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950803-ED4F-11D2-B37E-000000000000}: shared descriptor to the list of its users.
inline constexpr GUID kKsDescriptorListLink = {0x04950803, 0xED4F, 0x11D2, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950804-ED4F-11D1-B37E-000000000000}: key of a class's security descriptor.
inline constexpr GUID kKsClassSecurityKey = {0x04950804, 0xED4F, 0x11D1, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {04950805-ED4F-11D1-B37E-000000000000}: key of the descriptor a caller object (a context) keeps for the objects
// reached through it.
inline constexpr GUID kKsSecondaryDescriptorKey = {0x04950805, 0xED4F, 0x11D1, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
// {C4800780-716F-11D1-B47B-000000000000}: the document model's component (its data version key).
inline constexpr GUID kKsDocumentModelComponent = {0xC4800780, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {D83C1E20-5B73-11D1-0000-000000000000}: the object layer's component (its data version key).
inline constexpr GUID kKsObjectLayerComponent = {0xD83C1E20, 0x5B73, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
// {C4800880-716F-11D1-B47B-000000000000}: folder to sub-folder.
inline constexpr GUID kKsFolderContainmentLink = {0xC4800880, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800881-716F-11D1-B47B-000000000000}: folder to document.
inline constexpr GUID kKsDocumentContainmentLink = {0xC4800881, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800884-716F-11D1-B47B-000000000000}: the vault's root object to its root folder.
inline constexpr GUID kKsRootFolderLink = {0xC4800884, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800980-716F-11D1-B47B-000000000000}: meta store object to the document types.
inline constexpr GUID kKsDocumentTypesLink = {0xC4800980, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800981-716F-11D1-B47B-000000000000}: document type to its class.
inline constexpr GUID kKsDocumentClassLink = {0xC4800981, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800999-716F-11D1-B47B-000000000000}: records of the chains (link roles) a definition is in: role object to
// definition.
inline constexpr GUID kKsChainRecordLink = {0xC4800999, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099C-716F-11D1-B47B-000000000000}: selection holder.
inline constexpr GUID kKsSelectionHolderLink = {0xC480099C, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099F-716F-11D1-B47B-000000000000}: selection member.
inline constexpr GUID kKsSelectionMemberLink = {0xC480099F, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900001-716F-11D1-B47B-000000000000}: item to its workflow state.
inline constexpr GUID kKsWorkflowStateLink = {0xC4900001, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};

// {C4800882-716F-11D1-B47B-000000000000}: the object that secures a baseline, to the baseline.
inline constexpr GUID kKsBaselineEnclosureLink = {0xC4800882, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {72C74DC0-5A8A-4DBA-AC04-D01742B477C1}: the object that secures a shared dynamic collection, to the collection.
inline constexpr GUID kKsGlobalSearchQueryEnclosureLink = {0x72C74DC0, 0x5A8A, 0x4DBA,
                                                           {0xAC, 0x04, 0xD0, 0x17, 0x42, 0xB4, 0x77, 0xC1}};
// {72C74DC0-5A8A-4DBA-AC04-D01742B477C2}: the object that secures a report, to the report.
inline constexpr GUID kKsReportEnclosureLink = {0x72C74DC0, 0x5A8A, 0x4DBA,
                                                {0xAC, 0x04, 0xD0, 0x17, 0x42, 0xB4, 0x77, 0xC2}};
// {AECF62F7-EDB8-4BEF-840F-EB59777ADF84}: context object to the navigation views it secures.
inline constexpr GUID kKsNavigationViewEnclosureLink = {0xAECF62F7, 0xEDB8, 0x4BEF,
                                                        {0x84, 0x0F, 0xEB, 0x59, 0x77, 0x7A, 0xDF, 0x84}};
// {077F5957-099E-49F8-B8A0-8EE8391BF108}: the object that secures a reference type, to the type.
inline constexpr GUID kKsDocRefTypeEnclosureLink = {0x077F5957, 0x099E, 0x49F8,
                                                    {0xB8, 0xA0, 0x8E, 0xE8, 0x39, 0x1B, 0xF1, 0x08}};
// {4E8E8855-2E65-4C42-9BC6-59A9B700F4CF}: meta store object to the privileges that document types can grant.
inline constexpr GUID kKsDocumentTypePrivilegesLink = {0x4E8E8855, 0x2E65, 0x4C42,
                                                       {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};

#pragma GCC visibility pop

// Rights words of an object's access mask (and of a class's rights word).
constexpr DWORD kKsRightView = 0x2000;
constexpr DWORD kKsRightEdit = 0x4000;
constexpr DWORD kKsRightCreate = 0x8000;     // on a class: may create objects of it
constexpr DWORD kKsRightRemove = 0x10000;
constexpr DWORD kKsRightWriteDac = 0x40000;  // may change security descriptors
// All rights: the starting value, the value for objects the caller creates and for unchecked access.
constexpr DWORD kKsRightsAll = 0x5E000;
