#include "CUserPP_General.h"

#include "UserChoiceList.h"
#include "UserDatabaseGuard.h"
#include "WaitCursor.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QFont>
#include <QWidget>

namespace {

// A stored text as the page's edits give it back (no blanks at its ends), so that a text nobody changed compares
// equal. The user database keeps no difference between an absent and an empty text.
CString Text(const BStr& text) {
  CString value(text.Get() ? text.Get() : u"");
  value.Trim();
  return value;
}

CString ReadText(HRESULT (IICUser5::*get)(BSTR*), IICUser5* user) {
  BStr text;
  (user->*get)(&text);
  return Text(text);
}

HRESULT WriteText(HRESULT (IICUser5::*put)(BSTR), IICUser5* user, const CString& text) {
  return (user->*put)(BStr(text.GetString()).Get());
}

}  // namespace

CUserPP_General::CUserPP_General(const UserPageContext& context) : CUserPP_Base(107, context) {}

BOOL CUserPP_General::OnInitDialog() {
  if (QWidget* label = dialog()->item(kNameLabel)) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  SetDlgItemTextW(handle(), kSeparator, u"");
  if (!user()) return TRUE;
  WaitCursor wait;
  BStr name;
  user()->get_Name(&name);
  SetDlgItemTextW(handle(), kNameLabel, name.Get() ? name.Get() : u"");
  stored_.fullName = ReadText(&IICUser5::get_FullName, user());
  stored_.description = ReadText(&IICUser5::get_Description, user());
  stored_.initials = ReadText(&IICUser5::get_Initials, user());
  stored_.title = ReadText(&IICUser5::get_Title, user());
  stored_.unit = ReadText(&IICUser5::get_OrganizationalUnit, user());
  VARIANT manager;
  VariantInit(&manager);
  user()->get_Manager(&manager);
  stored_.manager = KsUserIdOf(manager);
  VariantClear(&manager);
  VARIANT_BOOL active = VARIANT_FALSE, locked = VARIANT_FALSE;
  user()->get_Active(&active);
  user()->get_Locked(&locked);
  stored_.active = active != VARIANT_FALSE;
  stored_.locked = locked != VARIANT_FALSE;

  SetDlgItemTextW(handle(), kFullName, stored_.fullName.GetString());
  SetDlgItemTextW(handle(), kDescription, stored_.description.GetString());
  SetDlgItemTextW(handle(), kInitials, stored_.initials.GetString());
  SetDlgItemTextW(handle(), kTitle, stored_.title.GetString());
  SetDlgItemTextW(handle(), kUnit, stored_.unit.GetString());
  KsFillUserChoices(dialog()->item(kManager), users(), stored_.manager);
  managerShown_ = KsChosenUser(dialog()->item(kManager));
  CheckDlgButton(handle(), kActive, stored_.active ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(handle(), kLocked, stored_.locked ? BST_CHECKED : BST_UNCHECKED);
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
  const bool edit = id == kFullName || id == kDescription || id == kInitials || id == kTitle || id == kUnit;
  if ((edit && code == EN_CHANGE) || (id == kManager && code == CBN_SELCHANGE) ||
      ((id == kActive || id == kLocked) && code == BN_CLICKED))
    UpdateModified();
  return CUserPP_Base::OnCommand(id, code, control);
}

CUserPP_General::Values CUserPP_General::Shown() const {
  Values shown;
  shown.fullName = ItemText(kFullName);
  shown.description = ItemText(kDescription);
  shown.initials = ItemText(kInitials);
  shown.title = ItemText(kTitle);
  shown.unit = ItemText(kUnit);
  // A list left where it was keeps the stored manager, also one the user table does not list.
  const LONG manager = KsChosenUser(dialog()->item(kManager));
  shown.manager = manager == managerShown_ ? stored_.manager : manager;
  shown.active = IsDlgButtonChecked(handle(), kActive) == BST_CHECKED;
  shown.locked = IsDlgButtonChecked(handle(), kLocked) == BST_CHECKED;
  return shown;
}

int CUserPP_General::WriteRecord(const Values& shown, HRESULT* result) {
  HRESULT& hr = *result;
  const struct {
    const CString& now;
    const CString& before;
    HRESULT (IICUser5::*put)(BSTR);
    int control;
  } texts[] = {
      {shown.fullName, stored_.fullName, &IICUser5::put_FullName, kFullName},
      {shown.description, stored_.description, &IICUser5::put_Description, kDescription},
      {shown.initials, stored_.initials, &IICUser5::put_Initials, kInitials},
      {shown.title, stored_.title, &IICUser5::put_Title, kTitle},
      {shown.unit, stored_.unit, &IICUser5::put_OrganizationalUnit, kUnit},
  };
  for (const auto& text : texts)
    if (text.now != text.before && FAILED(hr = WriteText(text.put, user(), text.now))) return text.control;
  if (shown.manager != stored_.manager) {
    VARIANT id = KsUserIdVariant(shown.manager);
    if (FAILED(hr = user()->put_Manager(id))) return kManager;
  }
  if (shown.active != stored_.active && FAILED(hr = user()->put_Active(shown.active ? VARIANT_TRUE : VARIANT_FALSE)))
    return kActive;
  // The commit checks the record as a whole (a manager that would manage itself is refused there).
  if (FAILED(hr = user()->Update(VARIANT_FALSE))) return shown.manager != stored_.manager ? kManager : kFullName;
  return 0;
}

int CUserPP_General::SaveChanges(bool save) {
  if (!user() || !handle()) return 0;
  const Values shown = Shown();
  const bool recordChanged = shown.fullName != stored_.fullName || shown.description != stored_.description ||
                             shown.initials != stored_.initials || shown.title != stored_.title ||
                             shown.unit != stored_.unit || shown.manager != stored_.manager ||
                             shown.active != stored_.active;
  const bool lockChanged = shown.locked != stored_.locked;
  if (!recordChanged && !lockChanged) return 0;
  if (!save) return 1;
  HRESULT hr = S_OK;
  int refused = recordChanged ? WriteRecord(shown, &hr) : 0;
  // The locked flag is stored at once by the user object; it is set only after the record was taken, so that a
  // refused record leaves the user as it was.
  if (!refused && lockChanged &&
      FAILED(hr = user()->put_Locked(shown.locked ? VARIANT_TRUE : VARIANT_FALSE)))
    refused = kLocked;
  if (refused == kLocked) {
    // The record was stored before the lock was refused.
    const bool locked = stored_.locked;
    stored_ = shown;
    stored_.locked = locked;
    managerShown_ = KsChosenUser(dialog()->item(kManager));
  }
  if (refused) {
    UserDatabaseGuard(dialog()).Check(hr);
    // What was set is forgotten, so that a later commit of another page does not store it.
    user()->Save(1);
    Focus(refused);
    return -1;
  }
  stored_ = shown;
  managerShown_ = KsChosenUser(dialog()->item(kManager));
  return 1;
}
