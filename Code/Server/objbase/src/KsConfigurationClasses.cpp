#include "KsConfigurationClasses.h"

#include <Base/WideString.h>

namespace {

// Every object of these is made by the environment's or another configuration object's checked makers. Kept out
// on purpose: the document template (a report's templates are its owner's), the work-area state and transition (a
// work area copies its template's), the property filter and the stored column collection (a search's own), and the
// navigation level (a view's levels are written as its other settings are, without this right).
constexpr const OLECHAR* kConfigurationClasses[] = {
    u"KSMetaStore",
    u"KSDocumentType",
    u"KSFolderType",
    u"KsExtensionMapping",
    u"KSDocRefType",
    u"KSWorkPackageTemplate",
    u"KSWorkflowDef",
    u"KSWorkflowState",
    u"KSWorkflowTransition",
    u"KSWorkflowCondition",
    u"KSProjectWorkflowInterlock",
    u"KSDocumentWorkflowInterlock",
    u"ICWorkflowInterlockCondition",
    u"ICProjectDefinition",
    u"ICProjectWorkflowDef",
    u"ICProjectWorkflowState",
    u"ICProjectWorkflowTransition",
    u"ICPropertyAssignment",
    u"KSNavigationView",
    u"KSFieldPathDefinition",
    u"KSFieldPathLevel",
    u"KSFieldPathBranch",
    u"KSFieldPathNamePart",
};

}  // namespace

bool KsIsConfigurationClassName(const OLECHAR* name) {
  if (!name) return false;
  for (const OLECHAR* known : kConfigurationClasses) {
    if (_wcsicmp(name, known) == 0) return true;
  }
  return false;
}
