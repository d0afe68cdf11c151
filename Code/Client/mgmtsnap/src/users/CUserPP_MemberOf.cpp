#include "CUserPP_MemberOf.h"

#include "UserDatabaseGuard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr int kGroupList = 1099;

}  // namespace

CUserPP_MemberOf::CUserPP_MemberOf(ComPtr<IICUser4> user, CString* sheetUserName)
    : CUserPP_Base(1003, std::move(user), sheetUserName) {}

BOOL CUserPP_MemberOf::OnInitDialog() {
  if (!user()) return TRUE;
  UserDatabaseGuard guard(dialog());
  ComPtr<IICGroups> groups;
  LONG count = 0;
  if (FAILED(guard.Check(user()->get_Groups(&groups))) || !groups || FAILED(guard.Check(groups->get_Count(&count))))
    return TRUE;
  for (LONG i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    ComPtr<IICGroup> group;
    BStr name;
    if (FAILED(guard.Check(groups->get_Item(index, &group))) || !group || FAILED(guard.Check(group->get_Name(&name))))
      break;
    SendDlgItemMessageW(handle(), kGroupList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Get() ? name.Get() : u""));
  }
  return TRUE;
}
