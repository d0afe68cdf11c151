#include "MaintenanceWizard.h"

#include "WizardPages.h"

#include "MaintenanceWizardCatalogue.h"
#include "MaintenanceWizardPage.h"
#include "CancelRequest.h"
#include "CancellableWizardSheet.h"
#include "SnapinStrings.h"
#include "AccountDialog.h"

#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogMessages.h>

#include <QString>

#include <vector>

std::shared_ptr<MaintenanceWizardData> MaintenanceWizard::MakeData(const ToolCommand& command) {
  const MaintenanceWizardDef* definition = MaintenanceWizardCatalogue::Find(command.id);
  if (!definition) return nullptr;
  auto data = std::make_shared<MaintenanceWizardData>();
  data->definition = definition;
  data->command = command;
  data->required = definition->required;
  data->askAccount = [](CString* account, CString* password) { return KsAskTaskAccount(nullptr, account, password); };
  return data;
}

std::unique_ptr<CcPropertySheet> MaintenanceWizard::MakeSheet(QWidget* parent,
                                                             const std::shared_ptr<MaintenanceWizardData>& data) {
  const MaintenanceWizardDef& definition = *data->definition;
  const size_t count = definition.pages.size();
  std::vector<ComPtr<CcPropertyPage>> pages;
  for (size_t i = 0; i < count; ++i) {
    const MaintenanceWizardPageDef& entry = definition.pages[i];
    std::optional<DialogTemplate> dialogTemplate = DialogTemplate::Load(SnapinModule(), entry.dialogId);
    if (!dialogTemplate) return nullptr;
    ComPtr<CcPropertyPage> page(
        new MaintenanceWizardPage(std::move(*dialogTemplate), entry, data, i == 0, i + 1 == count));
    if (entry.titleId) page->SetHeader(QString::fromUtf16(LoadSnapinString(entry.titleId).GetString()),
                                       QString::fromUtf16(LoadSnapinString(entry.subTitleId).GetString()));
    // A wizard of more than two pages opens and closes with pages of its own, without the header.
    if (count > 2 && (i == 0 || i + 1 == count)) page->SetPageFlags(CcPropertyPage::kHideHeader);
    pages.push_back(std::move(page));
  }
  const QString caption = QString::fromUtf16(
      (definition.captionId ? LoadSnapinString(definition.captionId) : SnapinTitle()).GetString());
  const DWORD flags = count > 1 ? CcPropertySheet::kWizard97 : CcPropertySheet::kWizard;
  return WizardPages::WithSidePicture(
      std::make_unique<CancellableWizardSheet>(caption, std::move(pages), parent, flags,
                                               CancelRequest::WhileRunning(data)));
}

HRESULT MaintenanceWizard::Run(QWidget* parent, const ToolCommand& command, std::function<void()> changed) {
  std::shared_ptr<MaintenanceWizardData> data = MakeData(command);
  if (!data) return E_FAIL;
  data->changed = std::move(changed);
  std::unique_ptr<CcPropertySheet> sheet = MakeSheet(parent, data);
  if (!sheet) return S_FALSE;
  const INT_PTR result = sheet->DoModal();
  return result == IDOK && data->finished ? S_OK : S_FALSE;
}
