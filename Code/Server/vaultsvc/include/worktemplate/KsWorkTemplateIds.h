// The names the work-area template, state and transition classes address by string id (their property sets,
// properties, class names and name bases, the privilege texts), the state kinds and document actions, and the tags
// of the collections the classes watch.
#pragma once

#include <Base/Types.h>

namespace edm {

// The work area's own property set, as the template's view of a work area reads it.
constexpr UINT kIdsWorkPackagePropertySet = 2800;  // "KSWorkPackagePropertySet"
constexpr UINT kIdsWorkPackageClass = 2804;        // "KSWorkPackage"
constexpr UINT kIdsWorkPackageMaintainHistory = 2805;
constexpr UINT kIdsWorkPackageRetainHistory = 2807;

constexpr UINT kIdsTemplatePropertySet = 2900;  // "KSWorkPackageTemplatePropertySet"
constexpr UINT kIdsTemplateBaseName = 2902;     // "KSWorkPackageTemplate"
constexpr UINT kIdsTemplateDisplayBaseName = 2903;
constexpr UINT kIdsTemplateDescription = 2905;
constexpr UINT kIdsTemplateMaintainHistory = 2907;
constexpr UINT kIdsTemplateRetainHistory = 2909;
constexpr UINT kIdsTemplateVaultLevelAllowed = 2911;
constexpr UINT kIdsWorkIsolationMode = 2913;  // the same text in both property sets
constexpr UINT kIdsOnImportDocument = 3010;   // the same text in both property sets

constexpr UINT kIdsStatePropertySet = 3000;  // "KSWorkPackageStatePropertySet"
constexpr UINT kIdsStateBaseName = 3002;
constexpr UINT kIdsStateDisplayBaseName = 3003;
constexpr UINT kIdsStateClass = 3004;
constexpr UINT kIdsStateKind = 3005;
constexpr UINT kIdsStateRequireChangeThroughSubWP = 3007;

constexpr UINT kIdsTransitionPropertySet = 3100;  // "KSWorkPackageTransitionPropertySet"
constexpr UINT kIdsTransitionBaseName = 3102;
constexpr UINT kIdsTransitionDisplayBaseName = 3103;
constexpr UINT kIdsTransitionClass = 3104;
constexpr UINT kIdsTransitionChangedDocsAction = 3105;
constexpr UINT kIdsTransitionCreateBaseline = 3107;
constexpr UINT kIdsTransitionCreateTargetBaseline = 3109;
constexpr UINT kIdsTransitionUnchangedDocsAction = 3111;
constexpr UINT kIdsTransitionPictureIndex = 3113;

constexpr UINT kIdsWorkAreaCategory = 3601;               // "Work Area"
constexpr UINT kIdsExecuteTransitionDisplay = 6011;       // "Execute Transition '%s'"
constexpr UINT kIdsExecuteTransitionKey = 6066;           // "PRIVILEGE_WORKAREA_EXECUTETRANSITION"
constexpr UINT kIdsExecuteTransitionFullDisplay = 6074;   // "Execute Transition '%s' ('%s' to '%s')"

// Full property paths the checks filter on.
inline constexpr char16_t kStateKindPath[] = u"KSWorkPackageStatePropertySet._WPSTATE";
inline constexpr char16_t kTemplateHistoryPath[] = u"KSWorkPackageTemplatePropertySet._MAINTAINHISTORY";
// The class of the column collections.
inline constexpr char16_t kColumnCollectionClass[] = u"KSStoredPropertyDefCollection";
// The attribute of client user-interface data, read and written by this name.
inline constexpr char16_t kGuiDataName[] = u"_GUIDATA";
// The descriptor key of a template's edit privilege.
inline constexpr char16_t kWorkAreaEditKey[] = u"_WORKAREA_EDIT";

// State kinds.
constexpr LONG kInitialState = 1, kIntermediateState = 2, kEndState = 3;
// Document actions a transition takes 1 to 5; these three are refused towards an end state.
constexpr bool KsActionRefusedAtEnd(LONG action) { return action == 1 || action == 3 || action == 5; }

// The tags of the collections the template and the state watch.
constexpr LONG kTransitionsTag = 0;
constexpr LONG kStatesTag = 1;
constexpr LONG kAllowedTemplatesTag = 1;

}  // namespace edm
