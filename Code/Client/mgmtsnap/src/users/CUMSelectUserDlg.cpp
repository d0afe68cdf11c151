#include "CUMSelectUserDlg.h"

#include "NewNames.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"
#include "UserState.h"
#include "UserTableCells.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QListWidget>

namespace {

constexpr WORD kTemplate = 1000;
constexpr int kList = 1094;
constexpr UINT kIdsDeleteUser = 531;     // "... delete user %ls (To-Do list %ls)?"
constexpr UINT kIdsCreateMissing = 1070;  // "User %ls does not exist ... create ... %ls?"

CString Formatted(UINT id, const CString& first, const CString& second) {
  CString text;
  text.Format(LoadSnapinString(id), first.GetString(), second.GetString());
  return text;
}

}  // namespace

CUMSelectUserDlg::CUMSelectUserDlg(QWidget* parent, DWORD options, IICUserDB* database, IICUser5* user,
                                   const CcVariant* users)
    : SelectionDialog(kTemplate, kList, parent, options, database), options_(options), user_(user), users_(users) {}

HRESULT CUMSelectUserDlg::Fill() {
  UserDatabaseGuard guard(this);
  if ((options_ & kOfferedByUser) && user_) {
    ComPtr<IICUsers> offered;
    HRESULT hr = guard.Check(user_->GetUsers(VARIANT_TRUE, &offered));
    if (SUCCEEDED(hr))
      hr = guard.Check(KsForEachItem<IICUser>(offered.Get(), [this](IICUser* found) {
        ComPtr<IICUser5> user;
        KsListRecord record;
        HRESULT read = found->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&user));
        if (SUCCEEDED(read)) read = KsReadUserRecord(user.Get(), &record);
        if (SUCCEEDED(read)) list().Append(record);
        return read;
      }));
    if (FAILED(hr)) return hr;
  }
  if (!users_) return S_OK;
  for (LONG row = 0, rows = users_->GetRowCount(); row < rows; ++row) {
    KsListRecord record;
    record.name = KsTableText(*users_, row, 1);
    record.text = KsTableText(*users_, row, 2);
    if (record.text.IsEmpty()) record.text = record.name;
    record.image = KsUserStateImage(KsTableNumber(*users_, row, 11));
    CcVariant id;
    if (users_->GetElement(row, 0, &id) && V_VT(&id) == VT_I4) record.id = V_I4(&id);
    list().Append(record);
  }
  return S_OK;
}

void CUMSelectUserDlg::Create() {
  CString name;
  if (!KsAskNewUserName(this, &name)) return;
  UserDatabaseGuard guard(this);
  ComPtr<IICUser5> user;
  if (FAILED(KsGetUser(database(), name, &user))) {
    if (SnapinMessageBox::Show(this, Formatted(kIdsCreateMissing, name, name), kMbYesNo | kMbIconQuestion) != kIdYes)
      return;
    ComPtr<IICUserDB7> creator = KsUserDatabase7(database());
    ComPtr<IICUser> created;
    HRESULT hr = guard.Check(creator ? creator->CreateUser(BStr(name.GetString()).Get(), &created) : E_NOINTERFACE);
    if (SUCCEEDED(hr)) hr = guard.Check(created->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&user)));
    if (FAILED(hr)) return;
  }
  KsListRecord record;
  if (FAILED(guard.Check(KsReadUserRecord(user.Get(), &record)))) return;
  ShowCreated(record);
}

void CUMSelectUserDlg::Remove() {
  QListWidget* control = list().control();
  const int row = control ? control->currentRow() : -1;
  if (row < 0 || !control->item(row)->isSelected()) return;
  const KsListRecord record = list().At(row);
  if (SnapinMessageBox::Show(this, Formatted(kIdsDeleteUser, record.text, record.name), kMbYesNo | kMbIconQuestion) !=
      kIdYes)
    return;
  ComPtr<IICUserDB7> deleter = KsUserDatabase7(database());
  VARIANT key = KsNameVariant(record.name);
  const HRESULT hr = UserDatabaseGuard(this).Check(deleter ? deleter->DeleteUser(key) : E_NOINTERFACE);
  VariantClear(&key);
  if (SUCCEEDED(hr)) list().Remove(row);
}
