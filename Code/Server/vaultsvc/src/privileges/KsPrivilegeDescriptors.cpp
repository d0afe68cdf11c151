// The document-type privilege descriptors. Group and bit are numbered as in the registration's lists (group index,
// bit index); the ones a new document type grants to every user role are marked.
#include "privileges/KsPrivilegeDescriptors.h"

#include <iterator>

namespace edm {

namespace {

constexpr const char16_t* kTypes = u"Document Types";
constexpr const char16_t* kDocument = u"Document";

}  // namespace

const KsPrivilegeDescriptor kKsDocumentTypePrivilegeDescriptors[] = {
    {kTypes, u"Change Properties", u"_DOCUMENT_EDIT", 2, 1, 10, 0},
    {kTypes, u"Change Revision Number Manually", u"_DOCUMENT_CHANGEREVNUMBER", 2, 1, 5, 0},
    {kTypes, u"Copy Outside Vault", u"_DOCUMENT_COPYOUTSIDEVAULT", 2, 1, 9, 0},
    {kTypes, u"Edit in Application", u"_DOCUMENT_EDITCONTENT", 2, 1, 0, 0},
    {kTypes, u"Draft Print", u"_DOCUMENT_DRAFTPRINT", 2, 1, 6, 0},
    {kTypes, u"Edit Redlines Outside Workflow", u"_DOCUMENT_EDITREDLINESOUTSIDEWF", 2, 1, 7, 0},
    {kTypes, u"Rename", u"_DOCUMENT_RENAME", 2, 1, 3, 0},
    {kTypes, u"Show Revisions", u"_DOCUMENT_SHOWREVISIONS", 2, 1, 8, 0},
    {kTypes, u"View Content", u"_DOCUMENT_VIEWCONTENT", 2, 1, 1, 0},
    {kTypes, u"View Redlines", u"_DOCUMENT_VIEWREDLINES", 2, 1, 2, 0},
    {kTypes, u"Attach Hybrid Part", u"_HYBRID_ATTACH", 2, 1, 11, 0},
    {kTypes, u"Detach Hybrid Part", u"_HYBRID_DETACH", 2, 1, 12, 0},
    {kTypes, u"Delete Hybrid Part", u"_HYBRID_DELETE", 2, 1, 20, 0},
    {kTypes, u"Change Document Type", u"_DOCUMENT_CHANGETYPE", 2, 1, 4, 0},
    {kTypes, u"Create Document", u"_DOCUMENT_TYPE_CREATE", 2, 1, 13, 0},
    {kTypes, u"Delete Document", u"_DOCUMENT_TYPE_DELETE", 2, 1, 14, 0},
    {kDocument, u"Copy with References", u"_DOCUMENT_COPY_WITH_REF", 2, 1, 15, 0},
    {kDocument, u"Derive with References", u"_DOCUMENT_DERIVE_WITH_REF", 2, 1, 16, 0},
    {kDocument, u"Issue New File Name", u"_DOCUMENT_ISSUEFILENAME", 2, 1, 17, 1},
    {kDocument, u"Add to Briefcase", u"_DOCUMENT_ADD_TO_BRIEFCASE", 2, 1, 18, 1},
    {kDocument, u"Unlock from Briefcase", u"_DOCUMENT_UNLOCK_FROM_BRIEFCASE", 2, 1, 19, 1},
    {kDocument, u"Release as Master Revision", u"_DOCUMENT_RELEASE_TO_MASTER", 2, 1, 21, 1},
    {kDocument, u"Lock Master Document", u"_DOCUMENT_DOCUMENT_LOCK_MASTER", 2, 1, 22, 1},
    {kDocument, u"Update Master Document", u"_DOCUMENT_UPDATE_MASTER", 2, 1, 23, 1},
    {kTypes, u"View Rendition", u"_DOCUMENT_VIEWRENDITION", 2, 11, 0, 0},
    {kTypes, u"View Rendition Redlines", u"_DOCUMENT_VIEW_RENDITION_REDLINES", 2, 11, 1, 0},
    {kTypes, u"Manually Update Rendition", u"_DOCUMENT_MANUALLY_UPDATE_RENDITION", 2, 11, 2, 0},
    {kTypes, u"Edit Rendition Redlines Outside Workflow", u"_DOCUMENT_EDIT_RENDITION_REDLINES_OUTSIDEWF", 2, 11, 3, 0},
    {kTypes, u"Edit Rendition Properties", u"_DOCUMENT_EDITRENDITION_PROPERTIES", 2, 11, 4, 0},
    {kTypes, u"Edit Rendition Properties Outside Workflow", u"_DOCUMENT_EDIT_RENDITION_PROPERTIES_OUTSIDEWF", 2, 11,
     5, 0},
    {kTypes, u"View Rendition Properties", u"_DOCUMENT_VIEW_RENDITION_PROPERTIES", 2, 11, 6, 0},
    {kDocument, u"Unlock from Project", u"_DOCUMENT_UNLOCK_FROM_PROJECT", 2, 11, 7, 1},
    {kDocument, u"Edit Retention Properties", u"_DOCUMENT_EDIT_RETENTION_PROPERTIES", 2, 11, 8, 1},
    {kDocument, u"Convert To Hybrid", u"_DOCUMENT_CONVERT_TO_HYBRID", 2, 11, 9, 1},
    {kDocument, u"Discard from Project", u"_DOCUMENT_DISCARD_FROM_PROJECT", 2, 11, 10, 1},
    {kDocument, u"Link to Master", u"_DOCUMENT_LINK_TO_MASTER", 2, 11, 11, 1},
    {kDocument, u"Confirm Merge", u"_DOCUMENT_CONFIRM_MERGE", 2, 11, 12, 1},
    {kDocument, u"Confirm Superseeded", u"_DOCUMENT_CONFIRM_SUPERSEEDED", 2, 11, 13, 1},
    {kDocument, u"Send to Portal", u"_DOCUMENT_SEND_TO_PORTAL", 2, 11, 14, 1},
    {kDocument, u"Change Waiting List", u"_DOCUMENT_CHANGE_WAITING_LIST", 2, 11, 15, 0},
    {kDocument, u"Update Hotspots", u"_DOCUMENT_CHANGE_UPDATE_HOTSPOTS", 2, 11, 16, 0},
    {kDocument, u"Set Layer Translation Table", u"_DOCUMENT_SET_LAYER_TRANSLATION_TABLE", 2, 11, 17, 0},
    {kDocument, u"Transfer to Next", u"_DOCUMENT_TRANSFER_TO_NEXT", 2, 11, 18, 0},
    {kDocument, u"Edit Redlines Of Other Users", u"_DOCUMENT_EDITREDLINES_OTHER_USERS", 2, 11, 19, 0},
};
const size_t kKsDocumentTypePrivilegeDescriptorCount = std::size(kKsDocumentTypePrivilegeDescriptors);

}  // namespace edm
