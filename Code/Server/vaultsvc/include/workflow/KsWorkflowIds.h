// The identifiers the workflow configuration classes share: the interfaces their parts are handed out as, and the
// string ids of their class, property-set and property names. The link classes that join them are the model's
// well-known IDs in KsModelIds.h.
#pragma once

#include <Base/Types.h>
#include "KsModelIds.h"
#include <Com/AutomationTypes.h>

namespace edm {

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

// The interfaces a project interlock's folder types and project definitions are handed out as (their classes are
// the folders' and projects').
inline constexpr IID kFolderTypeIid = {0x20562E01, 0xDAB9, 0x4929, {0x81, 0x07, 0x8D, 0x94, 0x37, 0xC3, 0xB6, 0x17}};
inline constexpr IID kProjectDefinitionIid = {
    0xAC87C9A7, 0x6B16, 0x46A0, {0xB9, 0x9B, 0xB9, 0x5E, 0xA1, 0x32, 0xAF, 0x4E}};

// Names of the interlocks' classes, property sets, properties and name bases.
inline constexpr UINT kIdsFolderTypePropertySet = 3771;        // "KSFolderTypePropertySet"
inline constexpr UINT kIdsInterlockPropertySet = 3812;         // "KSWorkflowInterlockPropertySet"
inline constexpr UINT kIdsProjectInterlockPropertySet = 3813;  // "KSProjectWorkflowInterlockPropertySet"
inline constexpr UINT kIdsProjectInterlockClass = 3814;        // "KSProjectWorkflowInterlock"
inline constexpr UINT kIdsDescriptionProperty = 3815;          // "_PET2_LOCAL_DESCRIPTION"
inline constexpr UINT kIdsIsProjectInterlockProperty = 3816;   // "_PET4_LOCAL_ISPROJECTINTERLOCK"
inline constexpr UINT kIdsSourceObjectsProperty = 3817;        // "_PET2_LOCAL_SOURCEOBJECTS"
inline constexpr UINT kIdsLogicalScopeProperty = 3818;         // "_PET2_LOCAL_LOGICALSCOPE"
inline constexpr UINT kIdsLogicalOrProperty = 3819;            // "_PET2_LOCAL_LOGICALOR"
inline constexpr UINT kIdsDocumentInterlockPropertySet = 3820;  // "KSDocumentWorkflowInterlockPropertySet"
inline constexpr UINT kIdsDocumentInterlockClass = 3821;        // "KSDocumentWorkflowInterlock"
inline constexpr UINT kIdsInterlockBaseName = 3824;            // "KSWorkflowInterlock"
inline constexpr UINT kIdsInterlockDisplayBaseName = 3825;     // "New Workflow Interlock"

// Names of the interlock condition's class, property set, properties and name bases, and of the transition's
// property that combines the conditions.
inline constexpr UINT kIdsTransitionPropertySet = 3731;           // "KSWorkflowTransitionPropertySet"
inline constexpr UINT kIdsInterlockConditionClass = 3894;         // "ICWorkflowInterlockCondition"
inline constexpr UINT kIdsInterlockConditionBaseName = 3894;      // "ICWorkflowInterlockCondition"
inline constexpr UINT kIdsInterlockConditionDisplayBaseName = 3895;  // "New Workflow Interlock Condition"
inline constexpr UINT kIdsInterlockConditionPropertySet = 3896;   // "ICWorkflowInterlockConditionPropertySet"
inline constexpr UINT kIdsInterlockNameProperty = 3897;           // "_PET2_LOCAL_ILOCKNAME"
inline constexpr UINT kIdsInterlockLocationProperty = 3898;       // "_PET2_LOCAL_ILOCKLOCATION"
inline constexpr UINT kIdsInterlockDefaultResultProperty = 3899;  // "_PET2_LOCAL_ILOCKDEFRESULT"
inline constexpr UINT kIdsInterlockLogicalOrProperty = 3900;      // "_PET2_LOCAL_ILOCKLOGICALOR"

// A state's type as its object keeps it: 0 ordinary, 1 the initial state, 2 the end state.
inline constexpr OLECHAR kStateTypePath[] = u"KSWorkflowStatePropertySet._TYPE";
inline constexpr LONG kInitialState = 1;
inline constexpr LONG kEndState = 2;
inline constexpr OLECHAR kProjectStateTypePath[] = u"ICProjectWorkflowStatePropertySet._TYPE";

// Names of the transition's class, its properties (beside the description and logical OR above) and name bases.
inline constexpr UINT kIdsTransitionBaseName = 3727;              // "KSWorkflowTransition"
inline constexpr UINT kIdsTransitionDisplayBaseName = 3728;       // "New Workflow Transition"
inline constexpr UINT kIdsTransitionClass = 3729;                 // "KSWorkflowTransition"
inline constexpr UINT kIdsIconIndexProperty = 3732;               // "_PET2_LOCAL_ICONINDEX"
inline constexpr UINT kIdsEquivalenceTypeProperty = 3733;         // "_PET2_LOCAL_EQUIVALENCETYPE"
inline constexpr UINT kIdsEquivalenceTagProperty = 3734;          // "_PET2_LOCAL_EQUIVALENCETAG"
inline constexpr UINT kIdsCreateNewRevisionProperty = 3735;       // "_PET2_LOCAL_CREATENEWREVISION"
inline constexpr UINT kIdsRetainRevisionProperty = 3736;          // "_PET2_LOCAL_RETAINREVISIONAFTERWFEND"
inline constexpr UINT kIdsNewRevisionNumberingProperty = 3737;    // "_PET2_LOCAL_NEWREVISIONNUMBERING"
inline constexpr UINT kIdsEvalFilterConditionsProperty = 3738;    // "_PET2_LOCAL_EVALFILTERCONDITIONS"

// Names of the state's class, property set, properties and name bases.
inline constexpr UINT kIdsStateNewRevisionNumberingProperty = 3693;  // "_PET2_LOCAL_NEWREVISIONNUMBERING"
inline constexpr UINT kIdsStateBaseName = 3699;                      // "KSWorkflowState"
inline constexpr UINT kIdsStateDisplayBaseName = 3700;               // "New Workflow State"
inline constexpr UINT kIdsStateClass = 3701;                         // "KSWorkflowState"
inline constexpr UINT kIdsStatePropertySet = 3703;                   // "KSWorkflowStatePropertySet"
inline constexpr UINT kIdsStateDescriptionProperty = 3705;           // "_PET2_LOCAL_DESCRIPTION"
inline constexpr UINT kIdsColorProperty = 3707;                      // "_PET2_LOCAL_COLOR"
inline constexpr UINT kIdsTypeProperty = 3709;                       // "_PET2_LOCAL_TYPE"
inline constexpr UINT kIdsAccessTypeProperty = 3711;                 // "_PET2_LOCAL_ACCESSTYPE"
inline constexpr UINT kIdsManagerOptionProperty = 3713;              // "_PET2_LOCAL_MANAGERANDTODOPER"
inline constexpr UINT kIdsAllowMultipleToDoProperty = 3715;          // "_PET2_LOCAL_ALLOWMULTIPLETODO"
inline constexpr UINT kIdsAllowManualRevisionProperty = 3717;        // "_PET2_LOCAL_ALLOWMANUALCREVISION"
inline constexpr UINT kIdsStateRetainRevisionProperty = 3719;        // "_PET2_LOCAL_RETAINREVISIONAFTERWFEND"
inline constexpr UINT kIdsDocStatusTextProperty = 3721;              // "_PET2_LOCAL_DOCSTATUSTEXT"
inline constexpr UINT kIdsDocToDoActionProperty = 3723;              // "_PET2_LOCAL_DOCTODOACTION"
inline constexpr UINT kIdsDocIconIndexProperty = 3725;               // "_PET2_LOCAL_DOCICONINDEX"
// The access type under which a to-do person edits the document's content.
inline constexpr LONG kEditContentAccess = 1;

// Names of the definition's class, property set, properties and name bases.
inline constexpr UINT kIdsDefinitionBaseName = 3745;              // "KSWorkflowDef"
inline constexpr UINT kIdsDefinitionDisplayBaseName = 3746;       // "New Workflow Definition"
inline constexpr UINT kIdsDefinitionClass = 3747;                 // "KSWorkflowDef"
inline constexpr UINT kIdsDefinitionPropertySet = 3749;           // "KSWorkflowDefPropertySet"
inline constexpr UINT kIdsDefinitionDescriptionProperty = 3751;   // "_PET2_LOCAL_DESCRIPTION"
inline constexpr UINT kIdsManagerSelectionProperty = 3753;        // "_PET2_LOCAL_WFMANOPT"
// The keys of the privileges every definition has, each joined to the definition's internal name.
inline constexpr const char16_t* kDefinitionPrivilegeKeys[] = {u"_CONFIGURABLE_WORKFLOW_REASSIGN",
                                                               u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN",
                                                               u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT"};

// Names of the property assignment's class, its property set and its properties.
inline constexpr UINT kIdsValueProperty = 2104;               // "_PET2_LOCAL_VALUE"
inline constexpr UINT kIdsAssignmentClass = 3877;             // "ICPropertyAssignment"
inline constexpr UINT kIdsAssignmentPropertySet = 3879;       // "ICPropertyAssignmentPropertySet"
inline constexpr UINT kIdsAssignmentBaseName = 3881;          // "PropertyAssignment"
inline constexpr UINT kIdsAssignmentDisplayBaseName = 3882;   // "New Property Assignment"

// Names of the project workflow's classes, property sets, properties and name bases (beside those it shares with
// the document workflow's).
inline constexpr UINT kIdsProjectDefinitionBaseName = 3826;        // "KSProjectWorkflowDef"
inline constexpr UINT kIdsProjectDefinitionDisplayBaseName = 3827;  // "New Project Workflow Definition"
inline constexpr UINT kIdsProjectWorkflowPropertySet = 3838;       // "KSProjectWorkflowPropertySet"
inline constexpr UINT kIdsProjectWorkflowDefClass = 3856;          // "ICProjectWorkflowDef"
inline constexpr UINT kIdsProjectWorkflowDefPropertySet = 3857;    // "ICProjectWorkflowDefPropertySet"
inline constexpr UINT kIdsAllowMultipleManagersProperty = 3860;    // "_PET2_LOCAL_ALLOWMULTIPLEMANAGERS"
inline constexpr UINT kIdsProjStatusTextProperty = 3862;           // "_PET2_LOCAL_PROJSTATUSTEXT"
inline constexpr UINT kIdsProjToDoActionProperty = 3864;           // "_PET2_LOCAL_PROJTODOACTION"
inline constexpr UINT kIdsProjectStateClass = 3866;                // "ICProjectWorkflowState"
inline constexpr UINT kIdsProjectStatePropertySet = 3867;          // "ICProjectWorkflowStatePropertySet"
inline constexpr UINT kIdsProjectTransitionClass = 3869;           // "ICProjectWorkflowTransition"
inline constexpr UINT kIdsProjectTransitionPropertySet = 3870;     // "ICProjectWorkflowTransitionPropertySet"
inline constexpr UINT kIdsSyncLocalWorkspaceProperty = 3905;       // "_PET2_LOCAL_SYNCLOCALWORKSPACE"
inline constexpr UINT kIdsDocumentWFStateProperty = 3906;          // "_PET2_LOCAL_DOCUMENTWFSTATE"
inline constexpr UINT kIdsAssignToDoPersonProperty = 3907;         // "_PET2_LOCAL_ASSIGNTODOPER"

// Names of the project definition's class, property set, properties and name bases.
inline constexpr UINT kIdsProjectBaseName = 3901;                  // "KSProjectDefinition"
inline constexpr UINT kIdsProjectDisplayBaseName = 3902;           // "New Project Definition"
inline constexpr UINT kIdsProjectClass = 3903;                     // "ICProjectDefinition"
inline constexpr UINT kIdsAllowTopLevelProperty = 3904;            // "_PET2_LOCAL_ALLOWTOPLEVEL"
inline constexpr UINT kIdsProjectPropertySet = 3855;               // "ICProjectDefinitionPropertySet"
// The key of the privilege every project definition has, joined to the definition's internal name.
inline constexpr const char16_t* kProjectPrivilegeKeys[] = {u"_PROJECT_WORKFLOW_REROUTE_WITHIN"};

}  // namespace edm
