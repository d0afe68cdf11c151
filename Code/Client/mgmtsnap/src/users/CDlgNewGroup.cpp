#include "CDlgNewGroup.h"

#include "CUMSelectUserDlg.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"

#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <Ccl/Names.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QAbstractButton>
#include <QListWidget>

#include <algorithm>

namespace {

constexpr WORD kTemplate = 999;
constexpr UINT kIdsGroupCaption = 528;          // "%ls Properties"
constexpr UINT kIdsRemoveMember = 537;          // "... remove user %ls from group %ls?"
constexpr UINT kIdsRemoveMembers = 836;         // "... remove %d users from group %ls?"

CString Text(const BStr& text) { return CString(text.Get() ? text.Get() : u""); }

void Erase(std::vector<CString>& names, const CString& name) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const CString& listed) { return listed.CompareNoCase(name.GetString()) == 0; }),
              names.end());
}

}  // namespace

CDlgNewGroup::CDlgNewGroup(QWidget* parent, IICUserDB* database, const CString& name, const CcVariant* users)
    : CcDialog(LoadSnapinDialog(kTemplate), parent), database_(database), users_(users), name_(name) {
  SetTemplateId(kTemplate);
}

INT_PTR CDlgNewGroup::Run() {
  if (dialogTemplate().items.empty()) return IDCANCEL;
  return DoModal();
}

CString CDlgNewGroup::ItemText(int id) const {
  std::vector<char16_t> text(4096, u'\0');
  GetDlgItemTextW(handle(), id, text.data(), static_cast<int>(text.size()));
  CString value(text.data());
  value.Trim();
  return value;
}

HRESULT CDlgNewGroup::ReadGroup() {
  UserDatabaseGuard guard(this);
  HRESULT hr = guard.Check(KsGetGroup(database_.Get(), name_, &group_));
  BStr description;
  if (SUCCEEDED(hr)) hr = guard.Check(group_->get_Description(&description));
  if (FAILED(hr)) return hr;
  description_ = Text(description);
  SetDlgItemTextW(handle(), kDescription, description_.GetString());
  ComPtr<IICUsers> users;
  hr = guard.Check(group_->get_Users(&users));
  if (SUCCEEDED(hr))
    hr = guard.Check(KsForEachItem<IICUser>(users.Get(), [this](IICUser* found) {
      ComPtr<IICUser5> user;
      KsListRecord record;
      HRESULT read = found->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&user));
      if (SUCCEEDED(read)) read = KsReadUserRecord(user.Get(), &record);
      if (SUCCEEDED(read)) members_->Append(record);
      return read;
    }));
  return hr;
}

