#include "OfflineStatusDialog.h"

#include "KsPropertyPage.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsMessages.h>

#include <Ccl/DialogApi.h>

#include <Base/LocalMemory.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace {

enum : int {
  kPublishedIcon = 4133,
  kLocalWorkspaceIcon = 4134,
  kLocalWorkspaceText = 4135,
  kAddressIcon = 4136,
  kAddressText = 4137,
  kPublication = 1049,
  kSummary = 1059,
};
constexpr unsigned kIdsUsesLocalWorkspace = 1065;

QIcon CheckIcon(HRESULT check) {
  if (check == 0) return QIcon::fromTheme(QStringLiteral("emblem-default"), qApp->style()->standardIcon(QStyle::SP_DialogApplyButton));
  if (check == 1) return QIcon::fromTheme(QStringLiteral("dialog-warning"), qApp->style()->standardIcon(QStyle::SP_MessageBoxWarning));
  return QIcon::fromTheme(QStringLiteral("dialog-error"), qApp->style()->standardIcon(QStyle::SP_MessageBoxCritical));
}

}  // namespace

OfflineStatusDialog::OfflineStatusDialog(const DialogTemplate& dialogTemplate, VaultPage::Readiness readiness,
                                         std::u16string publication, std::u16string summary, QWidget* parent)
    : CcDialog(dialogTemplate, parent),
      readiness_(std::move(readiness)),
      publication_(std::move(publication)),
      summary_(std::move(summary)) {}

OfflineStatusDialog* OfflineStatusDialog::Create(VaultPage::Readiness readiness, std::u16string publication,
                                                 std::u16string summary, QWidget* parent) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(kTemplateId);
  return found ? new OfflineStatusDialog(*found, std::move(readiness), std::move(publication), std::move(summary),
                                         parent)
               : nullptr;
}

void OfflineStatusDialog::ShowCheck(int iconId, HRESULT check) {
  if (auto* label = qobject_cast<QLabel*>(item(iconId))) label->setPixmap(CheckIcon(check).pixmap(16, 16));
}

// A check that failed shows why; one that is not met keeps the template's text.
void OfflineStatusDialog::ShowText(int textId, HRESULT check, const std::u16string& met) {
  if (check == 0) {
    SetDlgItemTextW(handle(), textId, met.c_str());
  } else if (check != 1) {
    LPWSTR text = KsToolsFormatSystemMessage(check);
    SetDlgItemTextW(handle(), textId, text ? text : u"");
    LocalFree(text);
  }
}

BOOL OfflineStatusDialog::OnInitDialog() {
  SetDlgItemTextW(handle(), kPublication, publication_.c_str());
  SetDlgItemTextW(handle(), kSummary, summary_.c_str());
  ShowCheck(kPublishedIcon, readiness_.published);
  ShowCheck(kAddressIcon, readiness_.address);
  ShowCheck(kLocalWorkspaceIcon, readiness_.localWorkspace);
  if (!readiness_.webServerAddress.empty() && readiness_.address == 1)
    SetDlgItemTextW(handle(), kAddressText, readiness_.webServerAddress.c_str());
  ShowText(kAddressText, readiness_.address, readiness_.webServerAddress);
  ShowText(kLocalWorkspaceText, readiness_.localWorkspace,
           std::u16string(LoadSnapinString(kIdsUsesLocalWorkspace).GetString()));
  return TRUE;
}
