#include "CUserPP_Worklist.h"

#include "NewNames.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/Names.h>

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr int kNameEdit = 1092;
constexpr UINT kIdsEmptyName = 1084;

}  // namespace

CUserPP_Worklist::CUserPP_Worklist(const UserPageContext& context)
    : CUserPP_Base(982, context) {}

CString CUserPP_Worklist::FilterName(const CString& text) { return KsFilterUserName(text); }

BOOL CUserPP_Worklist::OnInitDialog() {
  if (!user()) return TRUE;
  BStr name;
  UserDatabaseGuard(dialog()).Check(user()->get_Name(&name));
  stored_ = CString(name.Get() ? name.Get() : u"");
  SetDlgItemTextW(handle(), kNameEdit, stored_.GetString());
  return TRUE;
}

BOOL CUserPP_Worklist::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kNameEdit && code == EN_CHANGE && !filtering_) UpdateModified();
  return CUserPP_Base::OnCommand(id, code, control);
}

CString CUserPP_Worklist::EditedName() {
  const CString text = ItemText(kNameEdit);
  if (text == stored_) return text;
  const CString filtered = FilterName(text);
  if (filtered != text) {
    QApplication::beep();
    filtering_ = true;
    auto* edit = qobject_cast<QLineEdit*>(dialog()->item(kNameEdit));
    const int caret = edit ? edit->cursorPosition() : 0;
    SetDlgItemTextW(handle(), kNameEdit, filtered.GetString());
    if (edit) edit->setCursorPosition(std::min(caret, static_cast<int>(filtered.GetLength())));
    filtering_ = false;
  }
  return filtered;
}

void CUserPP_Worklist::RestoreName() {
  filtering_ = true;
  SetDlgItemTextW(handle(), kNameEdit, stored_.GetString());
  filtering_ = false;
  if (QWidget* edit = dialog()->item(kNameEdit)) edit->setFocus();
}

int CUserPP_Worklist::SaveChanges(bool save) {
  if (!user() || !handle()) return 0;
  const CString name = EditedName();
  if (name == stored_) return 0;
  if (!save) return 1;
  if (name.IsEmpty()) {
    SnapinMessageBox::Show(dialog(), LoadSnapinString(kIdsEmptyName), kMbOk | kMbIconWarning);
    RestoreName();
    return -1;
  }
  UserDatabaseGuard guard(dialog());
  HRESULT hr = guard.Check(user()->put_Name(BStr(name.GetString()).Get()));
  if (SUCCEEDED(hr)) hr = guard.Check(user()->Save(0));
  if (FAILED(hr)) {
    // What was set on the user object is forgotten, so that a later commit of another page does not store it.
    user()->Save(1);
    if (QWidget* edit = dialog()->item(kNameEdit)) edit->setFocus();
    return -1;
  }
  stored_ = name;
  sheetUserName() = name;
  return 1;
}
