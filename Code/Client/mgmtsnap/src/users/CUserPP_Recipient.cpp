#include "CUserPP_Recipient.h"

#include "UserChoiceList.h"
#include "UserDatabaseGuard.h"
#include "WaitCursor.h"

#include <Ccl/CcDate.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>

#include <Base/Locale.h>
#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

// A stored text as the page's controls give it back: without blanks at its ends, its line breaks as an edit
// returns them, so that a text nobody changed compares equal.
CString Text(const BStr& text) {
  CString value(text.Get() ? text.Get() : u"");
  value.Replace(u"\r\n", u"\n");
  value.Trim();
  return value;
}

LONG ReadId(HRESULT (IICUser5::*get)(VARIANT*), IICUser5* user) {
  VARIANT value;
  VariantInit(&value);
  (user->*get)(&value);
  const LONG id = KsUserIdOf(value);
  VariantClear(&value);
  return id;
}

DATE NowUtc() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  DATE date = 0;
  CvFileTimeToDate(now, &date);
  return date;
}

CString LocalText(DATE utc) {
  if (utc == 0) return CString();
  CcDate date(utc);
  date.UtcToLocal();
  return date.Format(0, LOCALE_USER_DEFAULT);
}

}  // namespace

CUserPP_Recipient::CUserPP_Recipient(const UserPageContext& context) : CUserPP_Base(1005, context) {}

BOOL CUserPP_Recipient::OnInitDialog() {
  if (!user()) return TRUE;
  WaitCursor wait;
  BStr address, key;
  VARIANT_BOOL external = VARIANT_FALSE;
  user()->get_Address(&address);
  user()->get_ExternalKey(&key);
  user()->get_ExternalUser(&external);
  user()->get_DateAdded(&dateAdded_);
  user()->get_DateModified(&dateModified_);
  stored_.address = Text(address);
  stored_.externalKey = Text(key);
  stored_.external = external != VARIANT_FALSE;
  stored_.addedBy = ReadId(&IICUser5::get_AddedBy, user());
  stored_.modifiedBy = ReadId(&IICUser5::get_ModifiedBy, user());
  SetDlgItemTextW(handle(), kAddress, stored_.address.GetString());
  SetDlgItemTextW(handle(), kExternalKey, stored_.externalKey.GetString());
  CheckDlgButton(handle(), kExternal, stored_.external ? BST_CHECKED : BST_UNCHECKED);
  KsFillUserChoices(dialog()->item(kAddedBy), users(), stored_.addedBy);
  KsFillUserChoices(dialog()->item(kModifiedBy), users(), stored_.modifiedBy);
  addedByShown_ = KsChosenUser(dialog()->item(kAddedBy));
  modifiedByShown_ = KsChosenUser(dialog()->item(kModifiedBy));
  ShowDates();
  return TRUE;
}

void CUserPP_Recipient::ShowDates() {
  SetDlgItemTextW(handle(), kDateAdded, LocalText(dateAdded_).GetString());
  SetDlgItemTextW(handle(), kDateModified, LocalText(dateModified_).GetString());
}

BOOL CUserPP_Recipient::OnCommand(WORD id, WORD code, HWND control) {
  if (((id == kAddress || id == kExternalKey) && code == EN_CHANGE) ||
      ((id == kAddedBy || id == kModifiedBy) && code == CBN_SELCHANGE) || (id == kExternal && code == BN_CLICKED))
    UpdateModified();
  return CUserPP_Base::OnCommand(id, code, control);
}

CUserPP_Recipient::Values CUserPP_Recipient::Shown() const {
  Values shown;
  shown.address = ItemText(kAddress);
  shown.address.Replace(u"\r\n", u"\n");
  shown.externalKey = ItemText(kExternalKey);
  shown.external = IsDlgButtonChecked(handle(), kExternal) == BST_CHECKED;
  // A list left where it was keeps the stored id, also one the user table does not list.
  const LONG addedBy = KsChosenUser(dialog()->item(kAddedBy));
  const LONG modifiedBy = KsChosenUser(dialog()->item(kModifiedBy));
  shown.addedBy = addedBy == addedByShown_ ? stored_.addedBy : addedBy;
  shown.modifiedBy = modifiedBy == modifiedByShown_ ? stored_.modifiedBy : modifiedBy;
  return shown;
}

int CUserPP_Recipient::Write(const Values& shown, HRESULT* result) {
  HRESULT& hr = *result;
  if (shown.address != stored_.address && FAILED(hr = user()->put_Address(BStr(shown.address.GetString()).Get())))
    return kAddress;
  if (shown.addedBy != stored_.addedBy) {
    VARIANT id = KsUserIdVariant(shown.addedBy);
    if (FAILED(hr = user()->put_AddedBy(id))) return kAddedBy;
  }
  if (shown.modifiedBy != stored_.modifiedBy) {
    VARIANT id = KsUserIdVariant(shown.modifiedBy);
    if (FAILED(hr = user()->put_ModifiedBy(id))) return kModifiedBy;
  }
  if (shown.external != stored_.external &&
      FAILED(hr = user()->put_ExternalUser(shown.external ? VARIANT_TRUE : VARIANT_FALSE)))
    return kExternal;
  if (shown.externalKey != stored_.externalKey && FAILED(hr = user()->put_ExternalKey(BStr(shown.externalKey.GetString()).Get())))
    return kExternalKey;
  return 0;
}

int CUserPP_Recipient::SaveChanges(bool save) {
  if (!user() || !handle()) return 0;
  const Values shown = Shown();
  const bool changed = shown.address != stored_.address || shown.addedBy != stored_.addedBy ||
                       shown.modifiedBy != stored_.modifiedBy || shown.external != stored_.external ||
                       shown.externalKey != stored_.externalKey;
  if (!changed) return 0;
  if (!save) return 1;
  HRESULT hr = S_OK;
  const int refused = Write(shown, &hr);
  const DATE now = NowUtc();
  const DATE added = dateAdded_ == 0 ? now : dateAdded_;
  if (!refused && dateAdded_ == 0) hr = user()->put_DateAdded(added);
  if (!refused && SUCCEEDED(hr)) hr = user()->put_DateModified(now);
  if (!refused && SUCCEEDED(hr)) hr = user()->Update(VARIANT_FALSE);
  if (FAILED(hr)) {
    UserDatabaseGuard(dialog()).Check(hr);
    // What was set is forgotten, so that a later commit of another page does not store it.
    user()->Save(1);
    Focus(refused ? refused : kAddress);
    return -1;
  }
  stored_ = shown;
  addedByShown_ = KsChosenUser(dialog()->item(kAddedBy));
  modifiedByShown_ = KsChosenUser(dialog()->item(kModifiedBy));
  dateAdded_ = added;
  dateModified_ = now;
  ShowDates();
  return 1;
}
