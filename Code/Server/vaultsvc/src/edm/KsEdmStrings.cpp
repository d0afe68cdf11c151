#include "KsEdmStrings.h"

#include "KsEdmErrorTable.h"
#include "KsTextCache.h"

#include <Com/OleAuto.h>

#include <algorithm>
#include <iterator>

namespace edm {

namespace {

constexpr size_t kMaxCachedChars = 255;

struct Text {
  int32_t id;
  const char16_t* text;
};

// Sorted by id.
const Text kModelStrings[] = {
    {501, u"CommonPropertySet"},
    {503, u"PropertyDefPropertySet"},
    {504, u"_DISPLAYNAME"},
    {508, u"There is a VBScript error in line %ld at column %ld."},
    {511, u"%CURRENTWORKAREA%"},
    {512, u"%CURRENTWPCONTEXTPATH%"},
    {513, u"%CURRENTREPCONTEXTPATH%"},
    {517, u"KSComplexLookupListPropertySet"},
    {518, u"_PET2_LOCAL_OBJECTLINKROLE"},
    {519, u"_PET2_LOCAL_VALUESLINKROLE"},
    {520, u"_PET2_LOCAL_DISPLAYNAME"},
    {1000, u"Document"},
    {1001, u"KSFSObjectPropertySet"},
    {1002, u"Folder"},
    {1003, u"_PET4_LOCAL_CREATED"},
    {1004, u"_PET4_LOCAL_CREATEDBY"},
    {1005, u"_PET4_LOCAL_ISFOLDER"},
    {1006, u"_PET1_LOCAL_MODIFIEDBY"},
    {1007, u"_PET2_LOCAL_SIZE"},
    {1008, u"_PET1_LOCAL_MODIFIED"},
    {1009, u"_PET1_LOCAL_FILETYPE"},
    {1010, u"_PET4_LOCAL_IMPORTEDFROM"},
    {1011, u"_PET2_LOCAL_ARCHIVE"},
    {1012, u"_PET4_LOCAL_IMPORTEDFROMPATH"},
    {1013, u"KSViewerPropertySet"},
    {1017, u"New Document"},
    {1018, u"New Folder"},
    {1023, u"DAV folder object"},
    {1024, u"KSRetentionControlPropertySet"},
    {1025, u"_PET0_REMOTE_EXPIRATIONDATE"},
    {1026, u"_PET0_REMOTE_REMOVELOCALCOPY"},
    {1027, u"_PET0_REMOTE_RESTRICTEDACCESSDATE"},
    {1028, u"_PET0_REMOTE_RETENTIONMODIFIED"},
    {1029, u"_PET0_REMOTE_RETENTIONMODIFIEDBY"},
    {1101, u"_PET2_REMOTE_VERSIONNUMBER"},
    {1103, u"_PET2_REMOTE_VERSIONNAME"},
    {1105, u"KSVersionablePropertySet"},
    {1107, u"_PET3_REMOTE_UNDERREVISIONBY"},
    {1109, u"_PET3_REMOTE_ISUNDERREVISION"},
    {1112, u"_PET3_REMOTE_WORKPACKAGE"},
    {1114, u"_PET3_REMOTE_CONTEXTPATH"},
    {1115, u"_PET2_REMOTE_SUBMITRELEASECONTEXT"},
    {1117, u"_PET2_REMOTE_SUBMITRELEASEPERSON"},
    {1119, u"_PET2_REMOTE_SUBMITRELEASEDATETIME"},
    {1121, u"_PET2_REMOTE_SUBMITPERSON"},
    {1123, u"_PET2_REMOTE_SUBMITDATETIME"},
    {1125, u"_PET2_REMOTE_SUBMITTEDFROMWLOF"},
    {1127, u"_PET3_REMOTE_WORKPACKAGEPATH"},
    {1129, u"\\"},
    {1130, u"_PET2_REMOTE_CHANGED"},
    {1131, u"_PET3_REMOTE_WC_CREATEDBY"},
    {1321, u"KSEnvironmentPropertySet"},
    {1600, u"KSFolderPropertySet"},
    {1601, u"KSFolder"},
    {1700, u"KSDocumentPropertySet"},
    {2100, u"KSPropertyFilterPropertySet"},
    {2101, u"KSPropertyFilter"},
    {2102, u"_PET2_LOCAL_OPERATOR"},
    {2104, u"_PET2_LOCAL_VALUE"},
    {2106, u"<no value>"},
    {2107, u"New Property Filter"},
    {2108, u"PropertyFilter"},
    {2809, u"Main Area"},
    {3683, u"KSContentSearchPropertySet"},
    {3685, u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT"},
    {3687, u"_PET0_REMOTE_SEARCHMEMOFIELDS"},
    {3689, u"_PET0_REMOTE_SEARCHTEXTANDMEMOFIELDS"},
    {3691, u"_PET0_REMOTE_SEARCHTEXTANDALLCONTENT"},
    {3693, u"_PET2_LOCAL_NEWREVISIONNUMBERING"},
    {3699, u"KSWorkflowState"},
    {3700, u"New Workflow State"},
    {3701, u"KSWorkflowState"},
    {3703, u"KSWorkflowStatePropertySet"},
    {3705, u"_PET2_LOCAL_DESCRIPTION"},
    {3707, u"_PET2_LOCAL_COLOR"},
    {3709, u"_PET2_LOCAL_TYPE"},
    {3711, u"_PET2_LOCAL_ACCESSTYPE"},
    {3713, u"_PET2_LOCAL_MANAGERANDTODOPER"},
    {3715, u"_PET2_LOCAL_ALLOWMULTIPLETODO"},
    {3717, u"_PET2_LOCAL_ALLOWMANUALCREVISION"},
    {3719, u"_PET2_LOCAL_RETAINREVISIONAFTERWFEND"},
    {3721, u"_PET2_LOCAL_DOCSTATUSTEXT"},
    {3723, u"_PET2_LOCAL_DOCTODOACTION"},
    {3725, u"_PET2_LOCAL_DOCICONINDEX"},
    {3727, u"KSWorkflowTransition"},
    {3728, u"New Workflow Transition"},
    {3729, u"KSWorkflowTransition"},
    {3731, u"KSWorkflowTransitionPropertySet"},
    {3732, u"_PET2_LOCAL_ICONINDEX"},
    {3733, u"_PET2_LOCAL_EQUIVALENCETYPE"},
    {3734, u"_PET2_LOCAL_EQUIVALENCETAG"},
    {3735, u"_PET2_LOCAL_CREATENEWREVISION"},
    {3736, u"_PET2_LOCAL_RETAINREVISIONAFTERWFEND"},
    {3737, u"_PET2_LOCAL_NEWREVISIONNUMBERING"},
    {3738, u"_PET2_LOCAL_EVALFILTERCONDITIONS"},
    {3745, u"KSWorkflowDef"},
    {3746, u"New Workflow Definition"},
    {3747, u"KSWorkflowDef"},
    {3749, u"KSWorkflowDefPropertySet"},
    {3751, u"_PET2_LOCAL_DESCRIPTION"},
    {3753, u"_PET2_LOCAL_WFMANOPT"},
    {3755, u"KSWorkflowCondition"},
    {3756, u"New Workflow Condition"},
    {3757, u"KSWorkflowCondition"},
    {3759, u"KSWorkflowConditionPropertySet"},
    {3761, u"_PET2_LOCAL_SCOPE"},
    {3763, u"_PET2_LOCAL_CANBEOVERRIDDEN"},
    {3765, u"_PET2_LOCAL_EXPLANATION"},
    {3771, u"KSFolderTypePropertySet"},
    {3812, u"KSWorkflowInterlockPropertySet"},
    {3813, u"KSProjectWorkflowInterlockPropertySet"},
    {3814, u"KSProjectWorkflowInterlock"},
    {3815, u"_PET2_LOCAL_DESCRIPTION"},
    {3816, u"_PET4_LOCAL_ISPROJECTINTERLOCK"},
    {3817, u"_PET2_LOCAL_SOURCEOBJECTS"},
    {3818, u"_PET2_LOCAL_LOGICALSCOPE"},
    {3819, u"_PET2_LOCAL_LOGICALOR"},
    {3824, u"KSWorkflowInterlock"},
    {3825, u"New Workflow Interlock"},
    {3826, u"KSProjectWorkflowDef"},
    {3827, u"New Project Workflow Definition"},
    {3838, u"KSProjectWorkflowPropertySet"},
    {3855, u"ICProjectDefinitionPropertySet"},
    {3856, u"ICProjectWorkflowDef"},
    {3857, u"ICProjectWorkflowDefPropertySet"},
    {3860, u"_PET2_LOCAL_ALLOWMULTIPLEMANAGERS"},
    {3862, u"_PET2_LOCAL_PROJSTATUSTEXT"},
    {3864, u"_PET2_LOCAL_PROJTODOACTION"},
    {3866, u"ICProjectWorkflowState"},
    {3867, u"ICProjectWorkflowStatePropertySet"},
    {3869, u"ICProjectWorkflowTransition"},
    {3870, u"ICProjectWorkflowTransitionPropertySet"},
    {3877, u"ICPropertyAssignment"},
    {3879, u"ICPropertyAssignmentPropertySet"},
    {3881, u"PropertyAssignment"},
    {3882, u"New Property Assignment"},
    {3894, u"ICWorkflowInterlockCondition"},
    {3895, u"New Workflow Interlock Condition"},
    {3896, u"ICWorkflowInterlockConditionPropertySet"},
    {3897, u"_PET2_LOCAL_ILOCKNAME"},
    {3898, u"_PET2_LOCAL_ILOCKLOCATION"},
    {3899, u"_PET2_LOCAL_ILOCKDEFRESULT"},
    {3900, u"_PET2_LOCAL_ILOCKLOGICALOR"},
    {3901, u"KSProjectDefinition"},
    {3902, u"New Project Definition"},
    {3903, u"ICProjectDefinition"},
    {3904, u"_PET2_LOCAL_ALLOWTOPLEVEL"},
    {3905, u"_PET2_LOCAL_SYNCLOCALWORKSPACE"},
    {3906, u"_PET2_LOCAL_DOCUMENTWFSTATE"},
    {3907, u"_PET2_LOCAL_ASSIGNTODOPER"},
    {5000, u"Copy of "},
    {5001, u"Copy"},
    {5002, u" of "},
};

BSTR LoadProgramString(UINT id) {
  const OLECHAR* text = KsEdmBuiltInText(static_cast<int32_t>(id));
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length] && length < kMaxCachedChars) ++length;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

KsTextCache& Cache() {
  static KsTextCache cache(&LoadProgramString);
  return cache;
}

}  // namespace

const OLECHAR* KsEdmModelString(int32_t id) {
  auto found = std::lower_bound(std::begin(kModelStrings), std::end(kModelStrings), id,
                                [](const Text& entry, int32_t key) { return entry.id < key; });
  return found != std::end(kModelStrings) && found->id == id ? found->text : nullptr;
}

BSTR KsLoadStringCached(UINT id) { return Cache().Load(id); }
UINT KsStringCacheCount() { return Cache().Count(); }
UINT KsStringCacheCapacity() { return Cache().Capacity(); }

}  // namespace edm
