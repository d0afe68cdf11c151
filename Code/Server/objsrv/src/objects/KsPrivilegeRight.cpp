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

}  // namespace

DWORD KsRightOfPrivilege(const OLECHAR* privilege) {
  const std::u16string_view key(privilege ? privilege : u"");
  for (const std::u16string_view showing : kShowingPrivileges) {
    if (key.substr(0, showing.size()) == showing) return kKsRightView;
  }
  return kKsRightEdit;
}
