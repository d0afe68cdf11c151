// The document model's classes in the order they are installed, with their storages, privilege tables and
// enclosure settings.
#include "KsModelIds.h"
#include "edm/KsSchemaTables.h"

#include <iterator>

namespace edm {

namespace {

constexpr KsPrivilegeDescriptor kNone{nullptr, nullptr, nullptr, 0, 0, 0, 0};

// Storage privileges: category "Document", checked on documents.
constexpr KsPrivilegeDescriptor DocumentPrivilege(const char16_t* displayName, const char16_t* key, LONG group,
                                                  LONG bit) {
  return {u"Document", displayName, key, 1, group, bit, 0};
}

constexpr KsPrivilegeDescriptor kViewContent = DocumentPrivilege(u"View Content", u"_DOCUMENT_VIEWCONTENT", 1, 1);
constexpr KsPrivilegeDescriptor kEditContent =
    DocumentPrivilege(u"Edit in Application", u"_DOCUMENT_EDITCONTENT", 1, 0);
constexpr KsPrivilegeDescriptor kViewRedlines = DocumentPrivilege(u"View Redlines", u"_DOCUMENT_VIEWREDLINES", 1, 2);
constexpr KsPrivilegeDescriptor kViewRendition =
    DocumentPrivilege(u"View Rendition", u"_DOCUMENT_VIEWRENDITION", 11, 0);
constexpr KsPrivilegeDescriptor kViewRenditionRedlines =
    DocumentPrivilege(u"View Rendition Redlines", u"_DOCUMENT_VIEW_RENDITION_REDLINES", 11, 1);

constexpr KsStorageSpec kDocumentStorages[] = {
    {u"CONT", u"Content", 1, 1, 0, kViewContent, kEditContent},
    {u"REDLINE", u"Redline", 0, 2, 2, kViewRedlines, kNone},
    {u"THUMBNAIL", u"Thumbnail", 0, 2, 0, kNone, kNone},
    {u"LOG", u"Log", 0, 0, 0, kNone, kNone},
    {u"REND", u"Rendition", 0, 2, 0, kViewRendition, kNone},
    {u"RENDRED", u"Rendition Redlines", 0, 2, 0, kViewRenditionRedlines, kNone},
    {u"PAGEVIEWXODSRC", u"XOD stream for source document", 1, 1, 0, kNone, kNone},
    {u"PAGEVIEWXOD", u"XOD stream for rendition", 0, 2, 0, kNone, kNone},
    {u"MULTITB", u"MultiTB stream", 0, 2, 0, kNone, kNone},
    {u"REND2", u"Rendition", 1, 1, 0, kViewRendition, kNone},
};
constexpr KsStorageSpec kDocumentTypeStorages[] = {
    {u"VNVBSCRIPT", u"Versioning VBScript", 1, 1, 0, kNone, kNone},
};
constexpr KsStorageSpec kTemplateStorages[] = {
    {u"TMPL", u"Document template", 1, 1, 0, kNone, kNone},
};
constexpr KsStorageSpec kMetaStoreStorages[] = {
    {u"RDLNLYRS", u"Redline Layers", 1, 1, 0, kNone, kNone},
};

constexpr KsClassPrivilege kWorkAreaPrivileges[] = {
    {kKsSlotRename, {u"Work Area", u"Rename", u"_WORKAREA_RENAME", 0, 6, 0, 0}},
    {kKsSlotCreate, {u"Work Area", u"Create", u"_WORKAREA_CREATE", 0, 6, 1, 0}},
    {kKsSlotDelete, {u"Work Area", u"Delete", u"_WORKAREA_DELETE", 0, 6, 2, 0}},
    {kKsSlotView, {u"Work Area", u"View", u"_WORKAREA_VIEW", 0, 6, 3, 0}},
};
constexpr KsClassPrivilege kFolderPrivileges[] = {
    {kKsSlotRename, {u"Folder", u"Rename", u"_FOLDER_RENAME", 0, 2, 0, 0}},
    {kKsSlotCreate, {u"Folder", u"Create Child Folder", u"_FOLDER_CREATE", 0, 2, 1, 0}},
    {kKsSlotDelete, {u"Folder", u"Delete Child Folder", u"_FOLDER_DELETE", 0, 2, 2, 0}},
    {kKsSlotListContent, {u"Folder", u"List Content", u"_ENCLOSURE_LISTCONTENT", 0, 2, 5, 0}},
};
constexpr KsClassPrivilege kDocumentPrivileges[] = {
    {kKsSlotRename, {u"Document", u"Rename", u"_DOCUMENT_RENAME", 1, 1, 3, 0}},
    {kKsSlotCreate, {u"Folder", u"Create Document", u"_DOCUMENT_CREATE", 0, 2, 3, 0}},
    {kKsSlotDelete, {u"Folder", u"Delete Document", u"_DOCUMENT_DELETE", 0, 2, 4, 0}},
    {kKsSlotView, {u"Folder", u"List Content", u"_ENCLOSURE_LISTCONTENT", 0, 2, 5, 0}},
};
constexpr KsClassPrivilege kBaselinePrivileges[] = {
    {kKsSlotRename, {u"Vault", u"Rename Baseline", u"_BASELINE_RENAME", 0, 0, 0, 0}},
    {kKsSlotCreate, {u"Vault", u"Create Baseline", u"_BASELINE_CREATE", 0, 0, 1, 0}},
    {kKsSlotDelete, {u"Vault", u"Delete Baseline", u"_BASELINE_DELETE", 0, 0, 2, 0}},
    {kKsSlotView, {u"Vault", u"View Baseline", u"_BASELINE_VIEW", 0, 0, 3, 0}},
};
constexpr KsClassPrivilege kGlobalSearchQueryPrivileges[] = {
    {kKsSlotCreate, {u"Shared Dynamic Collection", u"Create", u"_GLOBALSEARCHQUERY_CREATE", 0, 4, 0, 0}},
    {kKsSlotDelete, {u"Shared Dynamic Collection", u"Delete", u"_GLOBALSEARCHQUERY_DELETE", 0, 4, 1, 0}},
    {kKsSlotEdit, {u"Shared Dynamic Collection", u"Edit", u"_GLOBALSEARCHQUERY_EDIT", 0, 4, 2, 0}},
};

constexpr KsEnclosureSpec kNotAnEnclosure{0, nullptr, false};
constexpr KsEnclosureSpec kBaselineEnclosure{-1, &kKsBaselineEnclosureLink, false};
constexpr KsEnclosureSpec kGlobalSearchQueryEnclosure{-1, &kKsGlobalSearchQueryEnclosureLink, false};
constexpr KsEnclosureSpec kFolderEnclosure{1, &kKsFolderContainmentLink, false};
constexpr KsEnclosureSpec kDocumentEnclosure{-1, &kKsDocumentContainmentLink, true};
constexpr KsEnclosureSpec kNavigationViewEnclosure{-1, &kKsNavigationViewEnclosureLink, false};
constexpr KsEnclosureSpec kDocRefTypeEnclosure{-1, &kKsDocRefTypeEnclosureLink, false};
constexpr KsEnclosureSpec kReportEnclosure{-1, &kKsReportEnclosureLink, false};

using enum KsSecurityMoment;
constexpr KsClassSecurity kWorkAreaSecurity[] = {
    {kWorkAreaPrivileges, std::size(kWorkAreaPrivileges), nullptr, BeforeSets}};
constexpr KsClassSecurity kWorkAreaStateSecurity[] = {{nullptr, 0, &kNotAnEnclosure, BeforeSets}};
constexpr KsClassSecurity kBaselineSecurity[] = {
    {kBaselinePrivileges, std::size(kBaselinePrivileges), &kBaselineEnclosure, BeforeSets}};
constexpr KsClassSecurity kGlobalSearchQuerySecurity[] = {
    {kGlobalSearchQueryPrivileges, std::size(kGlobalSearchQueryPrivileges), &kGlobalSearchQueryEnclosure, AfterSets}};
constexpr KsClassSecurity kFolderSecurity[] = {
    {kFolderPrivileges, std::size(kFolderPrivileges), &kFolderEnclosure, AfterSets}};
constexpr KsClassSecurity kDocumentSecurity[] = {
    {kDocumentPrivileges, std::size(kDocumentPrivileges), &kDocumentEnclosure, AfterSets}};
constexpr KsClassSecurity kNavigationViewSecurity[] = {{nullptr, 0, &kNavigationViewEnclosure, AfterSets}};
constexpr KsClassSecurity kDocRefTypeSecurity[] = {{nullptr, 0, &kDocRefTypeEnclosure, AfterSets}};
constexpr KsClassSecurity kReportSecurity[] = {{nullptr, 0, &kReportEnclosure, AfterSets}};

template <size_t N>
constexpr KsClassSpec Class(const char16_t* name, const char16_t* displayName, const char16_t* behaviour,
                            const char16_t* const (&sets)[N], LONG option, const KsStorageSpec* storages,
                            size_t storageCount, bool storagesFirst, const KsClassSecurity* security = nullptr) {
  return {name, displayName, behaviour, sets, N, option, storages, storageCount, storagesFirst, security};
}

constexpr const char16_t* kKSWorkListSets[] = {u"CommonPropertySet", u"ContextPropertySet", u"KSWorkListPropertySet"};
constexpr const char16_t* kKSWorkPackageSets[] = {u"CommonPropertySet", u"KSWorkPackagePropertySet",
                                                  u"ContextPropertySet"};
constexpr const char16_t* kKSWorkPackageTemplateSets[] = {u"CommonPropertySet", u"KSWorkPackageTemplatePropertySet"};
constexpr const char16_t* kKSWorkPackageStateSets[] = {u"CommonPropertySet", u"KSWorkPackageStatePropertySet"};
constexpr const char16_t* kKSWorkPackageTransitionSets[] = {u"CommonPropertySet",
                                                            u"KSWorkPackageTransitionPropertySet"};
constexpr const char16_t* kKSWorkflowConditionSets[] = {u"CommonPropertySet", u"KSWorkflowConditionPropertySet"};
constexpr const char16_t* kKSWorkflowStateSets[] = {u"CommonPropertySet", u"KSWorkflowStatePropertySet"};
constexpr const char16_t* kKSWorkflowTransitionSets[] = {u"CommonPropertySet", u"KSWorkflowTransitionPropertySet"};
constexpr const char16_t* kKSWorkflowDefSets[] = {u"CommonPropertySet", u"KSWorkflowDefPropertySet"};
constexpr const char16_t* kKSMetaStoreSets[] = {u"CommonPropertySet", u"KSEnvironmentPropertySet"};
constexpr const char16_t* kKSDocumentTypeSets[] = {u"CommonPropertySet", u"KSDocumentTypePropertySet"};
constexpr const char16_t* kKSDocumentTemplateSets[] = {u"CommonPropertySet", u"KSDocumentTemplatePropertySet"};
constexpr const char16_t* kKSFolderTypeSets[] = {u"CommonPropertySet", u"KSFolderTypePropertySet"};
constexpr const char16_t* kKSProjectWorkflowInterlockSets[] = {u"CommonPropertySet", u"KSWorkflowInterlockPropertySet",
                                                               u"KSProjectWorkflowInterlockPropertySet"};
constexpr const char16_t* kKSDocumentWorkflowInterlockSets[] = {u"CommonPropertySet", u"KSWorkflowInterlockPropertySet",
                                                                u"KSDocumentWorkflowInterlockPropertySet"};
constexpr const char16_t* kICWorkflowInterlockConditionSets[] = {u"CommonPropertySet",
                                                                 u"ICWorkflowInterlockConditionPropertySet"};
constexpr const char16_t* kICProjectDefinitionSets[] = {u"CommonPropertySet", u"ICProjectDefinitionPropertySet"};
constexpr const char16_t* kICProjectWorkflowDefSets[] = {u"CommonPropertySet", u"ICProjectWorkflowDefPropertySet"};
constexpr const char16_t* kICProjectWorkflowStateSets[] = {u"CommonPropertySet", u"ICProjectWorkflowStatePropertySet"};
constexpr const char16_t* kICProjectWorkflowTransitionSets[] = {u"CommonPropertySet",
                                                                u"ICProjectWorkflowTransitionPropertySet"};
constexpr const char16_t* kICPropertyAssignmentSets[] = {u"CommonPropertySet", u"ICPropertyAssignmentPropertySet"};
constexpr const char16_t* kKSBaselineSets[] = {u"CommonPropertySet", u"KSBaselinePropertySet"};
constexpr const char16_t* kKSSelectionSets[] = {u"CommonPropertySet"};
constexpr const char16_t* kKSStoredSearchQuerySets[] = {u"CommonPropertySet", u"KSStoredSearchQueryPropertySet"};
constexpr const char16_t* kKSSearchQuerySets[] = {u"CommonPropertySet", u"KSStoredSearchQueryPropertySet"};
constexpr const char16_t* kKSGlobalSearchQuerySets[] = {u"CommonPropertySet", u"KSStoredSearchQueryPropertySet"};
constexpr const char16_t* kKsExtensionMappingSets[] = {u"CommonPropertySet"};
constexpr const char16_t* kKSFolderSets[] = {u"CommonPropertySet",        u"KSFSObjectPropertySet",
                                             u"KSVersionablePropertySet", u"KSFolderPropertySet",
                                             u"KSArchivePropertySet",     u"TWSharedFolderPropertySet"};
constexpr const char16_t* kKSDocumentSets[] = {u"CommonPropertySet",
                                               u"KSFSObjectPropertySet",
                                               u"KSVersionablePropertySet",
                                               u"KSDocumentPropertySet",
                                               u"KSViewerPropertySet",
                                               u"KSDocumentWorkFlowPropertySet",
                                               u"KSRetentionControlPropertySet",
                                               u"ICProjectCopyPropertySet",
                                               u"TWRenditionPropertySet"};
constexpr const char16_t* kKSNavigationViewSets[] = {u"CommonPropertySet", u"KSNavigationViewPropertySet"};
constexpr const char16_t* kKSPropertyFilterSets[] = {u"CommonPropertySet", u"KSPropertyFilterPropertySet"};
constexpr const char16_t* kKSNavigationLevelSets[] = {u"CommonPropertySet", u"KSNavigationLevelPropertySet"};
constexpr const char16_t* kKSStoredPropertyDefCollectionSets[] = {u"CommonPropertySet"};
constexpr const char16_t* kKSDocRefTypeSets[] = {u"CommonPropertySet", u"KSDocRefTypePropertySet"};
constexpr const char16_t* kKSFieldPathDefinitionSets[] = {u"CommonPropertySet", u"KSFieldPathDefinitionPropertySet"};
constexpr const char16_t* kKSFieldPathLevelSets[] = {u"CommonPropertySet", u"KSFieldPathLevelPropertySet"};
constexpr const char16_t* kKSFieldPathBranchSets[] = {u"CommonPropertySet", u"KSFieldPathBranchPropertySet"};
constexpr const char16_t* kKSFieldPathNamePartSets[] = {u"CommonPropertySet", u"KSFieldPathNamePartPropertySet"};
constexpr const char16_t* kKSReportSets[] = {u"CommonPropertySet", u"KSReportPropertySet"};
constexpr const char16_t* kKSFolderSearchQuerySets[] = {u"CommonPropertySet", u"KSFolderSearchQueryPropertySet"};
constexpr const char16_t* kKSWaitingListSets[] = {u"CommonPropertySet", u"KSWaitingListPropertySet"};

}  // namespace

const KsClassSpec kKsSchemaClasses[] = {
    Class(u"KSWorkList", u"Work List", u"{87CB6C15-B4AD-11D0-A75C-002018345407}", kKSWorkListSets, -1, nullptr, 0,
          false),
    Class(u"KSWorkPackage", u"Work Area", u"{87CB6C14-B4AD-11D0-A75C-002018345407}", kKSWorkPackageSets, -1, nullptr, 0,
          false, kWorkAreaSecurity),
    Class(u"KSWorkPackageTemplate", u"Work Area Template", u"{87CB6C11-B4AD-11D0-A75C-002018345407}",
          kKSWorkPackageTemplateSets, 1, nullptr, 0, false),
    Class(u"KSWorkPackageState", u"Work Area State", u"{87CB6C12-B4AD-11D0-A75C-002018345407}", kKSWorkPackageStateSets,
          -1, nullptr, 0, false, kWorkAreaStateSecurity),
    Class(u"KSWorkPackageTransition", u"Work Area Transition", u"{87CB6C13-B4AD-11D0-A75C-002018345407}",
          kKSWorkPackageTransitionSets, -1, nullptr, 0, false),
    Class(u"KSWorkflowCondition", u"Workflow Condition", u"{D25318A4-D039-4DCD-9C0E-CD7FEA9DFF2B}",
          kKSWorkflowConditionSets, -1, nullptr, 0, false),
    Class(u"KSWorkflowState", u"Workflow State", u"{D25318A6-D039-4DCD-9C0E-CD7FEA9DFF2B}", kKSWorkflowStateSets, -1,
          nullptr, 0, false),
    Class(u"KSWorkflowTransition", u"Workflow Transition", u"{D25318A7-D039-4DCD-9C0E-CD7FEA9DFF2B}",
          kKSWorkflowTransitionSets, -1, nullptr, 0, false),
    Class(u"KSWorkflowDef", u"Workflow Definition", u"{D25318A8-D039-4DCD-9C0E-CD7FEA9DFF2B}", kKSWorkflowDefSets, -1,
          nullptr, 0, false),
    Class(u"KSMetaStore", u"Environment", u"{87CB6C01-B4AD-11D0-A75C-002018345407}", kKSMetaStoreSets, -1,
          kMetaStoreStorages, std::size(kMetaStoreStorages), true),
    Class(u"KSDocumentType", u"Document Type", u"{87CB6C07-B4AD-11D0-A75C-002018345407}", kKSDocumentTypeSets, 1,
          kDocumentTypeStorages, std::size(kDocumentTypeStorages), true),
    Class(u"KSDocumentTemplate", u"Document Template", u"{87CB6C08-B4AD-11D0-A75C-002018345407}",
          kKSDocumentTemplateSets, 1, kTemplateStorages, std::size(kTemplateStorages), true),
    Class(u"KSFolderType", u"Folder Type", u"{20562E00-DAB9-4929-8107-8D9437C3B617}", kKSFolderTypeSets, 1, nullptr, 0,
          false),
    Class(u"KSProjectWorkflowInterlock", u"Project Workflow Interlock", u"{7A983517-2D78-4F35-A90D-CEA2FC1E89FB}",
          kKSProjectWorkflowInterlockSets, -1, nullptr, 0, false),
    Class(u"KSDocumentWorkflowInterlock", u"Document Workflow Interlock", u"{7A983518-2D78-4F35-A90D-CEA2FC1E89FB}",
          kKSDocumentWorkflowInterlockSets, -1, nullptr, 0, false),
    Class(u"ICWorkflowInterlockCondition", u"Workflow Interlock Condition", u"{9016F3FF-BA9B-465A-AC83-31139F8B4829}",
          kICWorkflowInterlockConditionSets, -1, nullptr, 0, false),
    Class(u"ICProjectDefinition", u"Project Definition", u"{53E4CA5C-F13C-45E0-9737-518F9B4D5ED2}",
          kICProjectDefinitionSets, 1, nullptr, 0, false),
    Class(u"ICProjectWorkflowDef", u"Workflow Definition", u"{908F6957-B18B-4882-A1D6-EBFE3830C1B0}",
          kICProjectWorkflowDefSets, -1, nullptr, 0, false),
    Class(u"ICProjectWorkflowState", u"Workflow State", u"{5400E8A1-64FC-4596-93C7-D161D1E37ACA}",
          kICProjectWorkflowStateSets, -1, nullptr, 0, false),
    Class(u"ICProjectWorkflowTransition", u"Workflow Transition", u"{0234577A-FD16-49E4-977A-D067EDA8271C}",
          kICProjectWorkflowTransitionSets, -1, nullptr, 0, false),
    Class(u"ICPropertyAssignment", u"Property Assignment", u"{81145182-9CD5-454A-B1C9-D21BEC5814AA}",
          kICPropertyAssignmentSets, -1, nullptr, 0, false),
    Class(u"KSBaseline", u"Baseline", u"{87CB6C02-B4AD-11D0-A75C-002018345407}", kKSBaselineSets, -1, nullptr, 0, false,
          kBaselineSecurity),
    Class(u"KSSelection", u"Static Collection", u"{87CB6C10-B4AD-11D0-A75C-002018345407}", kKSSelectionSets, -1,
          nullptr, 0, false),
    Class(u"KSStoredSearchQuery", u"Dynamic Collection", u"{87CB6C0E-B4AD-11D0-A75C-002018345407}",
          kKSStoredSearchQuerySets, 1, nullptr, 0, false),
    Class(u"KSSearchQuery", u"Dynamic Collection", u"{87CB6C0E-B4AD-11D0-A75C-002018345407}", kKSSearchQuerySets, -1,
          nullptr, 0, false),
    Class(u"KSGlobalSearchQuery", u"Shared Dynamic Collection", u"{09FCD33F-A895-4CA8-A40C-553BB7FA5095}",
          kKSGlobalSearchQuerySets, -1, nullptr, 0, false, kGlobalSearchQuerySecurity),
    Class(u"KsExtensionMapping", u"Extension Mapping", u"{87CB6C09-B4AD-11D0-A75C-002018345407}",
          kKsExtensionMappingSets, 1, nullptr, 0, false),
    Class(u"KSFolder", u"Folder", u"{87CB6C04-B4AD-11D0-A75C-002018345407}", kKSFolderSets, 1, nullptr, 0, false,
          kFolderSecurity),
    Class(u"KSDocument", u"Document", u"{87CB6C03-B4AD-11D0-A75C-002018345407}", kKSDocumentSets, 2, kDocumentStorages,
          std::size(kDocumentStorages), false, kDocumentSecurity),
    Class(u"KSNavigationView", u"Navigation View", u"{87CB6C0A-B4AD-11D0-A75C-002018345407}", kKSNavigationViewSets, 1,
          nullptr, 0, false, kNavigationViewSecurity),
    Class(u"KSPropertyFilter", u"Property filter", u"{87CB6C0B-B4AD-11D0-A75C-002018345407}", kKSPropertyFilterSets, -1,
          nullptr, 0, false),
    Class(u"KSNavigationLevel", u"Navigation View Level", u"{87CB6C0C-B4AD-11D0-A75C-002018345407}",
          kKSNavigationLevelSets, -1, nullptr, 0, false),
    Class(u"KSStoredPropertyDefCollection", u"Stored PropertyDef Collection", u"{87CB6C0D-B4AD-11D0-A75C-002018345407}",
          kKSStoredPropertyDefCollectionSets, 1, nullptr, 0, false),
    Class(u"KSDocRefType", u"Reference Type", u"{87CB6C16-B4AD-11D0-A75C-002018345407}", kKSDocRefTypeSets, 1, nullptr,
          0, false, kDocRefTypeSecurity),
    Class(u"KSFieldPathDefinition", u"Field-Path Definition", u"{87CB6C1E-B4AD-11D0-A75C-002018345407}",
          kKSFieldPathDefinitionSets, -1, nullptr, 0, false),
    Class(u"KSFieldPathLevel", u"Field-Path Level", u"{87CB6C1F-B4AD-11D0-A75C-002018345407}", kKSFieldPathLevelSets,
          -1, nullptr, 0, false),
    Class(u"KSFieldPathBranch", u"Field-Path Branch", u"{87CB6C20-B4AD-11D0-A75C-002018345407}", kKSFieldPathBranchSets,
          -1, nullptr, 0, false),
    Class(u"KSFieldPathNamePart", u"Field-Path Name Part", u"{87CB6C21-B4AD-11D0-A75C-002018345407}",
          kKSFieldPathNamePartSets, -1, nullptr, 0, false),
    Class(u"KSReport", u"Report", u"{DC20F79A-503B-40CC-8171-02A0AF6163EE}", kKSReportSets, -1, nullptr, 0, false,
          kReportSecurity),
    Class(u"KSFolderSearchQuery", u"Folder Search Query", u"{B2A261F9-4DD8-4BDA-9EC5-8A0D2A0A84AA}",
          kKSFolderSearchQuerySets, -1, nullptr, 0, false),
    Class(u"KSWaitingList", u"Waiting List", u"{84AD5075-7457-44FE-B99D-1B62A5C88D58}", kKSWaitingListSets, -1, nullptr,
          0, false),
};
const size_t kKsSchemaClassCount = std::size(kKsSchemaClasses);

namespace {

constexpr const char16_t* kAfterWorkflowDefinition[] = {
    u"KSFSObjectPropertySet",        u"KSVersionablePropertySet",      u"KSDocumentWorkFlowPropertySet",
    u"KSProjectWorkflowPropertySet", u"KSRetentionControlPropertySet", u"ICProjectCopyPropertySet",
    u"TWRenditionPropertySet",       u"KSContentSearchPropertySet",    nullptr};
constexpr const char16_t* kAfterFolderType[] = {u"KSConfigurableFolderPropertySet", u"KSWorkflowInterlockPropertySet",
                                                nullptr};
constexpr const char16_t* kAfterFieldPathNamePart[] = {u"KSDocRefViewPropertySet", u"KSDocPresentationsViewPropertySet",
                                                       nullptr};
constexpr const char16_t* kNothing[] = {nullptr};

// Indexes of the classes the shared sets are made around.
constexpr size_t kWorkflowDefinitionIndex = 8;
constexpr size_t kFolderTypeIndex = 12;
constexpr size_t kDocumentIndex = 28;
constexpr size_t kFieldPathNamePartIndex = 37;

}  // namespace

const char16_t* const* KsSchemaSetsBeforeClass(size_t classIndex) {
  switch (classIndex) {
    case kWorkflowDefinitionIndex + 1: return kAfterWorkflowDefinition;
    case kFolderTypeIndex + 1: return kAfterFolderType;
    case kFieldPathNamePartIndex + 1: return kAfterFieldPathNamePart;
    default: return kNothing;
  }
}

const char16_t* KsSchemaSetAfterOwnSets(size_t classIndex) {
  return classIndex == kFolderTypeIndex ? u"RoutedPropertySet" : nullptr;
}

const char16_t* KsSchemaOptionalSetBeforeOwnSets(size_t classIndex) {
  return classIndex == kDocumentIndex ? u"KSViewerPropertySet" : nullptr;
}

namespace {

constexpr KsEnclosureSpec kDocumentTypeEnclosure{-1, &kKsDocumentContainmentLink, false};
constexpr KsEnclosureSpec kWorkAreaTemplateEnclosure{1, &kKsSubContextLink, false};

}  // namespace

const KsClassSecurity kKsDocumentTypeClassSecurity = {kDocumentPrivileges, std::size(kDocumentPrivileges),
                                                      &kDocumentTypeEnclosure, KsSecurityMoment::AfterSets};
const KsClassSecurity kKsFolderTypeClassSecurity = {kFolderPrivileges, std::size(kFolderPrivileges),
                                                    &kFolderEnclosure, KsSecurityMoment::AfterSets};
const KsClassSecurity kKsWorkAreaTemplateClassSecurity = {kWorkAreaPrivileges, std::size(kWorkAreaPrivileges),
                                                          &kWorkAreaTemplateEnclosure, KsSecurityMoment::AfterSets};

const KsClassPrivilege kKsVaultRootPrivileges[] = {
    {kKsSlotEdit, {u"Vault", u"Change Configuration", u"_CONFIGURATION_CHANGE", 0, 0, 4, 0}},
};
const size_t kKsVaultRootPrivilegeCount = std::size(kKsVaultRootPrivileges);

const char16_t kKsPropertySetOfPropertySets[] = u"KSPropertySetPropertySet";
const char16_t kKsClassOfPropertySets[] = u"KSPropertySet";

}  // namespace edm
