#include "SelectionDialog.h"

#include "SnapinStrings.h"

#include <Ccl/DialogMessages.h>

#include <QListWidget>

SelectionDialog::SelectionDialog(WORD templateId, int listId, QWidget* parent, DWORD options, IICUserDB* database)
    : CcDialog(LoadSnapinDialog(templateId), parent), listId_(listId), options_(options), database_(database) {
  SetTemplateId(templateId);
}

INT_PTR SelectionDialog::Run() {
  if (dialogTemplate().items.empty()) return IDCANCEL;
  return DoModal();
}

BOOL SelectionDialog::OnInitDialog() {
  if (options_ & kNoCreate) {
    for (int id : {kCreate, kRemove})
      if (QWidget* button = item(id)) button->hide();
  }
  list_ = std::make_unique<RecordList>(item(listId_));
  if (list_->control())
    connect(list_->control(), &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  if (FAILED(Fill())) {
    EndDialog(IDCANCEL);  // the guard has shown why
    return TRUE;
  }
  list_->SelectFirst();
  if (list_->control()) list_->control()->setFocus();
  UpdateButtons();
  return FALSE;
}

void SelectionDialog::UpdateButtons() {
  const bool chosen = database_ && list_ && list_->HasSelection();
  if (QWidget* button = item(kCreate)) button->setEnabled(bool(database_));
  if (QWidget* button = item(kRemove)) button->setEnabled(chosen);
  if (QWidget* button = item(IDOK)) button->setEnabled(chosen);
}

BOOL SelectionDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && database_ && id == kCreate) {
    Create();
    UpdateButtons();
    return TRUE;
  }
  if (code == BN_CLICKED && database_ && id == kRemove) {
    Remove();
    UpdateButtons();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

void SelectionDialog::ShowCreated(const KsListRecord& record) {
  int row = list_->Find(record.name);
  if (row < 0) row = list_->Append(record);
  list_->ClearSelection();
  list_->Select(row);
}

void SelectionDialog::OnOK() {
  if (!database_ || !list_->HasSelection()) return;
  selected_ = list_->Selected();
  CcDialog::OnOK();
}
