// The model classes clients create by ProgID through this program beside the document and the classes
// VaultServerRegistration lists with their own creators: the search queries and views, the selections, the
// workflow, project and field-path definitions and their parts, the work-package templates. Each is served in
// process in every apartment of the pool (the folders' class tables); a client's request is answered there, so
// one table names what the registration writes and what the program serves.
#pragma once

#include "KsModelIds.h"

#include <vaultsvc/KsFieldPath.h>
#include <vaultsvc/KsWorkflow.h>

#include <cstddef>

struct VaultClientClass {
  const char16_t* progId;
  const CLSID* clsid;
};

inline constexpr VaultClientClass kVaultClientClasses[] = {
    {u"KSSearchQuery", &kKsSearchQueryClassId},
    {u"KSStoredSearchQuery", &kKsStoredSearchQueryClassId},
    {u"KSGlobalSearchQuery", &kKsGlobalSearchQueryClassId},
    {u"KSStoredFolderSearchQuery", &kKsStoredFolderSearchQueryClassId},
    {u"KSNavigationView", &kKsNavigationViewClassId},
    {u"KSNavigationLevel", &kKsNavigationLevelClassId},
    {u"KSReport", &kKsReportClassId},
    {u"KSSelection", &kKsSelectionClassId},
    {u"KSStoredPropertyDefCollection", &kKsStoredPropertyDefCollectionClassId},
    {u"KSPropertyFilter", &CLSID_KSPropertyFilter},
    {u"KSFieldPathDefinition", &CLSID_KSFieldPathDefinition},
    {u"KSFieldPathLevel", &CLSID_KSFieldPathLevel},
    {u"KSFieldPathBranch", &CLSID_KSFieldPathBranch},
    {u"KSFieldPathNamePart", &CLSID_KSFieldPathNamePart},
    {u"KSWorkflowDef", &CLSID_KSWorkflowDef},
    {u"KSWorkflowState", &CLSID_KSWorkflowState},
    {u"KSWorkflowTransition", &CLSID_KSWorkflowTransition},
    {u"KSWorkflowCondition", &CLSID_KSWorkflowCondition},
    {u"KSDocumentWorkflowInterlock", &CLSID_KSDocumentWorkflowInterlock},
    {u"KSProjectWorkflowInterlock", &CLSID_KSProjectWorkflowInterlock},
    {u"ICWorkflowInterlockCondition", &CLSID_ICWorkflowInterlockCondition},
    {u"ICPropertyAssignment", &CLSID_ICPropertyAssignment},
    {u"ICProjectDefinition", &CLSID_ICProjectDefinition},
    {u"ICProjectWorkflowTransition", &CLSID_ICProjectWorkflowTransition},
    {u"KSWorkPackageTemplate", &kKsWorkPackageTemplateClassId},
    {u"KSWorkPackageState", &kKsWorkPackageStateClassId},
    {u"KSWorkPackageTransition", &kKsWorkPackageTransitionClassId},
};
inline constexpr size_t kVaultClientClassCount = sizeof kVaultClientClasses / sizeof kVaultClientClasses[0];
