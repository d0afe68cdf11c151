#include "CUserPP_General.h"

#include "UserDatabaseGuard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>

#include <QFont>
#include <QWidget>

namespace {

constexpr int kNameLabel = 1100;
constexpr int kFullName = 1083;
constexpr int kActive = 1101;
constexpr int kLocked = 1102;

}  // namespace

CUserPP_General::CUserPP_General(const UserPageContext& context)
    : CUserPP_Base(107, context) {}

BOOL CUserPP_General::OnInitDialog() {
  if (QWidget* label = dialog()->item(kNameLabel)) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  if (!user()) return TRUE;
  BStr name, fullName;
  user()->get_Name(&name);
  user()->get_FullName(&fullName);
  SetDlgItemTextW(handle(), kNameLabel, name.Get() ? name.Get() : u"");
  SetDlgItemTextW(handle(), kFullName, fullName.Get() ? fullName.Get() : u"");
  VARIANT_BOOL disabled = VARIANT_TRUE, locked = VARIANT_FALSE;
  user()->get_Disabled(&disabled);
  user()->get_Locked(&locked);
  locked_ = locked != VARIANT_FALSE;
  CheckDlgButton(handle(), kActive, disabled == VARIANT_FALSE ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(handle(), kLocked, locked_ ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL CUserPP_General::OnSetActive() {
  if (user()) {
    BStr name;
    if (SUCCEEDED(UserDatabaseGuard(dialog()).Check(user()->get_Name(&name))))
      SetDlgItemTextW(handle(), kNameLabel, name.Get() ? name.Get() : u"");
  }
  return CUserPP_Base::OnSetActive();
}

BOOL CUserPP_General::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kLocked && code == BN_CLICKED) UpdateModified();
  return CUserPP_Base::OnCommand(id, code, control);
}

int CUserPP_General::SaveChanges(bool save) {
  if (!user() || !handle()) return 0;
  const bool locked = IsDlgButtonChecked(handle(), kLocked) == BST_CHECKED;
  if (locked == locked_) return 0;
  if (!save) return 1;
  // The locked flag is stored at once by the user object: nothing else of the user is written with it.
  if (FAILED(UserDatabaseGuard(dialog()).Check(user()->put_Locked(locked ? VARIANT_TRUE : VARIANT_FALSE)))) {
    if (QWidget* box = dialog()->item(kLocked)) box->setFocus();
    return -1;
  }
  locked_ = locked;
  return 1;
}
