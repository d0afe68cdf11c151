// The document model's property sets: name, display name, the default property location of the set and its
// definitions in order (coded name, display name, type code, size, location; -1 = the set's default).
#include "edm/KsSchemaTables.h"

#include <iterator>
#include <string_view>

namespace edm {

namespace {

constexpr KsPropertyRow kKSWorkListPropertySet[] = {
    {u"_PET0_LOCAL_EMAILADDRESS", u"Email Address", 1, 256, -1},
    {u"_PET0_LOCAL_USERINITIALS", u"User initials", 1, 256, -1},
};
constexpr KsPropertyRow kKSWorkPackagePropertySet[] = {
    {u"_PET2_LOCAL_MAINTAINHISTORY", u"Maintain History", 7, 2, -1},
    {u"_PET2_LOCAL_RETAINHISTORY", u"Retain History", 7, 2, -1},
    {u"%XC4800A08716F11D1B47B000000000000*.KSWorkPackageStatePropertySet._WPSTATE", u"Work Area State", 4, 4, -1},
    {u"_PET2_LOCAL_WIM", u"Work Isolation Mode", 7, 2, -1},
    {u"_PET2_LOCAL_ONIMPORTDOCUMENT", u"On Import Document", 4, 4, -1},
    {u"%XC4800A08716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME", u"Work Area State Name", 1, 256, -1},
};
constexpr KsPropertyRow kKSWorkPackageTemplatePropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Work Area Template Description", 1, 256, -1},
    {u"_PET2_LOCAL_MAINTAINHISTORY", u"Maintain History", 7, 2, -1},
    {u"_PET2_LOCAL_RETAINHISTORY", u"Retain History", 7, 2, -1},
    {u"_PET2_LOCAL_VAULTLEVELALLOWED", u"Vault Level Allowed", 7, 2, -1},
    {u"_PET2_LOCAL_WIM", u"Work Isolation Mode", 7, 2, -1},
    {u"_PET2_LOCAL_ONIMPORTDOCUMENT", u"On Import Document", 4, 4, -1},
};
constexpr KsPropertyRow kKSWorkPackageStatePropertySet[] = {
    {u"_PET2_LOCAL_WPSTATE", u"Work Area State", 4, 4, -1},
    {u"_PET2_LOCAL_REQUIRECHANGETHROUGHSUBWP", u"Require Change Through Sub WA", 7, 2, -1},
};
constexpr KsPropertyRow kKSWorkPackageTransitionPropertySet[] = {
    {u"_PET2_LOCAL_WPCHANGEDDOCSACTION", u"Work Area Changed Documents Transition Action", 4, 4, -1},
    {u"_PET2_LOCAL_CREATEBASELINE", u"Create Baseline", 7, 2, -1},
    {u"_PET2_LOCAL_CREATETARGETBASELINE", u"Create Target Baseline", 7, 2, -1},
    {u"_PET2_LOCAL_WPUNCHANGEDDOCSACTION", u"Work Area Unchanged Documents Transition Action", 4, 4, -1},
    {u"_PET2_LOCAL_PICTUREINDEX", u"Picture Index", 4, 4, -1},
};
constexpr KsPropertyRow kKSWorkflowConditionPropertySet[] = {
    {u"_PET2_LOCAL_OPERATOR", u"Operator", 4, 4, -1},
    {u"_PET2_LOCAL_VALUE", u"Value", 1, 256, -1},
    {u"_PET2_LOCAL_SCOPE", u"Workflow Condition Scope", 4, 4, -1},
    {u"_PET2_LOCAL_CANBEOVERRIDDEN", u"Workflow condition can be overridden.", 7, 2, -1},
    {u"_PET2_LOCAL_EXPLANATION", u"Workflow Condition Explanation", 1, 256, -1},
};
constexpr KsPropertyRow kKSWorkflowStatePropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow State Description", 1, 256, -1},
    {u"_PET2_LOCAL_COLOR", u"Workflow State Color", 4, 4, -1},
    {u"_PET2_LOCAL_TYPE", u"Workflow State Type", 4, 4, -1},
    {u"_PET2_LOCAL_ACCESSTYPE", u"What a to-do person can do with the document's data in this workflow state", 4, 4,
     -1},
    {u"_PET2_LOCAL_MANAGERANDTODOPER", u"Manager and to-do person option", 4, 4, -1},
    {u"_PET2_LOCAL_ALLOWMULTIPLETODO", u"Allow to select multiple to-do persons for this workflow state", 7, 2, -1},
    {u"_PET2_LOCAL_ALLOWMANUALCREVISION", u"Workflow state allows manual creation of revisions.", 7, 2, -1},
    {u"_PET2_LOCAL_RETAINREVISIONAFTERWFEND",
     u"Workflow state revisions are retained after the workflow has completed.", 7, 2, -1},
    {u"_PET2_LOCAL_NEWREVISIONNUMBERING", u"New Revision Numbering", 4, 4, -1},
    {u"_PET2_LOCAL_DOCSTATUSTEXT", u"Document status text in this workflow state", 1, 256, -1},
    {u"_PET2_LOCAL_DOCTODOACTION", u"To-do action for a document in this workflow state", 1, 256, -1},
    {u"_PET2_LOCAL_DOCICONINDEX", u"Icon index for a document in this workflow state", 4, 4, -1},
};
constexpr KsPropertyRow kKSWorkflowTransitionPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow Transition Description", 1, 256, -1},
    {u"_PET2_LOCAL_ICONINDEX", u"Workflow Transition Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_EQUIVALENCETYPE", u"How equivalent transitions are determined", 4, 4, -1},
    {u"_PET2_LOCAL_EQUIVALENCETAG", u"Equivalence Tag", 1, 256, -1},
    {u"_PET2_LOCAL_CREATENEWREVISION", u"Create new revision when this workflow transition is executed", 7, 2, -1},
    {u"_PET2_LOCAL_RETAINREVISIONAFTERWFEND",
     u"Workflow state revisions are retained after the workflow has completed.", 7, 2, -1},
    {u"_PET2_LOCAL_NEWREVISIONNUMBERING", u"New Revision Numbering", 4, 4, -1},
    {u"_PET2_LOCAL_EVALFILTERCONDITIONS", u"Evaluate Filter Conditions", 7, 2, -1},
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_ILOCKLOGICALOR", u"Interlock Filter Logical OR", 7, 2, -1},
};
constexpr KsPropertyRow kKSWorkflowDefPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow Definition Description", 1, 256, -1},
    {u"_PET2_LOCAL_WFMANOPT", u"The way workflow managers are determined for this workflow definition", 4, 4, -1},
};
constexpr KsPropertyRow kKSFSObjectPropertySet[] = {
    {u"_PET4_LOCAL_CREATED", u"Creation Time", 8, 8, 1},
    {u"_PET4_LOCAL_CREATEDBY", u"Created By", 1, 64, -1},
    {u"_PET1_LOCAL_MODIFIED", u"Modification Time", 8, 8, 1},
    {u"_PET1_LOCAL_MODIFIEDBY", u"Modified By", 1, 64, -1},
    {u"_PET2_LOCAL_SIZE", u"Size", 4, 4, 1},
    {u"_PET4_LOCAL_ISFOLDER", u"Is Folder", 7, 2, -1},
    {u"_PET1_LOCAL_FILETYPE", u"File Type", 1, 256, 1},
    {u"_PET4_LOCAL_IMPORTEDFROM", u"Imported From", 1, 256, -1},
    {u"_PET2_LOCAL_ARCHIVE", u"Archive", 7, 2, -1},
    {u"_PET3_REMOTE_ICONINDEX", u"Icon Index", 4, 4, -1},
    {u"_PET4_LOCAL_IMPORTEDFROMPATH", u"Imported From Path", 1, 256, -1},
};
constexpr KsPropertyRow kKSVersionablePropertySet[] = {
    {u"_PET2_REMOTE_VERSIONNUMBER", u"Revision Number", 1, 64, -1},
    {u"_PET2_REMOTE_VERSIONNAME", u"Revision Name", 1, 128, -1},
    {u"_PET3_REMOTE_WORKPACKAGE", u"Work Area", 1, 128, -1},
    {u"_PET3_REMOTE_UNDERREVISIONBY", u"Under Revision By", 1, 128, -1},
    {u"_PET3_REMOTE_ISUNDERREVISION", u"Is Under Revision", 7, 2, -1},
    {u"_PET3_REMOTE_CONTEXTPATH", u"Context Path", 1, 256, -1},
    {u"_PET2_REMOTE_SUBMITRELEASECONTEXT", u"Submit Release Context", 1, 256, -1},
    {u"_PET2_REMOTE_SUBMITRELEASEPERSON", u"Submit Release Person", 1, 256, -1},
    {u"_PET2_REMOTE_SUBMITRELEASEDATETIME", u"Submit Release Date Time", 8, 8, -1},
    {u"_PET2_REMOTE_SUBMITPERSON", u"Submit Person", 1, 256, -1},
    {u"_PET2_REMOTE_SUBMITDATETIME", u"Submit Date Time", 8, 8, -1},
    {u"_PET3_REMOTE_WORKPACKAGEPATH", u"Work Area Path", 1, 256, -1},
    {u"_PET2_REMOTE_CHANGED", u"Changed", 7, 2, -1},
    {u"_PET2_REMOTE_SUBMITTEDFROMWLOF", u"Submitted from To-Do List Of", 1, 128, -1},
    {u"_PET3_REMOTE_WC_CREATEDBY", u"Working Copy Created By", 1, 128, -1},
    {u"%X14DD99E1520311D10000000000000000*", u"Revision ID", 1, 256, -1},
};
constexpr KsPropertyRow kKSDocumentWorkFlowPropertySet[] = {
    {u"_PET2_REMOTE_STATUS", u"Status Flags", 4, 4, -1},
    {u"_PET2_REMOTE_TODOACTION", u"To-Do Action", 1, 256, -1},
    {u"_PET2_REMOTE_TODOPERSON", u"To-Do Person", 1, 256, -1},
    {u"_PET2_REMOTE_MANAGER", u"Manager", 1, 256, -1},
    {u"_PET2_REMOTE_COMMENT", u"Comment", 1, 256, -1},
    {u"_PET2_REMOTE_STATUSTEXT", u"Status", 1, 256, -1},
};
constexpr KsPropertyRow kKSProjectWorkflowPropertySet[] = {
    {u"_PET2_LOCAL_STATUS", u"Status Flags", 4, 4, -1}, {u"_PET2_LOCAL_TODOACTION", u"To-Do Action", 1, 256, -1},
    {u"_PET2_LOCAL_MANAGER", u"Manager", 1, 256, -1},   {u"_PET2_LOCAL_COMMENT", u"Comment", 1, 256, -1},
    {u"_PET2_LOCAL_STATUSTEXT", u"Status", 1, 256, -1},
};
constexpr KsPropertyRow kKSRetentionControlPropertySet[] = {
    {u"_PET0_REMOTE_EXPIRATIONDATE", u"Expiration Date", 8, 8, -1},
    {u"_PET0_REMOTE_REMOVELOCALCOPY", u"Remove Local Copy", 7, 2, -1},
    {u"_PET0_REMOTE_RESTRICTEDACCESSDATE", u"Restricted Access Date", 8, 8, -1},
    {u"_PET0_REMOTE_RETENTIONMODIFIED", u"Retention Modified", 8, 8, -1},
    {u"_PET0_REMOTE_RETENTIONMODIFIEDBY", u"Retention Modified By", 1, 256, -1},
};
constexpr KsPropertyRow kICProjectCopyPropertySet[] = {
    {u"_PET2_LOCAL_ACTIVESTATUS", u"Active Status", 4, 4, -1},
    {u"_PET2_LOCAL_MASTERMODIFIED", u"Modification Time", 8, 8, -1},
    {u"_PET2_LOCAL_CNCE_OPTIONS", u"Concurrent Engineering Options", 4, 4, -1},
    {u"_PET0_LOCAL_WPCREORDERCOMMENT", u"Reordering Comment", 1, 256, -1},
};
constexpr KsPropertyRow kTWRenditionPropertySet[] = {
    {u"_PET2_LOCAL_PAGELAYOUT", u"Page Layout", 1, 256, -1},
    {u"_PET2_LOCAL_PAGESIZE", u"Page Size", 1, 256, -1},
    {u"_PET2_LOCAL_PAGEORIENTATION", u"Page Orientation", 1, 256, -1},
    {u"_PET2_LOCAL_PENSETTINGSFILE", u"Pen Settings File", 1, 256, -1},
    {u"_PET2_LOCAL_RENDERCOLOR", u"Render Color", 1, 256, -1},
    {u"_PET0_LOCAL_VIEWERDATA", u"Viewer Data", 1, 256, -1},
    {u"_PET2_LOCAL_FORMAT", u"Format", 1, 256, -1},
    {u"_PET2_LOCAL_RESULT", u"Result", 1, 256, -1},
    {u"_PET2_LOCAL_ESIGNATURES", u"e-Signatures", 11, 0, -1},
    {u"_PET2_LOCAL_XOD_RESOLUTION", u"XOD Resolution", 3, 0, -1},
    {u"_PET2_LOCAL_PRINTING_QUALITY", u"Printing Quality", 3, 0, -1},
    {u"_PET2_LOCAL_LAYERTRANSTABLE", u"Layer Translation table", 1, 256, -1},
};
constexpr KsPropertyRow kKSContentSearchPropertySet[] = {
    {u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", u"<Document Content>", 11, 0, -1},
    {u"_PET0_REMOTE_SEARCHMEMOFIELDS", u"<Memo Content>", 11, 0, -1},
    {u"_PET0_REMOTE_SEARCHTEXTANDMEMOFIELDS", u"<Text and Memo Content>", 11, 0, -1},
    {u"_PET0_REMOTE_SEARCHTEXTANDALLCONTENT", u"<Text and All Content>", 11, 0, -1},
};
constexpr KsPropertyRow kKSEnvironmentPropertySet[] = {
    {u"_PET2_LOCAL_LASTCHANGED", u"Last Changed", 8, 8, -1},
    {u"_PET2_LOCAL_INPROGRESS", u"In Progress", 7, 2, -1},
    {u"_PET2_LOCAL_STATUSDESC_REGULAR", u"StatusDesc_Regular", 1, 256, -1},
    {u"_PET2_LOCAL_STATUSDESC_CHECKEDOUTFROM", u"StatusDesc_CheckedOutFrom", 1, 256, -1},
    {u"_PET2_LOCAL_STATUSDESC_CHECKEDOUTTO", u"StatusDesc_CheckedOutTo", 1, 256, -1},
    {u"_PET2_LOCAL_STATUSDESC_SHADOW", u"StatusDesc_Shadow", 1, 256, -1},
};
constexpr KsPropertyRow kKSDocumentTypePropertySet[] = {
    {u"_PET2_LOCAL_VNMOMENT", u"Version Number Moment", 4, 4, -1},
    {u"_PET2_LOCAL_VNSYSTEM", u"Revision Number System", 4, 4, -1},
    {u"_PET2_LOCAL_VNNUMBERING_BASE", u"Base Revision Numbering", 4, 4, -1},
    {u"_PET2_LOCAL_VNNUMBERING_1ST", u"First Level Revision Numbering", 4, 4, -1},
    {u"_PET2_LOCAL_VNNUMBERING_SUBS", u"Subsequent Level Revision Numbering", 4, 4, -1},
    {u"_PET2_LOCAL_BLANKFIRSTVERSION_BASE", u"Base Level Blank First Revision", 7, 2, -1},
    {u"_PET2_LOCAL_BLANKFIRSTVERSION_1ST", u"First Level Blank First Revision", 7, 2, -1},
    {u"_PET2_LOCAL_BLANKFIRSTVERSION_SUBS", u"Subsequent Level Blank First Revision", 7, 2, -1},
    {u"_PET2_LOCAL_VERSIONSEPARATOR", u"Revision Separator", 1, 1, -1},
    {u"_PET2_LOCAL_BLANKCODE", u"Blank Code", 1, 1, -1},
    {u"_PET2_LOCAL_WIZARDFLAGS", u"Wizard Flags", 4, 4, -1},
    {u"_PET2_LOCAL_WFCONTROLFLAGS", u"Workflow Control Flags", 4, 4, -1},
    {u"_PET2_LOCAL_TBUF", u"Title Block Update Flags", 4, 4, -1},
    {u"_PET2_LOCAL_INCREVONQUICKCHANGE", u"Increase Revision on Quick Change", 7, 2, -1},
    {u"_PET2_LOCAL_RESETREVONREPLACEMENT", u"Reset Revision on Replacement", 7, 2, -1},
    {u"_PET2_LOCAL_ISHYBRIDDOCTYPE", u"This document type supports hybrid documents.", 7, 2, -1},
    {u"_PET2_LOCAL_DEFDUPRULES", u"Default Duplication Rules", 4, 4, -1},
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
    {u"_PET2_LOCAL_AVAILABILITY", u"Availability", 4, 4, -1},
    {u"_PET2_LOCAL_DERIVATIVE_STATE", u"Initial Workflow State After Derive", 4, 4, -1},
    {u"_PET2_LOCAL_REVBEHONREPLACEMENT", u"Revision Behavior on Replace", 4, 4, -1},
    {u"_PET2_LOCAL_INCREASEVERONINITIALSUBMIT", u"Increase Version Number When Releasing Initial Revision", 7, 2, -1},
    {u"_PET2_LOCAL_INCREASEVERONINITIALRELEASEFROMWA",
     u"Increase Version Number When Releasing Initial Revision from Work Area", 7, 2, -1},
    {u"_PET2_LOCAL_RESTORED_STATE", u"Initial Workflow State After Version Restore", 4, 4, -1},
    {u"_PET2_LOCAL_WORKFLOWTYPE", u"Preferable workflow type", 4, 4, -1},
    {u"_PET2_LOCAL_CONFIGKEYWORDS", u"Configurable KeyWords", 1, 256, -1},
    {u"_PET2_LOCAL_EXCLUDE_HARDTOREAD_CHARS", u"Exclude Hard-to-read Characters From Revision Numbering", 7, 2, -1},
    {u"_PET2_LOCAL_HYBRID_FILENAME_POSTFIX", u"File Name Postfix to use on Conversion to Hybrid", 1, 256, -1},
    {u"_PET2_LOCAL_MULTIPLE_LAYOUT_TTLBLK_SUPPORT", u"Multiple Layout Titleblock support", 7, 2, -1},
    {u"_PET2_LOCAL_CNCE_DEFAULT_OPTION", u"Default Concurrent Engineering Option", 4, 4, -1},
};
constexpr KsPropertyRow kKSDocumentTemplatePropertySet[] = {
    {u"_PET2_LOCAL_DEFAULTEXTENSION", u"Default Extension", 1, 256, -1},
    {u"_PET2_LOCAL_SIZE", u"Template Size", 4, 8, -1},
    {u"_PET2_LOCAL_MODIFIED", u"Modified", 8, 8, -1},
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
    {u"*XC48009A0716F11D1B47B000000000000%", u"Document Type ID", 1, 256, -1},
};
constexpr KsPropertyRow kKSFolderTypePropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
    {u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_ONLY4PROJECTS", u"Use for projects only", 7, 2, -1},
    {u"_PET2_LOCAL_ALLOWSFS", u"Allow folders of this type to support SFS", 7, 2, -1},
};
constexpr KsPropertyRow kKSConfigurableFolderPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
};
constexpr KsPropertyRow kKSWorkflowInterlockPropertySet[] = {
    {u"_PET4_LOCAL_ISPROJECTINTERLOCK", u"Is Project Interlock", 7, 2, -1},
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
    {u"_PET2_LOCAL_SOURCEOBJECTS", u"Source Objects", 4, 4, -1},
    {u"_PET2_LOCAL_LOGICALSCOPE", u"Scope", 4, 4, -1},
};
constexpr KsPropertyRow kKSProjectWorkflowInterlockPropertySet[] = {
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
};
constexpr KsPropertyRow kKSDocumentWorkflowInterlockPropertySet[] = {
    {u"_PET2_LOCAL_WILDCARD", u"Wildcard", 1, 256, -1},
    {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", u"Show Out-of-Scope Documents", 7, 2, -1},
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
};
constexpr KsPropertyRow kICWorkflowInterlockConditionPropertySet[] = {
    {u"_PET2_LOCAL_ILOCKNAME", u"Interlock Name", 1, 256, -1},
    {u"_PET2_LOCAL_ILOCKLOCATION", u"Interlock Location", 4, 4, -1},
    {u"_PET2_LOCAL_ILOCKDEFRESULT", u"Interlock Evaluation Default Result", 7, 2, -1},
};
constexpr KsPropertyRow kICProjectDefinitionPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Description", 1, 256, -1},
    {u"_PET2_LOCAL_ALLOWTOPLEVEL", u"Allow for top level project", 7, 2, -1},
};
constexpr KsPropertyRow kICProjectWorkflowDefPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow Definition Description", 1, 256, -1},
    {u"_PET2_LOCAL_WFMANOPT", u"The way workflow managers are determined for this workflow definition", 4, 4, -1},
};
constexpr KsPropertyRow kICProjectWorkflowStatePropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow State Description", 1, 256, -1},
    {u"_PET2_LOCAL_COLOR", u"Workflow State Color", 4, 4, -1},
    {u"_PET2_LOCAL_TYPE", u"Workflow State Type", 4, 4, -1},
    {u"_PET2_LOCAL_MANAGERANDTODOPER", u"Manager and to-do person option", 4, 4, -1},
    {u"_PET2_LOCAL_ALLOWMULTIPLEMANAGERS", u"Allow to select multiple managers for this workflow state", 7, 2, -1},
    {u"_PET2_LOCAL_PROJSTATUSTEXT", u"Project status text in this workflow state", 1, 256, -1},
    {u"_PET2_LOCAL_PROJTODOACTION", u"To-do action for project in this workflow state", 1, 256, -1},
};
constexpr KsPropertyRow kICProjectWorkflowTransitionPropertySet[] = {
    {u"_PET2_LOCAL_DESCRIPTION", u"Workflow Transition Description", 1, 256, -1},
    {u"_PET2_LOCAL_ICONINDEX", u"Workflow Transition Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_EQUIVALENCETYPE", u"How equivalent transitions are determined", 4, 4, -1},
    {u"_PET2_LOCAL_EQUIVALENCETAG", u"Equivalence Tag", 1, 256, -1},
    {u"_PET2_LOCAL_EVALFILTERCONDITIONS", u"Evaluate Filter Conditions", 7, 2, -1},
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_ILOCKLOGICALOR", u"Interlock Filter Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_SYNCLOCALWORKSPACE", u"Sync Local Workspace", 7, 2, -1},
    {u"_PET2_LOCAL_DOCUMENTWFSTATE", u"Workflow State For Project Documents", 4, 4, -1},
    {u"_PET2_LOCAL_ASSIGNTODOPER", u"Assign Project Documents To", 1, 256, -1},
};
constexpr KsPropertyRow kICPropertyAssignmentPropertySet[] = {
    {u"%X53FCE713CB8D4B4982BB1D467FEB6951*.*X04950700ED4F11D0B37E000000000000%.CommonPropertySet._INTERNALNAME",
     u"Property set name", 1, 256, -1},
    {u"%X53FCE713CB8D4B4982BB1D467FEB6951*.CommonPropertySet._INTERNALNAME", u"Property name", 1, 256, -1},
    {u"_PET2_LOCAL_VALUE", u"Value", 1, 256, -1},
};
constexpr KsPropertyRow kKSBaselinePropertySet[] = {
    {u"_PET2_LOCAL_CONTEXT", u"Context", 8, 8, -1},
    {u"_PET2_LOCAL_COMMENTS", u"Comments", 1, 256, -1},
};
constexpr KsPropertyRow kKSStoredSearchQueryPropertySet[] = {
    {u"_PET2_LOCAL_WILDCARD", u"Wildcard", 1, 256, -1},
    {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", u"Show Out-of-Scope Documents", 7, 2, -1},
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_CONTEXTGLOBAL", u"Context Is Global", 7, 2, -1},
    {u"_PET2_LOCAL_SORTON", u"Sort On", 4, 4, -1},
    {u"_PET2_LOCAL_PUBLISHED", u"Published", 7, 2, -1},
    {u"_PET2_LOCAL_CAPTION", u"Start Page Caption", 1, 255, -1},
    {u"_PET2_LOCAL_ALLOWQUICKSEARCH", u"Allow Quick Search", 7, 2, -1},
    {u"_PET2_LOCAL_DEFQSOPERATOR", u"Default Quick Search Operator", 4, 4, -1},
    {u"_PET2_LOCAL_SHOWPROPFILTERS", u"Show Property Filters", 7, 2, -1},
    {u"_PET2_LOCAL_EDITPROPFILTERS", u"Allow Edit Property Filters", 7, 2, -1},
    {u"_PET2_LOCAL_SEARCHAREA", u"Search Area", 4, 4, -1},
    {u"_PET2_LOCAL_LIMITTOFOLDERPATH", u"Limit To Folder Path", 1, 255, -1},
    {u"_PET2_LOCAL_INCDOCSCHANGEDSINCE", u"Only Include Documents Changed Since", 8, 8, -1},
    {u"_PET2_LOCAL_INCLUDEHYBRIDPARTS", u"Include Hybrid Parts", 7, 2, -1},
    {u"_PET2_LOCAL_INCOBJECTSCHANGEDSINCE", u"Only Include Objects Changed Since", 8, 8, -1},
};
constexpr KsPropertyRow kKSFolderPropertySet[] = {
    {u"*class%.CommonPropertySet._INTERNALNAME", u"Folder Type Internal Name", 1, 256, -1},
    {u"*class%.CommonPropertySet._DISPLAYNAME", u"Folder Type", 1, 256, -1},
    {u"*XC4800880716f11d1b47b000000000000%", u"Parent Folder ID", 1, 256, -1},
    {u"*class%.*X20562E0CDAB9492981078D9437C3B617%", u"Folder Type ID", 1, 256, -1},
    {u"_PET0_LOCAL_GLOBALID", u"Global ID", 1, 256, -1},
    {u"_PET3_LOCAL__WORKFLOW_PROJECT", u"Project Definition ID", 1, 256, -1},
};
constexpr KsPropertyRow kKSArchivePropertySet[] = {
    {u"_PET0_LOCAL_ARC_LOCATION", u"UNC path to archive location", 1, 256, -1},
    {u"_PET0_LOCAL_ARC_FORMAT", u"Format of the ODBC metadata database", 1, 256, -1},
    {u"_PET0_LOCAL_ARC_LAST", u"Start of the last archive operation", 8, 8, -1},
    {u"_PET0_LOCAL_ARC_VERSIONS", u"What versions where archived", 4, 4, -1},
};
constexpr KsPropertyRow kTWSharedFolderPropertySet[] = {
    {u"_PET0_LOCAL_WSLOCATION", u"Workspace location", 1, 256, -1},
    {u"_PET0_LOCAL_AUTOSYNC", u"Enable automatic synchronization", 7, 2, -1},
    {u"_PET0_LOCAL_SHOW_UI_ON_NEWDOCUMENT", u"Show wizard on creation of new document", 7, 2, -1},
    {u"_PET0_LOCAL_DELETEWS_WHEN_RELEASEDWF", u"Delete document from WS when released from WF", 7, 2, -1},
};
constexpr KsPropertyRow kKSViewerPropertySet[] = {
    {u"_PET0_LOCAL_VIEWERDATA", u"Viewer Data", 1, 256, -1},
};
constexpr KsPropertyRow kKSDocumentPropertySet[] = {
    {u"*class%.CommonPropertySet._INTERNALNAME", u"Document Type Internal Name", 1, 256, -1},
    {u"*class%.CommonPropertySet._DISPLAYNAME", u"Document Type", 1, 256, -1},
    {u"_PET0_LOCAL_VIEWERDATA", u"Viewer Data", 1, 256, -1},
    {u"_PET2_LOCAL_THUMBNAIL_UPDATED", u"Thumbnail Updated", 8, 8, -1},
    {u"_PET2_LOCAL_ISHYBRID", u"Is Hybrid", 4, 4, 2},
    {u"*XC4800881716f11d1b47b000000000000%", u"Parent Folder ID", 1, 256, -1},
    {u"*class%.*XC4800981716F11D1B47B000000000000%", u"Document Type ID", 1, 256, -1},
    {u"_PET0_REMOTE_DOCLOCKID", u"Document Lock ID", 1, 256, -1},
    {u"_PET2_LOCAL_HAS_REDLINES", u"Has Redlines", 7, 2, -1},
    {u"_PET0_LOCAL_GLOBALID", u"Global ID", 1, 256, -1},
    {u"_PET2_LOCAL_RENDITION_UPDATED", u"Rendition Updated", 8, 8, -1},
    {u"_PET2_LOCAL_RENDITIONREDLINES_UPDATED", u"Rendition Redlines Updated", 8, 8, -1},
    {u"_PET2_LOCAL_ESIGNATURES", u"e-Signatures", 11, 0, -1},
    {u"_PET2_LOCAL_HAS_RENDITION_REDLINES", u"Has Rendition Redlines", 7, 2, -1},
    {u"_PET2_LOCAL_APPROVALREASON", u"Approval Reason", 1, 256, -1},
    {u"%X14DD99E1520311D10000000000000000*", u"Revision ID", 1, 256, -1},
    {u"_PET0_REMOTE_LOCKPACKNAME", u"Locked by Portal Package", 1, 256, -1},
    {u"_PET2_REMOTE_ISCHANGEDBYPORTAL", u"Is Changed By Portal", 7, 2, -1},
    {u"_PET2_LOCAL_ANVIL_ID1", u"Anvil ID (part 1)", 1, 256, -1},
    {u"_PET2_LOCAL_ANVIL_ID2", u"Anvil ID (part 2)", 1, 256, -1},
    {u"_PET2_LOCAL_ANVIL_URL1", u"Anvil URL (part 1)", 1, 256, -1},
    {u"_PET2_LOCAL_ANVIL_URL2", u"Anvil URL (part 2)", 1, 256, -1},
    {u"_PET0_LOCAL_WAITINGPCPRIORITY", u"Waiting PC Priority", 4, 4, -1},
    {u"_PET0_LOCAL_NUMOFWAITINGPCS", u"Number of Waiting PCs", 4, 4, -1},
};
constexpr KsPropertyRow kKSNavigationViewPropertySet[] = {
    {u"_PET2_LOCAL_ALLOWHISTORYMODE", u"Allow History Mode", 7, 2, -1},
    {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", u"Show Out-of-Scope Documents", 7, 2, -1},
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_SEARCHAREA", u"Search Area", 4, 4, -1},
    {u"_PET2_LOCAL_LIMITTOFOLDERPATH", u"Limit To Folder Path", 1, 255, -1},
    {u"_PET2_LOCAL_FLEXIBLEDEPTH", u"Flexible Depth Mode", 7, 2, -1},
};
constexpr KsPropertyRow kKSPropertyFilterPropertySet[] = {
    {u"_PET2_LOCAL_OPERATOR", u"Operator", 4, 4, -1},
    {u"_PET2_LOCAL_VALUE", u"Value", 1, 256, -1},
};
constexpr KsPropertyRow kKSNavigationLevelPropertySet[] = {
    {u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_INCLUDENOTCATEGORISED", u"Include Not Categorized", 7, 2, -1},
};
constexpr KsPropertyRow kKSDocRefTypePropertySet[] = {
    {u"_PET2_LOCAL_SETBYHAND", u"Set by Hand", 7, 2, -1},
    {u"_PET2_LOCAL_ALLOWORPHAN", u"Allow Orphan", 7, 2, -1},
    {u"_PET2_LOCAL_COPYWITHPARENT", u"Copy with Parent", 7, 2, -1},
    {u"_PET2_LOCAL_ISPART", u"Is Part", 7, 2, -1},
    {u"_PET2_LOCAL_TYPEOFDOCREFTYPE", u"Type", 4, 4, -1},
    {u"_PET2_LOCAL_DOCREFTYPEOPTIONS", u"Options", 4, 4, -1},
};
constexpr KsPropertyRow kKSFieldPathDefinitionPropertySet[] = {
    {u"_PET2_LOCAL_DRAGDROPALLOWED", u"Drag and Drop Allowed", 7, 2, -1},
    {u"_PET2_LOCAL_USERCANCHANGEDOCNAME", u"User Can Change Document Name", 7, 2, -1},
    {u"_PET2_LOCAL_DISABLEKSFOLDER", u"Disable Normal Folder", 7, 2, -1},
};
constexpr KsPropertyRow kKSFieldPathLevelPropertySet[] = {
    {u"_PET2_LOCAL_CANCREATEFOLDER", u"Can Create New Folders", 7, 2, -1},
    {u"_PET2_LOCAL_ISBRANCHPOINT", u"Is Branch Point", 7, 2, -1},
    {u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_REQUIRED", u"Required", 7, 2, -1},
    {u"_PET2_LOCAL_DISABLEKSFOLDER", u"Disable Normal Folder", 7, 2, -1},
};
constexpr KsPropertyRow kKSFieldPathBranchPropertySet[] = {
    {u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4, -1},
    {u"_PET2_LOCAL_DISABLEKSFOLDER", u"Disable Normal Folder", 7, 2, -1},
};
constexpr KsPropertyRow kKSFieldPathNamePartPropertySet[] = {
    {u"_PET2_LOCAL_MINCHARS", u"Minimum Number Of Characters", 4, 4, -1},
    {u"_PET2_LOCAL_MAXCHARS", u"Maximum Number Of Characters", 4, 4, -1},
    {u"_PET2_LOCAL_SEPARATOR", u"Separator", 1, 256, -1},
    {u"_PET2_LOCAL_FILLCHARACTER", u"Fill Character", 1, 256, -1},
    {u"_PET2_LOCAL_ISSEQUENCENUMBER", u"Is Sequence Number", 7, 2, -1},
};
constexpr KsPropertyRow kKSDocRefViewPropertySet[] = {
    {u"_PET2_LOCAL_INCLUDEREFERENCED", u"Include Referenced", 4, 4, -1},
    {u"_PET2_LOCAL_DOCREFDIRECTION", u"DocRef Direction", 4, 4, -1},
};
constexpr KsPropertyRow kKSDocPresentationsViewPropertySet[] = {
    {u"_PET2_LOCAL_INCLUDEPRESENTATIONS", u"Include Presentations", 7, 2, -1},
    {u"_PET2_LOCAL_DOCFILEEXTMATCHFILTER", u"Document File Extension Filter", 1, 256, -1},
    {u"_PET2_LOCAL_PRESENTATIONFILEEXTMATCHFILTER", u"Presentation File Extension Filter", 1, 256, -1},
};
constexpr KsPropertyRow kKSReportPropertySet[] = {
    {u"_PET2_LOCAL_CALCULATEDCOLUMNS", u"Calculated Columns", 4, 4, -1},
    {u"_PET2_LOCAL_HEADEREXPRESSION", u"Header Expression", 11, 0, -1},
    {u"_PET2_LOCAL_ROWEXPRESSION", u"Row Expression", 11, 0, -1},
    {u"_PET2_LOCAL_FOOTEREXPRESSION", u"Footer Expression", 11, 0, -1},
    {u"_PET2_LOCAL_NAMEEXPRESSION", u"Name Expression", 11, 0, -1},
    {u"_PET2_LOCAL_SEPARATORCHAR", u"Separator Character", 1, 256, -1},
    {u"_PET2_LOCAL_QUOTECHAR", u"Quote Character", 1, 256, -1},
    {u"_PET2_LOCAL_SORTON", u"Sort On", 4, 4, -1},
};
constexpr KsPropertyRow kKSFolderSearchQueryPropertySet[] = {
    {u"_PET2_LOCAL_LOGICALOR", u"Logical OR", 7, 2, -1},
    {u"_PET2_LOCAL_SEARCHAREA", u"Search Area", 4, 4, -1},
    {u"_PET2_LOCAL_LIMITTOFOLDERPATH", u"Limit To Folder Path", 1, 255, -1},
    {u"_PET2_LOCAL_WILDCARD", u"Wildcard", 1, 256, -1},
    {u"_PET2_LOCAL_EXCLUDE_KSFOLDER", u"Exclude Basic Folders From Search", 7, 2, -1},
};
constexpr KsPropertyRow kKSWaitingListPropertySet[] = {
    {u"_PET4_LOCAL_CREATED", u"Creation Time", 8, 8, -1},
    {u"_PET4_LOCAL_CREATEDBY", u"Created By", 1, 64, -1},
    {u"_PET2_LOCAL_MODIFIED", u"Modification Time", 8, 8, -1},
    {u"_PET2_LOCAL_MODIFIEDBY", u"Modified By", 1, 64, -1},
};
constexpr KsPropertyRow kKSPropertySetPropertySet[] = {
    {u"_PET2_LOCAL_EXPORT", u"Export Property Set", 7, 2, -1},
};

}  // namespace

const KsPropertySetSpec kKsSchemaPropertySets[] = {
    {u"RoutedPropertySet", u"Routed", 1, nullptr, 0},
    {u"KSWorkListPropertySet", u"User", 1, kKSWorkListPropertySet, std::size(kKSWorkListPropertySet)},
    {u"KSWorkPackagePropertySet", u"Work Area", 1, kKSWorkPackagePropertySet, std::size(kKSWorkPackagePropertySet)},
    {u"KSWorkPackageTemplatePropertySet", u"Work Area Template", 1, kKSWorkPackageTemplatePropertySet,
     std::size(kKSWorkPackageTemplatePropertySet)},
    {u"KSWorkPackageStatePropertySet", u"Work Area State", 1, kKSWorkPackageStatePropertySet,
     std::size(kKSWorkPackageStatePropertySet)},
    {u"KSWorkPackageTransitionPropertySet", u"Work Area Transition", 1, kKSWorkPackageTransitionPropertySet,
     std::size(kKSWorkPackageTransitionPropertySet)},
    {u"KSWorkflowConditionPropertySet", u"Workflow Condition", 1, kKSWorkflowConditionPropertySet,
     std::size(kKSWorkflowConditionPropertySet)},
    {u"KSWorkflowStatePropertySet", u"Workflow State", 1, kKSWorkflowStatePropertySet,
     std::size(kKSWorkflowStatePropertySet)},
    {u"KSWorkflowTransitionPropertySet", u"Workflow Transition", 1, kKSWorkflowTransitionPropertySet,
     std::size(kKSWorkflowTransitionPropertySet)},
    {u"KSWorkflowDefPropertySet", u"Workflow Definition", 1, kKSWorkflowDefPropertySet,
     std::size(kKSWorkflowDefPropertySet)},
    {u"KSFSObjectPropertySet", u"File/Folder", 0, kKSFSObjectPropertySet, std::size(kKSFSObjectPropertySet)},
    {u"KSVersionablePropertySet", u"Versioning", 0, kKSVersionablePropertySet, std::size(kKSVersionablePropertySet)},
    {u"KSDocumentWorkFlowPropertySet", u"Document Workflow", 0, kKSDocumentWorkFlowPropertySet,
     std::size(kKSDocumentWorkFlowPropertySet)},
    {u"KSProjectWorkflowPropertySet", u"Project Workflow", 1, kKSProjectWorkflowPropertySet,
     std::size(kKSProjectWorkflowPropertySet)},
    {u"KSRetentionControlPropertySet", u"Retention Control", 0, kKSRetentionControlPropertySet,
     std::size(kKSRetentionControlPropertySet)},
    {u"ICProjectCopyPropertySet", u"Project Copy", 1, kICProjectCopyPropertySet, std::size(kICProjectCopyPropertySet)},
    {u"TWRenditionPropertySet", u"Rendition Properties", 1, kTWRenditionPropertySet,
     std::size(kTWRenditionPropertySet)},
    {u"KSContentSearchPropertySet", u"Content Search", 0, kKSContentSearchPropertySet,
     std::size(kKSContentSearchPropertySet)},
    {u"KSEnvironmentPropertySet", u"Environment", 1, kKSEnvironmentPropertySet, std::size(kKSEnvironmentPropertySet)},
    {u"KSDocumentTypePropertySet", u"Document Type", 1, kKSDocumentTypePropertySet,
     std::size(kKSDocumentTypePropertySet)},
    {u"KSDocumentTemplatePropertySet", u"Document Template", 1, kKSDocumentTemplatePropertySet,
     std::size(kKSDocumentTemplatePropertySet)},
    {u"KSFolderTypePropertySet", u"Configurable Folder Type", 1, kKSFolderTypePropertySet,
     std::size(kKSFolderTypePropertySet)},
    {u"KSConfigurableFolderPropertySet", u"Configurable Folder", 1, kKSConfigurableFolderPropertySet,
     std::size(kKSConfigurableFolderPropertySet)},
    {u"KSWorkflowInterlockPropertySet", u"Workflow Interlock", 1, kKSWorkflowInterlockPropertySet,
     std::size(kKSWorkflowInterlockPropertySet)},
    {u"KSProjectWorkflowInterlockPropertySet", u"Project Workflow Interlock", 1, kKSProjectWorkflowInterlockPropertySet,
     std::size(kKSProjectWorkflowInterlockPropertySet)},
    {u"KSDocumentWorkflowInterlockPropertySet", u"Document Workflow Interlock", 1,
     kKSDocumentWorkflowInterlockPropertySet, std::size(kKSDocumentWorkflowInterlockPropertySet)},
    {u"ICWorkflowInterlockConditionPropertySet", u"Workflow Interlock Condition", 1,
     kICWorkflowInterlockConditionPropertySet, std::size(kICWorkflowInterlockConditionPropertySet)},
    {u"ICProjectDefinitionPropertySet", u"Project Definition", 1, kICProjectDefinitionPropertySet,
     std::size(kICProjectDefinitionPropertySet)},
    {u"ICProjectWorkflowDefPropertySet", u"Workflow Definition", 1, kICProjectWorkflowDefPropertySet,
     std::size(kICProjectWorkflowDefPropertySet)},
    {u"ICProjectWorkflowStatePropertySet", u"Workflow State", 1, kICProjectWorkflowStatePropertySet,
     std::size(kICProjectWorkflowStatePropertySet)},
    {u"ICProjectWorkflowTransitionPropertySet", u"Workflow Transition", 1, kICProjectWorkflowTransitionPropertySet,
     std::size(kICProjectWorkflowTransitionPropertySet)},
    {u"ICPropertyAssignmentPropertySet", u"Property Assignment", 1, kICPropertyAssignmentPropertySet,
     std::size(kICPropertyAssignmentPropertySet)},
    {u"KSBaselinePropertySet", u"Baseline", 1, kKSBaselinePropertySet, std::size(kKSBaselinePropertySet)},
    {u"KSStoredSearchQueryPropertySet", u"Stored Search Query", 1, kKSStoredSearchQueryPropertySet,
     std::size(kKSStoredSearchQueryPropertySet)},
    {u"KSFolderPropertySet", u"Folder", 1, kKSFolderPropertySet, std::size(kKSFolderPropertySet)},
    {u"KSArchivePropertySet", u"Archive", 1, kKSArchivePropertySet, std::size(kKSArchivePropertySet)},
    {u"TWSharedFolderPropertySet", u"Shared Folder Support properties", 1, kTWSharedFolderPropertySet,
     std::size(kTWSharedFolderPropertySet)},
    {u"KSViewerPropertySet", u"Viewer", 1, kKSViewerPropertySet, std::size(kKSViewerPropertySet)},
    {u"KSDocumentPropertySet", u"Document", 0, kKSDocumentPropertySet, std::size(kKSDocumentPropertySet)},
    {u"KSNavigationViewPropertySet", u"Navigation View", 1, kKSNavigationViewPropertySet,
     std::size(kKSNavigationViewPropertySet)},
    {u"KSPropertyFilterPropertySet", u"Property filter", 1, kKSPropertyFilterPropertySet,
     std::size(kKSPropertyFilterPropertySet)},
    {u"KSNavigationLevelPropertySet", u"Navigation View Level", 1, kKSNavigationLevelPropertySet,
     std::size(kKSNavigationLevelPropertySet)},
    {u"KSDocRefTypePropertySet", u"Document Reference Type", 1, kKSDocRefTypePropertySet,
     std::size(kKSDocRefTypePropertySet)},
    {u"KSFieldPathDefinitionPropertySet", u"Field-Path Definition", 1, kKSFieldPathDefinitionPropertySet,
     std::size(kKSFieldPathDefinitionPropertySet)},
    {u"KSFieldPathLevelPropertySet", u"Field-Path Level", 1, kKSFieldPathLevelPropertySet,
     std::size(kKSFieldPathLevelPropertySet)},
    {u"KSFieldPathBranchPropertySet", u"Field-Path Branch", 1, kKSFieldPathBranchPropertySet,
     std::size(kKSFieldPathBranchPropertySet)},
    {u"KSFieldPathNamePartPropertySet", u"Field-Path Name Part", 1, kKSFieldPathNamePartPropertySet,
     std::size(kKSFieldPathNamePartPropertySet)},
    {u"KSDocRefViewPropertySet", u"Document Reference View", 1, kKSDocRefViewPropertySet,
     std::size(kKSDocRefViewPropertySet)},
    {u"KSDocPresentationsViewPropertySet", u"Document Presentations View", 1, kKSDocPresentationsViewPropertySet,
     std::size(kKSDocPresentationsViewPropertySet)},
    {u"KSReportPropertySet", u"Report", 1, kKSReportPropertySet, std::size(kKSReportPropertySet)},
    {u"KSFolderSearchQueryPropertySet", u"Folder Search Query", 1, kKSFolderSearchQueryPropertySet,
     std::size(kKSFolderSearchQueryPropertySet)},
    {u"KSWaitingListPropertySet", u"Waiting List", 1, kKSWaitingListPropertySet, std::size(kKSWaitingListPropertySet)},
    {u"KSPropertySetPropertySet", u"Property Set of Property Set", 1, kKSPropertySetPropertySet,
     std::size(kKSPropertySetPropertySet)},
};
const size_t kKsSchemaPropertySetCount = std::size(kKsSchemaPropertySets);

const KsPropertySetSpec* KsFindSchemaPropertySet(const char16_t* name) {
  for (const KsPropertySetSpec& set : kKsSchemaPropertySets) {
    if (std::u16string_view(set.name) == name) return &set;
  }
  return nullptr;
}

}  // namespace edm
