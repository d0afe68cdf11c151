#include "KsPrivilegeRight.h"

#include "KsModelIds.h"

#include <string_view>

namespace {

// The keys of the privileges that show and change nothing; a key qualified by a name starts with one of them.
constexpr std::u16string_view kShowingPrivileges[] = {
    u"_DOCUMENT_VIEW",  // content, redlines, renditions and their redlines
    u"_DOCUMENT_SHOWREVISIONS", u"_ENCLOSURE_LISTCONTENT", u"_WORKAREA_VIEW", u"_BASELINE_VIEW",
    u"PRIVILEGE_NAVIGATIONVIEW_USE",
};

// The keys of the privileges that file a new document or folder in a folder, take one out of it or put a deleted
// one back (alone, or qualified after an underscore: "_FOLDER_CREATE_MANUALLY"), which the folder's right to add
// gives as much as its edit right: taking out and putting back need the edit right on the child as well, which the
// links ask for themselves.
constexpr std::u16string_view kFilingPrivileges[] = {u"_DOCUMENT_CREATE",   u"_FOLDER_CREATE",
                                                     u"_DOCUMENT_DELETE",   u"_FOLDER_DELETE",
                                                     u"_DOCUMENT_UNDELETE", u"_FOLDER_UNDELETE"};

bool IsOrQualifies(std::u16string_view key, std::u16string_view base) {
  return key.substr(0, base.size()) == base && (key.size() == base.size() || key[base.size()] == u'_');
}

}  // namespace

DWORD KsRightOfPrivilege(const OLECHAR* privilege) {
  const std::u16string_view key(privilege ? privilege : u"");
  for (const std::u16string_view showing : kShowingPrivileges) {
    if (key.substr(0, showing.size()) == showing) return kKsRightView;
  }
  for (const std::u16string_view filing : kFilingPrivileges) {
    if (IsOrQualifies(key, filing)) return kKsRightEdit | kKsRightCreate;
  }
  return kKsRightEdit;
}
