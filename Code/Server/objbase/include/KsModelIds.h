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
// {04750713-ED4F-11D0-B37E-000000000000}: the vault's root object to its meta store.
inline constexpr GUID kKsMetaStoreLink = {0x04750713, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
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
// {0475073A-ED4F-11D0-B37E-000000000000}: environment object to the root item (mirror) of the current and of the
// temporary field-path definition.
inline constexpr GUID kKsFieldPathRootItemLink = {0x0475073A, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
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
// {7F71600D-30BC-4B80-A7BE-8D57798D910E}: folder to the document type its new documents take (its automatic type).
inline constexpr GUID kKsAutoDocumentTypeLink = {0x7F71600D, 0x30BC, 0x4B80,
                                                 {0xA7, 0xBE, 0x8D, 0x57, 0x79, 0x8D, 0x91, 0x0E}};
// {C4800999-716F-11D1-B47B-000000000000}: records of the chains (link roles) a definition is in: role object to
// definition.
inline constexpr GUID kKsChainRecordLink = {0xC4800999, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099C-716F-11D1-B47B-000000000000}: selection holder.
inline constexpr GUID kKsSelectionHolderLink = {0xC480099C, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099F-716F-11D1-B47B-000000000000}: selection member.
inline constexpr GUID kKsSelectionMemberLink = {0xC480099F, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {69B378A3-92E4-4DC7-AC75-75D7062E309C}: a large selection's former holder to the selection, marked before the
// holding link goes (its members are cleaned up later).
inline constexpr GUID kKsDeletedSelectionLink = {0x69B378A3, 0x92E4, 0x4DC7,
                                                 {0xAC, 0x75, 0x75, 0xD7, 0x06, 0x2E, 0x30, 0x9C}};
// {C4900001-716F-11D1-B47B-000000000000}: item to its workflow state.
inline constexpr GUID kKsWorkflowStateLink = {0xC4900001, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900006-716F-11D1-B47B-000000000000}: the vault root's security entry that governs other users' work lists.
inline constexpr GUID kKsOtherWorkListsSecurity = {0xC4900006, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};

// Field-path definitions, their levels, branches and name parts, and their mirrors in the object layer.
// {C490010A-716F-11D1-B47B-000000000000}: environment object to the vault's field-path definition.
inline constexpr GUID kKsFieldPathVaultDefinitionLink = {0xC490010A, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C490010B-716F-11D1-B47B-000000000000}: field-path definition or branch to its levels.
inline constexpr GUID kKsFieldPathLevelsLink = {0xC490010B, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C490010C-716F-11D1-B47B-000000000000}: branch-point level to its branches.
inline constexpr GUID kKsFieldPathBranchesLink = {0xC490010C, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C490010D-716F-11D1-B47B-000000000000}: field-path definition to its name parts.
inline constexpr GUID kKsFieldPathNamePartsLink = {0xC490010D, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C490010E-716F-11D1-B47B-000000000000}: environment object to the temporary field-path definition.
inline constexpr GUID kKsFieldPathTemporaryDefinitionLink = {0xC490010E, 0x716F, 0x11D1,
                                                             {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C490010F-716F-11D1-B47B-000000000000}: field-path definition to its mirror (complex lookup list).
inline constexpr GUID kKsFieldPathListMirrorLink = {0xC490010F, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900110-716F-11D1-B47B-000000000000}: field-path level to its mirror (complex lookup level).
inline constexpr GUID kKsFieldPathLevelMirrorLink = {0xC4900110, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900111-716F-11D1-B47B-000000000000}: field-path branch to its mirror (complex lookup branch).
inline constexpr GUID kKsFieldPathBranchMirrorLink = {0xC4900111, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900112-716F-11D1-B47B-000000000000}: the chain of a container's levels, from one level to the next.
inline constexpr GUID kKsFieldPathLevelOrderLink = {0xC4900112, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900113-716F-11D1-B47B-000000000000}: the chain of a level's branches.
inline constexpr GUID kKsFieldPathBranchOrderLink = {0xC4900113, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900114-716F-11D1-B47B-000000000000}: the chain of a definition's name parts.
inline constexpr GUID kKsFieldPathNamePartOrderLink = {0xC4900114, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900115-716F-11D1-B47B-000000000000}: field-path branch to the document types it admits.
inline constexpr GUID kKsFieldPathBranchDocumentTypeLink = {0xC4900115, 0x716F, 0x11D1,
                                                            {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900116-716F-11D1-B47B-000000000000}: name part to the property definition whose value it shows.
inline constexpr GUID kKsFieldPathNamePartPropertyLink = {0xC4900116, 0x716F, 0x11D1,
                                                          {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {634469D7-688C-4F38-B832-009C70867E26}: field-path definition, level or branch to the folder types available in
// its folders.
inline constexpr GUID kKsFieldPathFolderTypeLink = {0x634469D7, 0x688C, 0x4F38,
                                                    {0xB8, 0x32, 0x00, 0x9C, 0x70, 0x86, 0x7E, 0x26}};

// {54CED92B-D7E6-40A4-8938-12D90ABDA8B6}: workflow state or transition to the property assignments it makes.
inline constexpr GUID kKsAssignmentOwnerLink = {0x54CED92B, 0xD7E6, 0x40A4,
                                                {0x89, 0x38, 0x12, 0xD9, 0x0A, 0xBD, 0xA8, 0xB6}};
// {53FCE713-CB8D-4B49-82BB-1D467FEB6951}: property assignment to the property definition it sets.
inline constexpr GUID kKsAssignedPropertyDefLink = {0x53FCE713, 0xCB8D, 0x4B49,
                                                    {0x82, 0xBB, 0x1D, 0x46, 0x7F, 0xEB, 0x69, 0x51}};
// {C4800991-716F-11D1-B47B-000000000000}: document filter, folder search query, interlock or workflow definition to
// its property filters.
inline constexpr GUID kKsPropertyFilterOwnerLink = {0xC4800991, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800992-716F-11D1-B47B-000000000000}: document filter (search query, navigation view) to the document types it
// selects.
inline constexpr GUID kKsFilterDocumentTypeLink = {0xC4800992, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800997-716F-11D1-B47B-000000000000}: property filter or workflow condition to the property definition it tests.
inline constexpr GUID kKsFilterPropertyDefLink = {0xC4800997, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {4E8E884A-2E65-4C42-9BC6-59A9B700F4CF}: workflow transition to its conditions.
inline constexpr GUID kKsConditionOwnerLink = {0x4E8E884A, 0x2E65, 0x4C42,
                                               {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0, 0xF4, 0xCF}};
// {79C39D75-864B-4F0D-9C8C-548FA2087CFE}: project definition to its workflow interlocks.
inline constexpr GUID kKsInterlockOwnerLink = {0x79C39D75, 0x864B, 0x4F0D,
                                               {0x9C, 0x8C, 0x54, 0x8F, 0xA2, 0x08, 0x7C, 0xFE}};
// {C4CD6AE1-5DA3-4525-B486-51F0AA8F8754}: project workflow interlock to the folder types it searches.
inline constexpr GUID kKsInterlockFolderTypeLink = {0xC4CD6AE1, 0x5DA3, 0x4525,
                                                    {0xB4, 0x86, 0x51, 0xF0, 0xAA, 0x8F, 0x87, 0x54}};
// {26FCB356-2E38-49CC-88BC-F4D9A402A946}: workflow transition to its interlock conditions.
inline constexpr GUID kKsInterlockConditionOwnerLink = {0x26FCB356, 0x2E38, 0x49CC,
                                                        {0x88, 0xBC, 0xF4, 0xD9, 0xA4, 0x02, 0xA9, 0x46}};
// {26FCB356-3E38-49CC-88BC-F4D9A402A946}: the chain that orders a transition's interlock conditions, from the
// transition.
inline constexpr GUID kKsInterlockConditionOrderLink = {0x26FCB356, 0x3E38, 0x49CC,
                                                        {0x88, 0xBC, 0xF4, 0xD9, 0xA4, 0x02, 0xA9, 0x46}};
// {4E8E884B-2E65-4C42-9BC6-59A9B700F4CF}: workflow definition to its transitions.
inline constexpr GUID kKsTransitionDefinitionLink = {0x4E8E884B, 0x2E65, 0x4C42,
                                                     {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0, 0xF4, 0xCF}};
// {C4800A06-716F-11D1-B47B-000000000000}: workflow state to the transitions that leave it.
inline constexpr GUID kKsTransitionSourceLink = {0xC4800A06, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A05-716F-11D1-B47B-000000000000}: workflow transition to its target state.
inline constexpr GUID kKsTransitionTargetLink = {0xC4800A05, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {4E8E884C-2E65-4C42-9BC6-59A9B700F4CF}: workflow definition to its states.
inline constexpr GUID kKsStateDefinitionLink = {0x4E8E884C, 0x2E65, 0x4C42,
                                                {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0, 0xF4, 0xCF}};
// {4E8E8853-2E65-4C42-9BC6-59A9B700F4CF}: workflow state to its consensus transition.
inline constexpr GUID kKsConsensusTransitionLink = {0x4E8E8853, 0x2E65, 0x4C42,
                                                    {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0, 0xF4, 0xCF}};
// {4E8E884D-2E65-4C42-9BC6-59A9B700F4CF}: workflow environment to its definitions.
inline constexpr GUID kKsDefinitionEnvironmentLink = {0x4E8E884D, 0x2E65, 0x4C42,
                                                      {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0, 0xF4, 0xCF}};
// {CA4F94A8-38AE-4E44-AF74-8C44539D9554}: project workflow definition to its states.
inline constexpr GUID kKsProjectStateDefinitionLink = {0xCA4F94A8, 0x38AE, 0x4E44,
                                                       {0xAF, 0x74, 0x8C, 0x44, 0x53, 0x9D, 0x95, 0x54}};
// {A5B8E545-D695-435E-AF55-58B32F84B644}: project workflow definition to its transitions.
inline constexpr GUID kKsProjectTransitionDefinitionLink = {0xA5B8E545, 0xD695, 0x435E,
                                                            {0xAF, 0x55, 0x58, 0xB3, 0x2F, 0x84, 0xB6, 0x44}};
// {AF185AB6-9B27-4A1C-ACD9-9B832909196E}: project workflow state to the transitions that leave it.
inline constexpr GUID kKsProjectTransitionSourceLink = {0xAF185AB6, 0x9B27, 0x4A1C,
                                                        {0xAC, 0xD9, 0x9B, 0x83, 0x29, 0x09, 0x19, 0x6E}};
// {D3B505E5-3F14-4CE3-A609-2C0BB9B41815}: project workflow transition to its target state.
inline constexpr GUID kKsProjectTransitionTargetLink = {0xD3B505E5, 0x3F14, 0x4CE3,
                                                        {0xA6, 0x09, 0x2C, 0x0B, 0xB9, 0xB4, 0x18, 0x15}};
// {151E2AF3-72E2-4D15-B0E9-2C4D392293DF}: project definition to its project workflow definition.
inline constexpr GUID kKsProjectWorkflowDefLink = {0x151E2AF3, 0x72E2, 0x4D15,
                                                   {0xB0, 0xE9, 0x2C, 0x4D, 0x39, 0x22, 0x93, 0xDF}};
// {E3396706-D588-4DC1-ABCF-BC03E534C2E2}: the environment's object (behind the meta store) to the project
// definitions.
inline constexpr GUID kKsProjectDefinitionEnvironmentLink = {0xE3396706, 0xD588, 0x4DC1,
                                                             {0xAB, 0xCF, 0xBC, 0x03, 0xE5, 0x34, 0xC2, 0xE2}};
// {751C71C1-DC7A-4954-950D-BB6BC5D4C00C}: project definition to its folder type.
inline constexpr GUID kKsProjectFolderTypeLink = {0x751C71C1, 0xDC7A, 0x4954,
                                                  {0x95, 0x0D, 0xBB, 0x6B, 0xC5, 0xD4, 0xC0, 0x0C}};
// {76540E6C-E98A-4D57-A24B-16AC1FFFFF4F}: project definition to its sub-project definitions.
inline constexpr GUID kKsSubProjectDefinitionLink = {0x76540E6C, 0xE98A, 0x4D57,
                                                     {0xA2, 0x4B, 0x16, 0xAC, 0x1F, 0xFF, 0xFF, 0x4F}};
// {20562E0C-DAB9-4929-8107-8D9437C3B617}: folder or document type to the class of its objects.
inline constexpr GUID kKsTypeClassLink = {0x20562E0C, 0xDAB9, 0x4929, {0x81, 0x07, 0x8D, 0x94, 0x37, 0xC3, 0xB6, 0x17}};
// {8F2A528B-097B-4371-8A0D-B0A116F93D16}: document type to the workflow states it refers to.
inline constexpr GUID kKsDocumentTypeStateLink = {0x8F2A528B, 0x097B, 0x4371,
                                                  {0x8A, 0x0D, 0xB0, 0xA1, 0x16, 0xF9, 0x3D, 0x16}};

// {C4800882-716F-11D1-B47B-000000000000}: the object that secures a baseline, to the baseline.
inline constexpr GUID kKsBaselineEnclosureLink = {0xC4800882, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {72C74DC0-5A8A-4DBA-AC04-D01742B477C1}: the object that secures a shared dynamic collection, to the collection.
inline constexpr GUID kKsGlobalSearchQueryEnclosureLink = {0x72C74DC0, 0x5A8A, 0x4DBA,
                                                           {0xAC, 0x04, 0xD0, 0x17, 0x42, 0xB4, 0x77, 0xC1}};
// {72C74DC0-5A8A-4DBA-AC04-D01742B477C2}: the object that secures a report, to the report.
inline constexpr GUID kKsReportEnclosureLink = {0x72C74DC0, 0x5A8A, 0x4DBA,
                                                {0xAC, 0x04, 0xD0, 0x17, 0x42, 0xB4, 0x77, 0xC2}};
// Report to its column set (a stored property-definition collection): the same link class as the one that
// secures a shared dynamic collection; the two never meet, as a column set takes no security from its owner.
inline constexpr const GUID& kKsReportColumnsLink = kKsGlobalSearchQueryEnclosureLink;
// {AECF62F7-EDB8-4BEF-840F-EB59777ADF84}: context object to the navigation views it secures.
inline constexpr GUID kKsNavigationViewEnclosureLink = {0xAECF62F7, 0xEDB8, 0x4BEF,
                                                        {0x84, 0x0F, 0xEB, 0x59, 0x77, 0x7A, 0xDF, 0x84}};
// {077F5957-099E-49F8-B8A0-8EE8391BF108}: the object that secures a reference type, to the type.
inline constexpr GUID kKsDocRefTypeEnclosureLink = {0x077F5957, 0x099E, 0x49F8,
                                                    {0xB8, 0xA0, 0x8E, 0xE8, 0x39, 0x1B, 0xF1, 0x08}};
// {4E8E8855-2E65-4C42-9BC6-59A9B700F4CF}: meta store object to the privileges that document types can grant.
inline constexpr GUID kKsDocumentTypePrivilegesLink = {0x4E8E8855, 0x2E65, 0x4C42,
                                                       {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
// {77CB6C06-B4AD-11D0-A75C-002018345407}: the GUID the vault server's script evaluator reports its errors under.
inline constexpr GUID kKsVBScriptErrorGuid = {0x77CB6C06, 0xB4AD, 0x11D0,
                                              {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// Links the environment's deletion rules and its defaults follow.
// {C4800A81-716F-11D1-B47B-000000000000}: extension mapping to the document types it maps to.
inline constexpr GUID kKsMappingDocumentTypeLink = {0xC4800A81, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800998-716F-11D1-B47B-000000000000}: the environment's object to the vault's default document type.
inline constexpr GUID kKsDefaultDocumentTypeLink = {0xC4800998, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099B-716F-11D1-B47B-000000000000}: the environment's object to the default stored property-definition
// collection.
inline constexpr GUID kKsDefaultPropertyDefCollectionLink = {0xC480099B, 0x716F, 0x11D1,
                                                             {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A12-716F-11D1-B47B-000000000000}, {C4800A10-...}, {C4800A11-...}: the environment's object to the
// collections it uses internally (the first: preferred for folder search).
inline constexpr GUID kKsFolderSearchPropertyDefCollectionLink = {0xC4800A12, 0x716F, 0x11D1,
                                                                  {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsInternalPropertyDefCollectionLinkA = {0xC4800A10, 0x716F, 0x11D1,
                                                               {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsInternalPropertyDefCollectionLinkB = {0xC4800A11, 0x716F, 0x11D1,
                                                               {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {537FAB7E-8711-4BAA-A327-B4D21DD4F92D}, {537FAB7F-...}, {537FAB80-...}: the environment's object to the archive
// collection and to the two further collections.
inline constexpr GUID kKsArchivePropertyDefCollectionLink = {0x537FAB7E, 0x8711, 0x4BAA,
                                                             {0xA3, 0x27, 0xB4, 0xD2, 0x1D, 0xD4, 0xF9, 0x2D}};
inline constexpr GUID kKsPropertyDefCollectionLinkA = {0x537FAB7F, 0x8711, 0x4BAA,
                                                       {0xA3, 0x27, 0xB4, 0xD2, 0x1D, 0xD4, 0xF9, 0x2D}};
inline constexpr GUID kKsPropertyDefCollectionLinkB = {0x537FAB80, 0x8711, 0x4BAA,
                                                       {0xA3, 0x27, 0xB4, 0xD2, 0x1D, 0xD4, 0xF9, 0x2D}};
// {4E8E884E-2E65-4C42-9BC6-59A9B700F4CF} .. {4E8E8852-...}: document type to the workflow definitions it uses.
inline constexpr GUID kKsDocumentTypeWorkflowLinks[5] = {
    {0x4E8E884E, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}},
    {0x4E8E884F, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}},
    {0x4E8E8850, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}},
    {0x4E8E8851, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}},
    {0x4E8E8852, 0x2E65, 0x4C42, {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}}};
// {E4F5273D-DF04-4BDD-B41B-CBDC238C9290}: report to its default shared search query.
inline constexpr GUID kKsReportDefaultQueryLink = {0xE4F5273D, 0xDF04, 0x4BDD,
                                                   {0xB4, 0x1B, 0xCB, 0xDC, 0x23, 0x8C, 0x92, 0x90}};
// {75BAEF20-4D70-47DB-9DE5-7581493C837A}: field-path level to the folder class (or folder type) of its folders.
inline constexpr GUID kKsFieldPathLevelFolderClassLink = {0x75BAEF20, 0x4D70, 0x47DB,
                                                         {0x9D, 0xE5, 0x75, 0x81, 0x49, 0x3C, 0x83, 0x7A}};
// Links from the environment's object (behind the meta store) to the configuration objects its collections list.
// {C4800984-716F-11D1-B47B-000000000000}: to the extension mappings; {C4800985-...}: their order.
inline constexpr GUID kKsExtensionMappingsLink = {0xC4800984, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsExtensionMappingOrderLink = {0xC4800985, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800990-716F-11D1-B47B-000000000000}: to the navigation views.
inline constexpr GUID kKsNavigationViewsLink = {0xC4800990, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C480099A-716F-11D1-B47B-000000000000}: to the stored property-definition collections.
inline constexpr GUID kKsPropertyDefCollectionsLink = {0xC480099A, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A02-716F-11D1-B47B-000000000000}: to the work-area templates.
inline constexpr GUID kKsWorkPackageTemplatesLink = {0xC4800A02, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900000-716F-11D1-B47B-000000000000}: to the document reference types.
inline constexpr GUID kKsDocRefTypesLink = {0xC4900000, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {A4F5F37F-4B08-44EB-A007-DD0A7533CCA9}: to the reports.
inline constexpr GUID kKsReportsLink = {0xA4F5F37F, 0x4B08, 0x44EB, {0xA0, 0x07, 0xDD, 0x0A, 0x75, 0x33, 0xCC, 0xA9}};
// {4BC582F6-2BF4-47DC-827C-0AC7BCA2EFEA}: to the shared (global) search queries.
inline constexpr GUID kKsGlobalSearchQueriesLink = {0x4BC582F6, 0x2BF4, 0x47DC,
                                                    {0x82, 0x7C, 0x0A, 0xC7, 0xBC, 0xA2, 0xEF, 0xEA}};
// {4E8E8856-2E65-4C42-9BC6-59A9B700F4CF}: to the privileges the environment holds itself.
inline constexpr GUID kKsEnvironmentPrivilegesLink = {0x4E8E8856, 0x2E65, 0x4C42,
                                                      {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
// {20562E00-DAB9-4929-8107-8D9437C3B617}: to the folder types (the object layer's class-entry link kind).
inline constexpr GUID kKsFolderTypesLink = {0x20562E00, 0xDAB9, 0x4929,
                                            {0x81, 0x07, 0x8D, 0x94, 0x37, 0xC3, 0xB6, 0x17}};
// {C490010A-716F-11D1-B47B-000000000000}, {C490010E-...}: to the current and the temporary field-path definition.
inline constexpr GUID kKsCurrentFieldPathDefinitionLink = {0xC490010A, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsTemporaryFieldPathDefinitionLink = {0xC490010E, 0x716F, 0x11D1,
                                                             {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900002-716F-11D1-B47B-000000000000}: document reference type to the class of its references.
inline constexpr GUID kKsDocRefTypeClassLink = {0xC4900002, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900003-716F-11D1-B47B-000000000000}, {C4900004-...}: document reference type to the one document type allowed
// as the source, and as the destination, of its references.
inline constexpr GUID kKsDocRefTypeSourceLink = {0xC4900003, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsDocRefTypeDestinationLink = {0xC4900004, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4900005-716F-11D1-B47B-000000000000}: a reference view to the one reference type it follows; {C4900007-...}: a
// presentations view to the reference types over which presentations reference documents.
inline constexpr GUID kKsDocRefViewTypeLink = {0xC4900005, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID kKsPresentationsViewTypesLink = {0xC4900007, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// The reference link from a source document to its destination, carrying the reference object as link object:
// the link the object layer copies with its link object (its "workflow state" name above).
inline constexpr const GUID& kKsDocRefLink = kKsWorkflowStateLink;
// {33539FD4-87F1-4223-A7C6-0C8D21B55411}: the vault root object to the reference objects whose references changed.
inline constexpr GUID kKsDocRefChangeRelation = {0x33539FD4, 0x87F1, 0x4223,
                                                 {0xA7, 0xC6, 0x0C, 0x8D, 0x21, 0xB5, 0x54, 0x11}};

// Interfaces of the vault's configuration objects, as the environment hands them out when it looks one up.
// {77CB6C08-B4AD-51D0-A75C-002018345407}: a document type.
inline constexpr GUID kKsDocumentTypeIid = {0x77CB6C08, 0xB4AD, 0x51D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C0B-B4AD-21D1-A75C-002018345407}: an extension mapping.
inline constexpr GUID kKsExtensionMappingIid = {0x77CB6C0B, 0xB4AD, 0x21D1,
                                                {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C0C-B4AD-21D1-A75C-002018345407}: a navigation view.
inline constexpr GUID kKsNavigationViewIid = {0x77CB6C0C, 0xB4AD, 0x21D1,
                                              {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C0F-B4AD-11D0-A75C-002018345407}: a stored property-definition collection.
inline constexpr GUID kKsStoredPropertyDefCollectionIid = {0x77CB6C0F, 0xB4AD, 0x11D0,
                                                           {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C11-B4AD-21D1-A75C-002018345407}: a user's stored search query.
inline constexpr GUID kKsStoredSearchQueryIid = {0x77CB6C11, 0xB4AD, 0x21D1,
                                                 {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C14-B4AD-31D0-A75C-002018345407}: a work-area template.
inline constexpr GUID kKsWorkPackageTemplateIid = {0x77CB6C14, 0xB4AD, 0x31D0,
                                                   {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C20-B4AD-11D0-A75C-002018345407}: a document reference type.
inline constexpr GUID kKsDocRefTypeIid = {0x77CB6C20, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {FC3E4B48-5E85-4DDE-8AC8-635FE35C0055}: a report.
inline constexpr GUID kKsReportIid = {0xFC3E4B48, 0x5E85, 0x4DDE, {0x8A, 0xC8, 0x63, 0x5F, 0xE3, 0x5C, 0x00, 0x55}};
// {A34608CE-A053-4051-B95C-B6B408656223}: a shared (global) search query.
inline constexpr GUID kKsGlobalSearchQueryIid = {0xA34608CE, 0xA053, 0x4051,
                                                 {0xB9, 0x5C, 0xB6, 0xB4, 0x08, 0x65, 0x62, 0x23}};
// {B917C98C-5FC0-46F9-9F2C-25A8156B5AAA}: a user's stored folder search query.
inline constexpr GUID kKsStoredFolderSearchQueryIid = {0xB917C98C, 0x5FC0, 0x46F9,
                                                       {0x9F, 0x2C, 0x25, 0xA8, 0x15, 0x6B, 0x5A, 0xAA}};

// ---- Folders


// {87CB6C04-B4AD-11D0-A75C-002018345407}: the document model's folder class (ProgID "KSFolder").
inline constexpr GUID kKsFolderClassId = {0x87CB6C04, 0xB4AD, 0x11D0,
                                          {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// The interface IDs a folder answers with its project-workflow part's face, in the order of its chain.
// {B4C613AB-2EB3-4D0D-8F9D-4E125316179F}
inline constexpr GUID kKsProjectWorkflowIid1 = {0xB4C613AB, 0x2EB3, 0x4D0D,
                                                {0x8F, 0x9D, 0x4E, 0x12, 0x53, 0x16, 0x17, 0x9F}};
// {7A52E951-54D9-4A63-88CF-DBF3BFA5B82B}
inline constexpr GUID kKsProjectWorkflowIid2 = {0x7A52E951, 0x54D9, 0x4A63,
                                                {0x88, 0xCF, 0xDB, 0xF3, 0xBF, 0xA5, 0xB8, 0x2B}};
// {CFCA2862-9218-44D8-BFDC-C7DD9270C811}
inline constexpr GUID kKsProjectWorkflowIid3 = {0xCFCA2862, 0x9218, 0x44D8,
                                                {0xBF, 0xDC, 0xC7, 0xDD, 0x92, 0x70, 0xC8, 0x11}};
// {728BD61E-C26E-441F-9E01-9FF0D419B632}
inline constexpr GUID kKsProjectWorkflowIid4 = {0x728BD61E, 0xC26E, 0x441F,
                                                {0x9E, 0x01, 0x9F, 0xF0, 0xD4, 0x19, 0xB6, 0x32}};

// ---- Folder types, configurable folders and extension mappings

// {20562E00-DAB9-4929-8107-8D9437C3B617}: the folder type class (ProgID "KSFolderType"); the environment holds its
// folder types over a link of the same ID.
inline constexpr GUID kKsFolderTypeClassId = kKsFolderTypesLink;
// {20562E02-DAB9-4929-8107-8D9437C3B617}: the configurable folder class (ProgID "KSConfigurableFolder"), the
// wrapper of every folder type's class.
inline constexpr GUID kKsConfigurableFolderClassId = {0x20562E02, 0xDAB9, 0x4929,
                                                      {0x81, 0x07, 0x8D, 0x94, 0x37, 0xC3, 0xB6, 0x17}};
// {87CB6C09-B4AD-11D0-A75C-002018345407}: the extension mapping class (ProgID "KSExtensionMapping").
inline constexpr GUID kKsExtensionMappingClassId = {0x87CB6C09, 0xB4AD, 0x11D0,
                                                    {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// ---- Documents

// {87CB6C03-B4AD-11D0-A75C-002018345407}: the document model's document class (ProgID "KSDocument").
inline constexpr GUID kKsDocumentClassId = {0x87CB6C03, 0xB4AD, 0x11D0,
                                            {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// {87CB6C16-B4AD-11D0-A75C-002018345407}: the reference type ("KSDocRefType"); {87CB6C17-...}: the reference
// ("KSDocRef").
inline constexpr GUID kKsDocRefTypeClassId = {0x87CB6C16, 0xB4AD, 0x11D0,
                                              {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
inline constexpr GUID kKsDocRefClassId = {0x87CB6C17, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// ---- Document types and templates

// {87CB6C07-B4AD-11D0-A75C-002018345407}: the document type class (ProgID "KSDocumentType").
inline constexpr GUID kKsDocumentTypeClassId = {0x87CB6C07, 0xB4AD, 0x11D0,
                                                {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C08-B4AD-11D0-A75C-002018345407}: the document template class (ProgID "KSDocumentTemplate").
inline constexpr GUID kKsDocumentTemplateClassId = {0x87CB6C08, 0xB4AD, 0x11D0,
                                                    {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {C48009A0-716F-11D1-B47B-000000000000}: document type (or another owner) to its document templates.
inline constexpr GUID kKsDocumentTemplatesLink = {0xC48009A0, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {F6692A80-174E-4342-84D2-FD9941AEF855}: the other owners' link to templates, searched for sibling names too.
inline constexpr GUID kKsOwnedTemplatesLink = {0xF6692A80, 0x174E, 0x4342,
                                               {0x84, 0xD2, 0xFD, 0x99, 0x41, 0xAE, 0xF8, 0x55}};
// {C4800A81-716F-11D1-B47B-000000000000}: extension mapping to the document types it offers.
inline constexpr GUID kKsMappedDocumentTypeLink = {0xC4800A81, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {487A1412-B8DB-4229-80FC-4D90BC5755AD}: document type to its own extension mapping.
inline constexpr GUID kKsTypeExtensionMappingLink = {0x487A1412, 0xB8DB, 0x4229,
                                                     {0x80, 0xFC, 0x4D, 0x90, 0xBC, 0x57, 0x55, 0xAD}};
// {4E8E884E-2E65-4C42-9BC6-59A9B700F4CF} .. {4E8E8850-...}: document type to its workflow definitions of kind 0,
// 1 and 2; {4E8E8851-...} and {4E8E8852-...}: its single workflow definitions A and B.
inline constexpr GUID kKsTypeWorkflowDefsLink0 = {0x4E8E884E, 0x2E65, 0x4C42,
                                                  {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
inline constexpr GUID kKsTypeWorkflowDefsLink1 = {0x4E8E884F, 0x2E65, 0x4C42,
                                                  {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
inline constexpr GUID kKsTypeWorkflowDefsLink2 = {0x4E8E8850, 0x2E65, 0x4C42,
                                                  {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
inline constexpr GUID kKsTypeWorkflowDefALink = {0x4E8E8851, 0x2E65, 0x4C42,
                                                 {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};
inline constexpr GUID kKsTypeWorkflowDefBLink = {0x4E8E8852, 0x2E65, 0x4C42,
                                                 {0x9B, 0xC6, 0x59, 0xA9, 0xB7, 0x00, 0xF4, 0xCF}};

// {0475073D-ED4F-11D0-B37E-000000000000}: field-path lookup value to the value or list above it.
inline constexpr GUID kKsFieldPathValueParentLink = {0x0475073D, 0xED4F, 0x11D0,
                                                     {0xB3, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// The interface IDs a document answers with its parts' faces, each list in the order of its chain.
// The versionable part, its versionable chain.
// {93E9D882-6531-49F8-A208-E4E6B9B86174}
inline constexpr GUID kKsVersionableIid1 = {0x93E9D882, 0x6531, 0x49F8,
                                            {0xA2, 0x08, 0xE4, 0xE6, 0xB9, 0xB8, 0x61, 0x74}};
// {5C3FF6FD-0113-40EE-841E-07AAC9CC3827}
inline constexpr GUID kKsVersionableIid2 = {0x5C3FF6FD, 0x0113, 0x40EE,
                                            {0x84, 0x1E, 0x07, 0xAA, 0xC9, 0xCC, 0x38, 0x27}};
// {77CB6C06-B4AD-11D1-A75C-002018345407}
inline constexpr GUID kKsVersionableIid3 = {0x77CB6C06, 0xB4AD, 0x11D1,
                                            {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C06-B4AD-11D0-A75C-002018345407}
inline constexpr GUID kKsVersionableIid4 = {0x77CB6C06, 0xB4AD, 0x11D0,
                                            {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {FFAF4FB8-AFE9-4A23-ACF6-D185D616B224}
inline constexpr GUID kKsVersionableIid5 = {0xFFAF4FB8, 0xAFE9, 0x4A23,
                                            {0xAC, 0xF6, 0xD1, 0x85, 0xD6, 0x16, 0xB2, 0x24}};
// {E6DF3B4C-C59C-4571-8BF8-68F9A568EEDA}
inline constexpr GUID kKsVersionableIid6 = {0xE6DF3B4C, 0xC59C, 0x4571,
                                            {0x8B, 0xF8, 0x68, 0xF9, 0xA5, 0x68, 0xEE, 0xDA}};
// {B248DC8F-3742-4761-A743-1A381304E8AF}
inline constexpr GUID kKsVersionableIid7 = {0xB248DC8F, 0x3742, 0x4761,
                                            {0xA7, 0x43, 0x1A, 0x38, 0x13, 0x04, 0xE8, 0xAF}};
// {B2CF49CD-616B-4D74-8FB4-BF99D9726AA5}
inline constexpr GUID kKsVersionableIid8 = {0xB2CF49CD, 0x616B, 0x4D74,
                                            {0x8F, 0xB4, 0xBF, 0x99, 0xD9, 0x72, 0x6A, 0xA5}};
// {6DB29AF2-AD2E-4B04-82AC-F3AA2C623E2A}
inline constexpr GUID kKsVersionableIid9 = {0x6DB29AF2, 0xAD2E, 0x4B04,
                                            {0x82, 0xAC, 0xF3, 0xAA, 0x2C, 0x62, 0x3E, 0x2A}};
// The versionable part, its context-aware chain.
// {68CB6CC9-B4AD-11D0-B75C-002018345407}
inline constexpr GUID kKsContextAwareIid1 = {0x68CB6CC9, 0xB4AD, 0x11D0,
                                             {0xB7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {F7A7B6D5-B3CA-4BD2-9693-6E4D69CAD609}
inline constexpr GUID kKsContextAwareIid2 = {0xF7A7B6D5, 0xB3CA, 0x4BD2,
                                             {0x96, 0x93, 0x6E, 0x4D, 0x69, 0xCA, 0xD6, 0x09}};
// The document-workflow part, its chain.
// {8684FFA2-39AA-4EB8-AAB5-5BF453AB72EE}
inline constexpr GUID kKsDocumentWorkflowIid1 = {0x8684FFA2, 0x39AA, 0x4EB8,
                                                 {0xAA, 0xB5, 0x5B, 0xF4, 0x53, 0xAB, 0x72, 0xEE}};
// {CCDB5B25-F495-4FCB-8721-70042694ECC9}
inline constexpr GUID kKsDocumentWorkflowIid2 = {0xCCDB5B25, 0xF495, 0x4FCB,
                                                 {0x87, 0x21, 0x70, 0x04, 0x26, 0x94, 0xEC, 0xC9}};
// {CFAE2926-2ABD-4411-B988-E4C16CEF4C9A}
inline constexpr GUID kKsDocumentWorkflowIid3 = {0xCFAE2926, 0x2ABD, 0x4411,
                                                 {0xB9, 0x88, 0xE4, 0xC1, 0x6C, 0xEF, 0x4C, 0x9A}};
// {CFAE2927-2ABD-4411-B988-E4C16CEF4C9A}
inline constexpr GUID kKsDocumentWorkflowIid4 = {0xCFAE2927, 0x2ABD, 0x4411,
                                                 {0xB9, 0x88, 0xE4, 0xC1, 0x6C, 0xEF, 0x4C, 0x9A}};
// The configurable-workflow part, its chain.
// {BF2AA9DD-0860-4781-BBD1-0CC726A3785A}
inline constexpr GUID kKsConfigurableWorkflowIid1 = {0xBF2AA9DD, 0x0860, 0x4781,
                                                     {0xBB, 0xD1, 0x0C, 0xC7, 0x26, 0xA3, 0x78, 0x5A}};
// {380EA67F-DCBE-4B20-9A12-807F9252183A}
inline constexpr GUID kKsConfigurableWorkflowIid2 = {0x380EA67F, 0xDCBE, 0x4B20,
                                                     {0x9A, 0x12, 0x80, 0x7F, 0x92, 0x52, 0x18, 0x3A}};

// ---- Search queries
// {87CB6C0E-B4AD-11D0-A75C-002018345407}: a user's search query (ProgID "KSSearchQuery").
inline constexpr GUID kKsSearchQueryClassId = {0x87CB6C0E, 0xB4AD, 0x11D0,
                                               {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C0F-B4AD-11D0-A75C-002018345407}: the same (ProgID "KSStoredSearchQuery"); the class ID it reports.
inline constexpr GUID kKsStoredSearchQueryClassId = {0x87CB6C0F, 0xB4AD, 0x11D0,
                                                     {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {09FCD33F-A895-4CA8-A40C-553BB7FA5095}: a shared (global) search query.
inline constexpr GUID kKsGlobalSearchQueryClassId = {0x09FCD33F, 0xA895, 0x4CA8,
                                                     {0xA4, 0x0C, 0x55, 0x3B, 0xB7, 0xFA, 0x50, 0x95}};
// {B2A261F9-4DD8-4BDA-9EC5-8A0D2A0A84AA}: a user's stored folder search query.
inline constexpr GUID kKsStoredFolderSearchQueryClassId = {0xB2A261F9, 0x4DD8, 0x4BDA,
                                                           {0x9E, 0xC5, 0x8A, 0x0D, 0x2A, 0x0A, 0x84, 0xAA}};
// {DC20F79A-503B-40CC-8171-02A0AF6163EE}: a report (ProgID "KSReport").
inline constexpr GUID kKsReportClassId = {0xDC20F79A, 0x503B, 0x40CC,
                                          {0x81, 0x71, 0x02, 0xA0, 0xAF, 0x61, 0x63, 0xEE}};
// {C480099D-716F-11D1-B47B-000000000000}: owner to a user's stored search query (last six bytes folded from the
// user's name).
inline constexpr GUID kKsStoredSearchQueriesLink = {0xC480099D, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {B35E9BD9-97FF-43A6-A8B3-CB3397CBB380}: owner to a user's stored folder search query (folded likewise).
inline constexpr GUID kKsStoredFolderSearchQueriesLink = {0xB35E9BD9, 0x97FF, 0x43A6,
                                                          {0xA8, 0xB3, 0xCB, 0x33, 0x97, 0xCB, 0xB3, 0x80}};
// {C3FA5CB0-9F3B-4170-BF18-D7E18BA42FF1}: search query to its result column set.
inline constexpr GUID kKsSearchQueryColumnsLink = {0xC3FA5CB0, 0x9F3B, 0x4170,
                                                   {0xBF, 0x18, 0xD7, 0xE1, 0x8B, 0xA4, 0x2F, 0xF1}};

// ---- Navigation views
// {87CB6C0A-B4AD-11D0-A75C-002018345407}: a navigation view.
inline constexpr GUID kKsNavigationViewClassId = {0x87CB6C0A, 0xB4AD, 0x11D0,
                                                  {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C0C-B4AD-11D0-A75C-002018345407}: a level of a navigation view.
inline constexpr GUID kKsNavigationLevelClassId = {0x87CB6C0C, 0xB4AD, 0x11D0,
                                                   {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {C4800993-716F-11D1-B47B-000000000000}: view to its levels (the name scope of levels).
inline constexpr GUID kKsNavigationLevelsLink = {0xC4800993, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800994-716F-11D1-B47B-000000000000}: view to its first level, level to the level below it.
inline constexpr GUID kKsNextNavigationLevelLink = {0xC4800994, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800995-716F-11D1-B47B-000000000000}: level to the property definitions it groups by.
inline constexpr GUID kKsNavigationLevelPropertiesLink = {0xC4800995, 0x716F, 0x11D1,
                                                          {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// View to its column set (a stored property-definition collection): the link the environment's object uses for
// one of its own sets.
inline constexpr GUID kKsNavigationViewColumnsLink = kKsInternalPropertyDefCollectionLinkA;

// ---- Selections and stored property-definition collections
// {87CB6C0D-B4AD-11D0-A75C-002018345407}: a stored property-definition collection (ProgID
// "KSStoredPropertyDefCollection").
inline constexpr GUID kKsStoredPropertyDefCollectionClassId = {0x87CB6C0D, 0xB4AD, 0x11D0,
                                                               {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C10-B4AD-11D0-A75C-002018345407}: a selection (ProgID "KSSelection").
inline constexpr GUID kKsSelectionClassId = {0x87CB6C10, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// A collection to its member definitions: the chain-record link, so that the object layer drops a definition from
// every collection when the definition leaves its property set.
inline constexpr GUID kKsPropertyDefCollectionMemberLink = kKsChainRecordLink;

// ---- Work packages (work areas) and their work lists, as the schema's classes and the context host settings name
// them. {87CB6C14-B4AD-11D0-A75C-002018345407}: a work package; {87CB6C15-...}: a work list.
inline constexpr GUID kKsWorkPackageClassId = {0x87CB6C14, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
inline constexpr GUID kKsWorkListClassId = {0x87CB6C15, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// ---- Work-area templates, their states and transitions
// {87CB6C11-B4AD-11D0-A75C-002018345407}: the work-area template class (ProgID "KSWorkPackageTemplate").
inline constexpr GUID kKsWorkPackageTemplateClassId = {0x87CB6C11, 0xB4AD, 0x11D0,
                                                       {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C12-B4AD-11D0-A75C-002018345407}: the work-area state class (ProgID "KSWorkPackageState").
inline constexpr GUID kKsWorkPackageStateClassId = {0x87CB6C12, 0xB4AD, 0x11D0,
                                                    {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {87CB6C13-B4AD-11D0-A75C-002018345407}: the work-area transition class (ProgID "KSWorkPackageTransition").
inline constexpr GUID kKsWorkPackageTransitionClassId = {0x87CB6C13, 0xB4AD, 0x11D0,
                                                         {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// The class a template reports in its view of a work area's settings: the work area's own class ID.
inline constexpr const GUID& kKsWorkPackageTemplateViewClassId = kKsWorkPackageClassId;
// The template's interface chain (kKsWorkPackageTemplateIid is the root), the isolation-mode pair, the state's and
// the transition pair.
// {1DA483E6-2DC4-4264-B661-100FA7964A26}
inline constexpr GUID kKsWorkPackageTemplate2Iid = {0x1DA483E6, 0x2DC4, 0x4264,
                                                    {0xB6, 0x61, 0x10, 0x0F, 0xA7, 0x96, 0x4A, 0x26}};
// {77CB6C14-B4AD-31D1-A75C-002018345407}
inline constexpr GUID kKsWorkPackageTemplate3Iid = {0x77CB6C14, 0xB4AD, 0x31D1,
                                                    {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C14-B4AD-31D0-B75C-002018345407}
inline constexpr GUID kKsWorkIsolationModeIid = {0x77CB6C14, 0xB4AD, 0x31D0,
                                                 {0xB7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C14-B4AD-31D0-C75C-002018345407}
inline constexpr GUID kKsWorkIsolationMode2Iid = {0x77CB6C14, 0xB4AD, 0x31D0,
                                                  {0xC7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C15-B4AD-41D1-A75C-002018345407}
inline constexpr GUID kKsWorkPackageStateIid = {0x77CB6C15, 0xB4AD, 0x41D1,
                                                {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C16-B4AD-21D1-A75C-002018345407}
inline constexpr GUID kKsWorkPackageTransitionIid = {0x77CB6C16, 0xB4AD, 0x21D1,
                                                     {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {77CB6C16-B4AD-21D2-A75C-002018345407}
inline constexpr GUID kKsWorkPackageTransition2Iid = {0x77CB6C16, 0xB4AD, 0x21D2,
                                                      {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// The links of the work-area state machine (a template's or a work area's own copy).
// {C4800A03-716F-11D1-B47B-000000000000}: template or work area to its states.
inline constexpr GUID kKsLinkWorkPackageStates = {0xC4800A03, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A04-716F-11D1-B47B-000000000000}: template or work area to its transitions.
inline constexpr GUID kKsLinkWorkPackageTransitions = {0xC4800A04, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A05-...}: transition to its target state; {C4800A06-...}: state to the transitions that leave it (the same
// link classes as the document workflows').
inline constexpr const GUID& kKsLinkTransitionTargetState = kKsTransitionTargetLink;
inline constexpr const GUID& kKsLinkStateTransitions = kKsTransitionSourceLink;
// {C4800A08-716F-11D1-B47B-000000000000}: work area to its current state.
inline constexpr GUID kKsLinkWorkPackageCurrentState = {0xC4800A08, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A0E-716F-11D1-B47B-000000000000}: state to the templates whose work areas may be made below a work area in
// that state.
inline constexpr GUID kKsLinkStateSubTemplates = {0xC4800A0E, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// {C4800A11-...}: template or work area to its column property-definition collection (the link the environment's
// object uses for one of its own collections).
inline constexpr const GUID& kKsLinkWorkPackageColumns = kKsInternalPropertyDefCollectionLinkB;
// {C4800A13-716F-11D1-B47B-000000000000}: template to its own class (the class of its work areas).
inline constexpr GUID kKsLinkTemplateClass = {0xC4800A13, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
// ---- Waiting lists
// {84AD5075-7457-44FE-B99D-1B62A5C88D58}: a document's waiting list (ProgID "KSWaitingList").
inline constexpr GUID kKsWaitingListClassId = {0x84AD5075, 0x7457, 0x44FE,
                                               {0xB9, 0x9D, 0x1B, 0x62, 0xA5, 0xC8, 0x8D, 0x58}};
// {C805ABA6-C06D-4C6F-BAB5-FBE8447C0FFA}: document to its waiting list (one at most).
inline constexpr GUID kKsWaitingListOwnerLink = {0xC805ABA6, 0xC06D, 0x4C6F,
                                                 {0xBA, 0xB5, 0xFB, 0xE8, 0x44, 0x7C, 0x0F, 0xFA}};
// {0B4CB37B-C5E3-44D4-B0E3-23EA98D29688}: waiting list to the documents it holds.
inline constexpr GUID kKsWaitingListMemberLink = {0x0B4CB37B, 0xC5E3, 0x44D4,
                                                  {0xB0, 0xE3, 0x23, 0xEA, 0x98, 0xD2, 0x96, 0x88}};
// {4D1B4511-60C8-4B04-B4AF-1270991A203F}: the chain that keeps a waiting list's documents in order.
inline constexpr GUID kKsWaitingListOrderLink = {0x4D1B4511, 0x60C8, 0x4B04,
                                                 {0xB4, 0xAF, 0x12, 0x70, 0x99, 0x1A, 0x20, 0x3F}};

// ---- Baselines
// {87CB6C02-B4AD-11D0-A75C-002018345407}: a named moment of a vault (ProgID "KSBaseline").
inline constexpr GUID kKsBaselineClassId = {0x87CB6C02, 0xB4AD, 0x11D0,
                                            {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// The object that keeps baselines (the vault's root, a work package) to each of them: the link that secures them.
inline constexpr GUID kKsBaselinesLink = kKsBaselineEnclosureLink;

// ---- Schema upgrade
// Link classes whose engine option (the data store's SetItemOption) the schema upgrade sets to the object layer's
// link-role option (22): the waiting list's three links.
inline constexpr const GUID& kKsUpgradeRoleLinkA = kKsWaitingListOwnerLink;
inline constexpr const GUID& kKsWaitingListLink = kKsWaitingListMemberLink;
inline constexpr const GUID& kKsUpgradeRoleLinkC = kKsWaitingListOrderLink;

// ---- Content index
// {5A0C3E74-2B6D-4F18-9C4A-7E21D0B95F31}: the vault server's document source, from which the full-text index
// service reads the objects of the server's data stores it is told of.
inline constexpr GUID kKsContentIndexSourceClassId = {0x5A0C3E74, 0x2B6D, 0x4F18,
                                                      {0x9C, 0x4A, 0x7E, 0x21, 0xD0, 0xB9, 0x5F, 0x31}};

#pragma GCC visibility pop

// Rights words of an object's access mask (and of a class's rights word).
constexpr DWORD kKsRightView = 0x2000;
constexpr DWORD kKsRightEdit = 0x4000;
constexpr DWORD kKsRightCreate = 0x8000;     // on a class: may create objects of it; on a folder: may add to it
constexpr DWORD kKsRightRemove = 0x10000;
constexpr DWORD kKsRightWriteDac = 0x40000;  // may change security descriptors
constexpr DWORD kKsRightWriteOwner = 0x80000;  // may take ownership, and so change security descriptors
// All rights: the starting value, the value for objects the caller creates and for unchecked access.
constexpr DWORD kKsRightsAll = 0x5E000;

// The bits of a section's GetVaultRights: the caller administers the vault (changes how it is secured and
// configured); the caller holds the edit right under the configuration's descriptor.
constexpr LONG kKsVaultAdministrator = 0x1;
constexpr LONG kKsConfigurationEditor = 0x2;
