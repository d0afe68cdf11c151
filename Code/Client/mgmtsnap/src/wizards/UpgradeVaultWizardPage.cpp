#include "UpgradeVaultWizardPage.h"

#include "CKSProgressMMC.h"
#include "CancelRequest.h"
#include "SnapinStrings.h"
#include "UpgradeVaultWizard.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <QHeaderView>
#include <QProgressBar>
#include <QTreeWidget>

namespace {

enum : int { kTitle = 730, kProgress = 741, kSummary = 908, kSelection = 4132 };
constexpr UINT kIdsName = 613, kIdsDisplayName = 615, kIdsEngine = 646;

QString Qt16(const CString& text) { return QString::fromUtf16(text.GetString()); }

}  // namespace

UpgradeVaultWizardPage::UpgradeVaultWizardPage(DialogTemplate dialogTemplate, LONG pageId,
                                               std::shared_ptr<UpgradeVaultWizardData> data, bool first, bool last)
    : WizardPage(std::move(dialogTemplate), pageId), data_(std::move(data)), first_(first), last_(last) {}

BOOL UpgradeVaultWizardPage::OnInitDialog() {
  UseTitleFont(kTitle);
  if (auto* list = qobject_cast<QTreeWidget*>(dialog()->item(kSelection))) {
    list->setColumnCount(3);
    list->setHeaderHidden(false);
    list->setHeaderLabels({Qt16(LoadSnapinString(kIdsName)), Qt16(LoadSnapinString(kIdsDisplayName)),
                           Qt16(LoadSnapinString(kIdsEngine))});
    QObject::connect(list, &QTreeWidget::itemChanged, dialog(), [this] {
      if (filling_) return;
      GatherSelection();
      UpdateButtons();
    });
  }
  if (auto* list = qobject_cast<QTreeWidget*>(dialog()->item(kSummary))) list->setHeaderHidden(true);
  return TRUE;
}

BOOL UpgradeVaultWizardPage::OnSetActive() {
  if (dialog()->item(kSelection)) {
    if (!data_->loaded) UpgradeVaultWizard::ReadVaults(data_.get());
    FillSelection();
  }
  FillSummary();
  UpdateButtons();
  return TRUE;
}

void UpgradeVaultWizardPage::FillSelection() {
  auto* list = qobject_cast<QTreeWidget*>(dialog()->item(kSelection));
  filling_ = true;
  list->clear();
  for (const UpgradeVaultEntry& vault : data_->vaults) {
    if (vault.finished) continue;
    auto* item = new QTreeWidgetItem(QStringList{Qt16(vault.name), Qt16(vault.displayName), Qt16(vault.engine)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, vault.selected ? Qt::Checked : Qt::Unchecked);
    list->addTopLevelItem(item);
  }
  const int width = list->viewport()->width();
  list->setColumnWidth(0, width * 2 / 5);
  list->setColumnWidth(1, width * 2 / 5);
  filling_ = false;
}

void UpgradeVaultWizardPage::GatherSelection() {
  auto* list = qobject_cast<QTreeWidget*>(dialog()->item(kSelection));
  if (!list) return;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const QString name = list->topLevelItem(row)->text(0);
    for (UpgradeVaultEntry& vault : data_->vaults) {
      if (Qt16(vault.name) == name) vault.selected = list->topLevelItem(row)->checkState(0) == Qt::Checked;
    }
  }
}

void UpgradeVaultWizardPage::FillSummary() {
  auto* list = qobject_cast<QTreeWidget*>(dialog()->item(kSummary));
  if (!list) return;
  list->clear();
  for (const UpgradeVaultEntry& vault : data_->vaults) {
    if (vault.selected && !vault.finished) list->addTopLevelItem(new QTreeWidgetItem(QStringList{Qt16(vault.name)}));
  }
}

bool UpgradeVaultWizardPage::Valid() const {
  for (const UpgradeVaultEntry& vault : data_->vaults) {
    if (vault.selected && !vault.finished) return true;
  }
  return false;
}

void UpgradeVaultWizardPage::UpdateButtons() {
  const bool valid = first_ || Valid();
  const DWORD back = first_ ? 0 : kWizardBack;
  SetWizardButtons(back | (last_ ? (valid ? kWizardFinish : kWizardDisabledFinish) : (valid ? kWizardNext : 0)));
}

BOOL UpgradeVaultWizardPage::OnWizardFinish() {
  SetWizardButtons(kWizardDisabledFinish);
  auto* bar = qobject_cast<QProgressBar*>(dialog()->item(kProgress));
  if (bar) bar->show();
  // The sheet's Cancel stays usable while the upgrades run; the callback asks before it stops one.
  const KsProgressCallback confirm = &CancelRequest::ConfirmForRecord<UpgradeVaultWizardData>;
  IKSExtendedProgress* progress =
      bar ? KsCreateProgressMMC(GetDlgItem(handle(), kProgress), nullptr, confirm, reinterpret_cast<LONG_PTR>(data_.get()))
          : nullptr;
  const bool all = UpgradeVaultWizard::UpgradeSelected(dialog(), data_.get(), progress);
  KsReleaseProgressMMC(progress);
  FillSummary();
  UpdateButtons();
  return all;
}
