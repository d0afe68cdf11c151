// The catalogue's table and the functions that turn its positions into codes and keys.
#include "privileges/KsPrivilegeCatalogue.h"

#include "privileges/KsPrivilegeDescriptors.h"

#include <Com/OleAuto.h>

#include <string_view>

namespace edm {

namespace {

constexpr LONG G = kKsPrivilegeGeneral;
constexpr LONG O = kKsPrivilegePerObject;
constexpr LONG D = kKsPrivilegeDocument;
constexpr LONG T = kKsPrivilegeDocumentType;
constexpr LONG F = kKsPrivilegePerFolderType;

// Entries not written are empty. Group 3 keeps the workflow's revoke and release privileges at the positions their
// descriptors number them (1 and 2), and the quick-change privileges for others at theirs (15 to 17); the
// rendition-redline privileges sit where their descriptors place them: the one inside the workflow in group 3, the
// one outside it (a document privilege) in group 11.
const KsPrivilegeCatalogueEntry kCatalogue[kKsPrivilegeGroupCount][kKsPrivilegeEntriesPerGroup] = {
    {{u"_BASELINE_RENAME", G}, {u"_BASELINE_CREATE", G}, {u"_BASELINE_DELETE", G}, {u"_BASELINE_VIEW", G},
     {u"_CONFIGURATION_CHANGE", G}, {u"_DOCUMENT_SETFIELD", G}, {u"_DOCUMENT_ADVANCEDPROPERTIES", G},
     {u"_VAULT_USE_WEBACCESS", G}, {u"_VAULT_BFA_UNLOCK", G}, {u"_VAULT_IMPORT_BRIEFCASE", G},
     {u"_VAULT_CHANGE_CHECK_IN_ACTION", G}, {u"_VAULT_USE_DOCUMENT_IMPORT_TOOL", G},
     {u"_VAULT_ALLOW_SUBSCRIPTIONS", G}, {u"_VAULT_ALLOW_MANAGEMENT_OF_SUBSCRIPTIONS_OF_OTHERS", G},
     {u"_DOCUMENT_ADVANCED_SETFIELD", G}, {u"_VAULT_CONFIGURE_VIEWS_REPORTS", G}},
    {{u"_DOCUMENT_EDITCONTENT", D}, {u"_DOCUMENT_VIEWCONTENT", D}, {u"_DOCUMENT_VIEWREDLINES", D},
     {u"_DOCUMENT_RENAME", D}, {u"_DOCUMENT_CHANGETYPE", D}, {u"_DOCUMENT_CHANGEREVNUMBER", D},
     {u"_DOCUMENT_DRAFTPRINT", D}, {u"_DOCUMENT_EDITREDLINESOUTSIDEWF", D}, {u"_DOCUMENT_SHOWREVISIONS", D},
     {u"_DOCUMENT_COPYOUTSIDEVAULT", D}, {u"_DOCUMENT_EDIT", D}, {u"_HYBRID_ATTACH", D}, {u"_HYBRID_DETACH", D},
     {u"_DOCUMENT_TYPE_CREATE", T}, {u"_DOCUMENT_TYPE_DELETE", T}, {u"_DOCUMENT_COPY_WITH_REF", D},
     {u"_DOCUMENT_DERIVE_WITH_REF", D}, {u"_DOCUMENT_ISSUEFILENAME", D}, {u"_DOCUMENT_ADD_TO_BRIEFCASE", D},
     {u"_DOCUMENT_UNLOCK_FROM_BRIEFCASE", D}, {u"_HYBRID_DELETE", D}, {u"_DOCUMENT_RELEASE_TO_MASTER", D},
     {u"_DOCUMENT_DOCUMENT_LOCK_MASTER", D}, {u"_DOCUMENT_UPDATE_MASTER", D}},
    {{u"_FOLDER_RENAME", G}, {u"_FOLDER_CREATE", G}, {u"_FOLDER_DELETE", G}, {u"_DOCUMENT_CREATE", G},
     {u"_DOCUMENT_DELETE", G}, {u"_ENCLOSURE_LISTCONTENT", G}, {u"_PRIVILEGE_CHANGE", G}, {u"_FOLDER_UNDELETE", G},
     {u"_DOCUMENT_UNDELETE", G}, {u"_DOCUMENT_MOVE", G}, {u"_DOCUMENT_COPY", G}, {u"_FOLDER_OVERRIDE_DUP_RULES", G},
     {u"_FOLDER_CREATE_MANUALLY", G}, {u"_DOCUMENT_PURGE", G}, {u"_FOLDER_CREATE_PROJECT_COPY_FROM", G},
     {u"_FOLDER_CREATE_PROJECT_COPY_IN", G}, {u"_MASTERMANAGEMENT_IMPORT_RUN", F},
     {u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS", F}, {u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE", F},
     {u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT", F}, {u"_FOLDER_CLEAN_SHAREDFOLDER", F},
     {u"_FOLDER_LINK_TO_PROJECT", G}, {u"_FOLDER_BFA_UNLOCK", G}},
    {{u"_WF_STARTWORKFLOW", G}, {u"_WF_REVOKEWORKFLOW", G}, {u"_WF_RELEASEWORKFLOW", G}, {u"_WF_DISPATCH", G},
     {u"_WF_REVIEW", G}, {u"_DOCUMENT_CREATEWC", G}, {u"_DOCUMENT_SUBMITWC", G}, {u"_DOCUMENT_REVOKEWC", G},
     {u"_WF_CHANGEMANAGER", G}, {u"_DOCUMENT_REPLACE", G}, {u"_DOCUMENT_DERIVE", G}, {u"_DOCUMENT_RETIRE", G},
     {u"_DOCUMENT_UNRETIRE", G}, {u"_DOCUMENT_EDITREDLINES", G}, {u"_WF_CHANGERELEASEDDOCUMENT", G},
     {u"_DOCUMENT_CREATEOTHERWC", G}, {u"_DOCUMENT_SUBMITOTHERWC", G}, {u"_DOCUMENT_REVOKEOTHERWC", G},
     {u"_DOCUMENT_EDITRENDITION_REDLINES", G}},
    {{u"_GLOBALSEARCHQUERY_CREATE", G}, {u"_GLOBALSEARCHQUERY_DELETE", G}, {u"_GLOBALSEARCHQUERY_EDIT", G},
     {u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE", O}, {u"_GLOBALSEARCHQUERY_RENAME", O}},
    {},
    {{u"_WORKAREA_RENAME", G}, {u"_WORKAREA_CREATE", G}, {u"_WORKAREA_DELETE", G}, {u"_WORKAREA_VIEW", G},
     {u"PRIVILEGE_WF_REVOKEWORKFLOW", O}, {u"PRIVILEGE_WF_RELEASEWORKFLOW", O},
     {u"PRIVILEGE_WF_REVOKEREASSIGNWORKFLOW", O}, {u"PRIVILEGE_WF_RELEASEREASSIGNWORKFLOW", O},
     {u"PRIVILEGE_DOCUMENT_ASSIGNWA", O}, {u"_WORKAREA_EDIT", O}},
    {{u"PRIVILEGE_REPORT_EXECUTE", O}},
    {{u"_CONFIGURABLE_WORKFLOW_REASSIGN", O}, {u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN", O},
     {u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT", O}},
    {{u"PRIVILEGE_NAVIGATIONVIEW_USE", O}},
    {{u"_PROJECT_WORKFLOW_REROUTE_WITHIN", O}},
    {{u"_DOCUMENT_VIEWRENDITION", D}, {u"_DOCUMENT_VIEW_RENDITION_REDLINES", D},
     {u"_DOCUMENT_MANUALLY_UPDATE_RENDITION", D}, {u"_DOCUMENT_EDIT_RENDITION_REDLINES_OUTSIDEWF", D},
     {u"_DOCUMENT_EDITRENDITION_PROPERTIES", D}, {u"_DOCUMENT_EDIT_RENDITION_PROPERTIES_OUTSIDEWF", D},
     {u"_DOCUMENT_VIEW_RENDITION_PROPERTIES", D}, {u"_DOCUMENT_UNLOCK_FROM_PROJECT", D},
     {u"_DOCUMENT_EDIT_RETENTION_PROPERTIES", D}, {u"_DOCUMENT_CONVERT_TO_HYBRID", D},
     {u"_DOCUMENT_DISCARD_FROM_PROJECT", D}, {u"_DOCUMENT_SEND_TO_PORTAL", D}, {u"_DOCUMENT_CHANGE_WAITING_LIST", D},
     {u"_DOCUMENT_CHANGE_UPDATE_HOTSPOTS", D}, {u"_DOCUMENT_SET_LAYER_TRANSLATION_TABLE", D},
     {u"_DOCUMENT_TRANSFER_TO_NEXT", D}, {u"_DOCUMENT_EDITREDLINES_OTHER_USERS", D}},
    {{u"_DOCREF_CREATE_REFERENCES_MANUALLY", O}},
};

// The code of group 5 alone: the group has no entries, so a request for it is not served at all.
constexpr uint32_t kEmptyGroupCode = 0x06000000;
constexpr uint32_t kFirstGroupCode = 0x01000000;

}  // namespace

uint32_t KsPrivilegeGroupCode(LONG group) { return static_cast<uint32_t>(group + 1) << 24; }

uint32_t KsPrivilegeBit(LONG index) { return 1u << index; }

bool KsPrivilegeCatalogueEntryIsEmpty(LONG group, LONG index) {
  if (static_cast<ULONG>(group) >= kKsPrivilegeGroupCount) return true;
  if (static_cast<ULONG>(index) >= kKsPrivilegeEntriesPerGroup) return true;
  return kCatalogue[group][index].key == nullptr;
}

BSTR KsPrivilegeCatalogueKey(LONG group, LONG index) { return SysAllocString(kCatalogue[group][index].key); }

LONG KsPrivilegeCatalogueKind(LONG group, LONG index) { return kCatalogue[group][index].kind; }

HRESULT KsPrivilegeKeyFromCode(uint32_t code, uint32_t mask, BSTR* key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  if (code == kEmptyGroupCode) return E_NOTIMPL;
  if (mask == 0 || code < kFirstGroupCode) return E_INVALIDARG;
  const LONG index = 31 - __builtin_clz(mask);
  const LONG group = static_cast<LONG>(code >> 24) - 1;
  if (KsPrivilegeCatalogueEntryIsEmpty(group, index)) return S_FALSE;
  *key = KsPrivilegeCatalogueKey(group, index);
  return *key ? S_OK : E_OUTOFMEMORY;
}

bool KsIsDocumentTypePrivilegeKey(const OLECHAR* key) {
  if (!key) return false;
  const std::u16string_view wanted(key);
  for (size_t i = 0; i < kKsDocumentTypePrivilegeDescriptorCount; ++i) {
    if (wanted == kKsDocumentTypePrivilegeDescriptors[i].key) return true;
  }
  return false;
}

}  // namespace edm
