// The string ids of the field-path classes' names (classes, property sets, properties, name bases) and the
// object-layer interfaces they reach their mirrors through. The link classes that join them are the model's
// well-known IDs in KsModelIds.h.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

inline constexpr UINT kIdsFieldPathDefinitionClass = 700;        // "KSFieldPathDefinition"
inline constexpr UINT kIdsFieldPathDefinitionPropertySet = 702;  // "KSFieldPathDefinitionPropertySet"
inline constexpr UINT kIdsDragDropAllowedProperty = 706;         // "_PET2_LOCAL_DRAGDROPALLOWED"
inline constexpr UINT kIdsUserCanChangeDocNameProperty = 708;    // "_PET2_LOCAL_USERCANCHANGEDOCNAME"
inline constexpr UINT kIdsFieldPathLevelClass = 710;             // "KSFieldPathLevel"
inline constexpr UINT kIdsFieldPathLevelPropertySet = 712;       // "KSFieldPathLevelPropertySet"
inline constexpr UINT kIdsIsBranchPointProperty = 716;           // "_PET2_LOCAL_ISBRANCHPOINT"
inline constexpr UINT kIdsLevelIconIndexProperty = 718;          // "_PET2_LOCAL_ICONINDEX"
inline constexpr UINT kIdsFieldPathBranchClass = 720;            // "KSFieldPathBranch"
inline constexpr UINT kIdsFieldPathBranchPropertySet = 722;      // "KSFieldPathBranchPropertySet"
inline constexpr UINT kIdsBranchIconIndexProperty = 724;         // "_PET2_LOCAL_ICONINDEX"
inline constexpr UINT kIdsFieldPathNamePartClass = 726;          // "KSFieldPathNamePart"
inline constexpr UINT kIdsFieldPathNamePartPropertySet = 728;    // "KSFieldPathNamePartPropertySet"
inline constexpr UINT kIdsMinCharsProperty = 730;                // "_PET2_LOCAL_MINCHARS"
inline constexpr UINT kIdsMaxCharsProperty = 732;                // "_PET2_LOCAL_MAXCHARS"
inline constexpr UINT kIdsSeparatorProperty = 734;               // "_PET2_LOCAL_SEPARATOR"
inline constexpr UINT kIdsFieldPathDefinitionBaseName = 736;              // "FieldPathDefinition"
inline constexpr UINT kIdsFieldPathDefinitionDisplayBaseName = 737;       // "New Field-Path Definition"
inline constexpr UINT kIdsLevelBaseName = 738;                   // "FieldPathLevel"
inline constexpr UINT kIdsLevelDisplayBaseName = 739;            // "New Field-Path Level"
inline constexpr UINT kIdsBranchBaseName = 740;                  // "FieldPathBranch"
inline constexpr UINT kIdsBranchDisplayBaseName = 741;           // "New Field-Path Branch"
inline constexpr UINT kIdsNamePartBaseName = 742;                // "FieldPathNamePart"
inline constexpr UINT kIdsNamePartDisplayBaseName = 743;         // "New Field-Path Name Part"
inline constexpr UINT kIdsRequiredProperty = 744;                // "_PET2_LOCAL_REQUIRED"
inline constexpr UINT kIdsIsSequenceNumberProperty = 746;        // "_PET2_LOCAL_ISSEQUENCENUMBER"
inline constexpr UINT kIdsFillCharacterProperty = 748;           // "_PET2_LOCAL_FILLCHARACTER"
inline constexpr UINT kIdsDisableNormalFolderProperty = 750;     // "_PET2_LOCAL_DISABLEKSFOLDER"

}  // namespace edm