BOOL CDlgNewGroup::OnInitDialog() {
  members_ = std::make_unique<RecordList>(item(kMembers));
  if (members_->control())
    connect(members_->control(), &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  SetDlgItemTextW(handle(), kName, name_.GetString());
  if (!name_.IsEmpty()) {
    CString caption;
    caption.Format(LoadSnapinString(kIdsGroupCaption), name_.GetString());
    setWindowTitle(QString::fromUtf16(caption.GetString()));
    if (auto* ok = qobject_cast<QAbstractButton*>(item(IDOK))) ok->setText(QStringLiteral("OK"));
    if (auto* cancel = qobject_cast<QAbstractButton*>(item(IDCANCEL))) cancel->setText(QStringLiteral("Cancel"));
    if (FAILED(ReadGroup())) {
      EndDialog(IDCANCEL);  // the guard has shown why
      return TRUE;
    }
  }
  UpdateButtons();
  QWidget* focus = name_.IsEmpty() ? item(kName) : members_->control();
  if (focus) focus->setFocus();
  return FALSE;
}

void CDlgNewGroup::UpdateButtons() {
  const CString name = ItemText(kName);
  if (QWidget* button = item(IDOK)) button->setEnabled(!name.IsEmpty() && CcIsValidFileName(name.GetString()));
  if (QWidget* button = item(kAdd)) button->setEnabled(bool(database_));
  if (QWidget* button = item(kRemove)) button->setEnabled(database_ && members_ && members_->HasSelection());
}

BOOL CDlgNewGroup::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kName && code == EN_CHANGE) UpdateButtons();
  if (code == BN_CLICKED && database_ && id == kAdd) {
    AddMembers();
    UpdateButtons();
    return TRUE;
  }
  if (code == BN_CLICKED && database_ && id == kRemove) {
    RemoveMembers();
    UpdateButtons();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

void CDlgNewGroup::AddMembers() {
  CUMSelectUserDlg picker(this, SelectionDialog::kNoCreate, database_.Get(), nullptr, users_);
  if (picker.Run() != IDOK) return;
  members_->ClearSelection();
  UserDatabaseGuard guard(this);
  for (const KsListRecord& record : picker.selected()) {
    const int listed = members_->Find(record.name);
    if (listed >= 0) {
      members_->Select(listed);
      continue;
    }
    if (group_) {
      VARIANT key = KsNameVariant(record.name);
      const HRESULT hr = guard.Check(group_->AddUser(key));
      VariantClear(&key);
      if (FAILED(hr)) break;
    } else {
      pending_.push_back(record.name);
    }
    members_->Select(members_->Append(record));
  }
}

void CDlgNewGroup::RemoveMembers() {
  const std::vector<KsListRecord> chosen = members_->Selected();
  if (chosen.empty()) return;
  const CString group = ItemText(kName);
  CString question;
  if (chosen.size() == 1)
    question.Format(LoadSnapinString(kIdsRemoveMember), chosen.front().text.GetString(), group.GetString());
  else
    question.Format(LoadSnapinString(kIdsRemoveMembers), static_cast<int>(chosen.size()), group.GetString());
  if (SnapinMessageBox::Show(this, question, kMbYesNo | kMbIconQuestion) != kIdYes) return;
  UserDatabaseGuard guard(this);
  for (const KsListRecord& record : chosen) {
    if (group_) {
      VARIANT key = KsNameVariant(record.name);
      const HRESULT hr = guard.Check(group_->RemoveUser(key));
      VariantClear(&key);
      if (FAILED(hr)) continue;  // stays listed; the others are still removed
    }
    Erase(pending_, record.name);
    const int row = members_->Find(record.name);
    if (row >= 0) members_->Remove(row);
  }
}

HRESULT CDlgNewGroup::Store(const CString& name, const CString& description) {
  UserDatabaseGuard guard(this);
  if (!group_) {
    ComPtr<IICUserDB7> creator = KsUserDatabase7(database_.Get());
    ComPtr<IICGroup> created;
    HRESULT hr = guard.Check(creator ? creator->CreateGroup(BStr(name.GetString()).Get(), &created) : E_NOINTERFACE);
    if (SUCCEEDED(hr)) hr = guard.Check(created->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&group_)));
    if (SUCCEEDED(hr)) hr = guard.Check(group_->put_DisplayName(BStr(name.GetString()).Get()));
    if (SUCCEEDED(hr)) hr = guard.Check(group_->Update(VARIANT_FALSE));
    if (FAILED(hr)) {
      group_.Reset();
      return hr;
    }
  }
  BStr storedName, storedDescription;
  HRESULT hr = guard.Check(group_->get_Name(&storedName));
  if (SUCCEEDED(hr)) hr = guard.Check(group_->get_Description(&storedDescription));
  if (SUCCEEDED(hr) && Text(storedName) != name) {
    hr = guard.Check(group_->put_Name(BStr(name.GetString()).Get()));
    if (SUCCEEDED(hr)) hr = guard.Check(group_->put_DisplayName(BStr(name.GetString()).Get()));
  }
  if (SUCCEEDED(hr) && Text(storedDescription) != description)
    hr = guard.Check(group_->put_Description(BStr(description.GetString()).Get()));
  if (SUCCEEDED(hr)) hr = guard.Check(group_->Update(VARIANT_FALSE));
  if (FAILED(hr)) {
    // What was set and not stored is let go: the group is read again under the name it has.
    ComPtr<IICGroup3> stored;
    if (SUCCEEDED(KsGetGroup(database_.Get(), Text(storedName), &stored))) group_ = stored;
    return hr;
  }
  while (!pending_.empty()) {
    VARIANT key = KsNameVariant(pending_.front());
    hr = guard.Check(group_->AddUser(key));
    VariantClear(&key);
    if (FAILED(hr)) return hr;
    pending_.erase(pending_.begin());
  }
  return S_OK;
}

void CDlgNewGroup::OnOK() {
  if (!database_) {
    EndDialog(IDCANCEL);
    return;
  }
  const CString name = ItemText(kName), description = ItemText(kDescription);
  if (name.IsEmpty() || !CcIsValidFileName(name.GetString())) return;
  if (FAILED(Store(name, description))) {
    if (QWidget* edit = item(kName)) edit->setFocus();
    return;
  }
  name_ = name;
  description_ = description;
  EndDialog(IDOK);
}
