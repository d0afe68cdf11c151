#include "RelationPage.h"

#include "SnapinMessageBox.h"
#include "UserDatabaseGuard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>

#include <QListWidget>

RelationPage::RelationPage(WORD templateId, int listId, const UserPageContext& context)
    : CUserPP_Base(templateId, context), listId_(listId) {}

BOOL RelationPage::OnInitDialog() {
  list_ = std::make_unique<RecordList>(dialog()->item(listId_));
  if (list_->control())
    QObject::connect(list_->control(), &QListWidget::itemSelectionChanged, dialog(), [this] { UpdateButtons(); });
  if (user()) UserDatabaseGuard(dialog()).Check(Fill());
  UpdateButtons();
  return TRUE;
}

void RelationPage::UpdateButtons() {
  const bool editable = user() && database();
  if (QWidget* button = dialog()->item(kAdd)) button->setEnabled(editable);
  if (QWidget* button = dialog()->item(kRemove)) button->setEnabled(editable && list_->HasSelection());
}

BOOL RelationPage::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && user() && database() && (id == kAdd || id == kRemove)) {
    if (id == kAdd) Add();
    else Remove();
    UpdateButtons();
    return TRUE;
  }
  return CUserPP_Base::OnCommand(id, code, control);
}

void RelationPage::Add() {
  const std::vector<KsListRecord> picked = Pick();
  if (picked.empty()) return;
  list_->ClearSelection();
  UserDatabaseGuard guard(dialog());
  for (const KsListRecord& record : picked) {
    const int listed = list_->Find(record.name);
    if (listed >= 0) {
      list_->Select(listed);
      continue;
    }
    if (FAILED(guard.Check(Relate(record)))) break;
    list_->Select(list_->Append(record));
  }
}

void RelationPage::Remove() {
  const std::vector<KsListRecord> chosen = list_->Selected();
  if (chosen.empty() ||
      SnapinMessageBox::Show(dialog(), RemoveQuestion(chosen), kMbYesNo | kMbIconQuestion) != kIdYes)
    return;
  UserDatabaseGuard guard(dialog());
  for (const KsListRecord& record : chosen) {
    const int row = list_->Find(record.name);
    if (row < 0 || FAILED(guard.Check(Unrelate(record)))) continue;  // the others are still removed
    list_->Remove(row);
  }
}
