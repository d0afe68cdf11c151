// The property pages of the snap-in's nodes as a user meets them, each in its sheet, against the run's vault
// server and filled with realistic values.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "CKSToolsRootNode.h"
#include "ContentIndexingPage.h"
#include "MailParameterGrid.h"
#include "MailServerProperties.h"
#include "OfflineStatusDialog.h"
#include "PageCreators.h"
#include "VaultRecord.h"

#include <Console/PropertySheetDialog.h>
#include <KsTools/KsToolsWebClient.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>

#include <vector>

namespace {

bool SaveSheet(ScreenContext& screens, const QString& title, std::vector<ComPtr<IConsolePropertyPage>> pages,
               const QString& name, void (*fill)(CcPropertyPage*) = nullptr) {
  for (const auto& page : pages)
    if (!page) return false;
  auto* first = static_cast<CcPropertyPage*>(pages.front().Get());
  PropertySheetDialog sheet(title, std::move(pages), nullptr);
  if (fill) fill(first);
  const bool saved = screens.SaveShown(&sheet, name);
  sheet.hide();
  return saved;
}

}  // namespace

MGMTSNAP_SCREENS(Pages) {
  if (!screens.StartVaultServer()) return false;
  CKSToolsRootNode root;
  bool ok = SaveSheet(screens, QStringLiteral("Corvana Administrator Properties"),
                      {KsCreateRootPage(&root, 0, false, false, false)}, QStringLiteral("page-select-computer"),
                      [](CcPropertyPage* page) {
                        CheckRadioButton(page->handle(), 818, 819, 819);
                        page->dialog()->sendCommand(819, BN_CLICKED, nullptr);
                        SetDlgItemTextW(page->handle(), 820, u"VAULTSRV01");
                      });
  ok = SaveSheet(screens, QStringLiteral("DAV Server Properties"),
                 {KsCreateServicePage(nullptr, u"DAV_Service", nullptr, 0, false)}, QStringLiteral("page-service")) &&
       ok;
  ok = SaveSheet(screens, QStringLiteral("DAV Server Properties"), {KsCreateEnginePage(nullptr)},
                 QStringLiteral("page-engine")) &&
       ok;
  ok = SaveSheet(screens, QStringLiteral("DAV Server Properties"),
                 {KsCreateServerSettingsPage(nullptr, nullptr, 0, false)}, QStringLiteral("page-settings"),
                 [](CcPropertyPage* page) {
                   SetDlgItemTextW(page->handle(), 820, u"TASKSRV01");
                   SetDlgItemTextW(page->handle(), 1092,
                                   u"Host=smtp.corvana.example;Port=587;EnableSSL=True;UserName=vault-mailer;"
                                   u"Password=********;");
                   SetDlgItemTextW(page->handle(), 824, u"ENTSRV01");
                 }) &&
       ok;
  ok = SaveSheet(screens, QStringLiteral("Webvane Properties"), {KsCreateWebAccessPage(nullptr)},
                 QStringLiteral("page-webvane")) &&
       ok;
  ok = SaveSheet(screens, QStringLiteral("Main Properties"),
                 {KsCreateVaultPage(nullptr, u"Main", u"Main", nullptr, 0, false)}, QStringLiteral("page-vault")) &&
       ok;

  ok = SaveSheet(screens, QStringLiteral("Main Properties"),
                 {KsCreateContentIndexingPage(nullptr, u"Main", nullptr, 0, false)},
                 QStringLiteral("page-content-indexing"),
                 [](CcPropertyPage* page) {
                   using Ids = ContentIndexingPage;
                   CheckDlgButton(page->handle(), Ids::kEnable, BST_CHECKED);
                   CheckRadioButton(page->handle(), Ids::kWindowsSearch, Ids::kIndexingService, Ids::kIndexingService);
                   page->dialog()->sendCommand(Ids::kIndexingService, BN_CLICKED, nullptr);
                   SetDlgItemTextW(page->handle(), Ids::kTaskName, u"Create content index for Main on VAULTSRV01");
                   SetDlgItemTextW(page->handle(), Ids::kTrigger, u"At 00:00 every day, starting 12/16/2026");
                   SetDlgItemTextW(page->handle(), Ids::kLastRun, u"12/15/2026 11:40:12 PM");
                 }) &&
       ok;

  KsAddPublishedLocation(nullptr, u"Projects", u"D=Main", u"Engineering Projects", nullptr);
  ok = SaveSheet(screens, QStringLiteral("Engineering Projects Properties"),
                 {KsCreateWebLocationPage(nullptr, u"Projects", nullptr, 0, false)},
                 QStringLiteral("page-web-location"),
                 [](CcPropertyPage* page) { SetDlgItemTextW(page->handle(), 1092, u"/Engineering"); }) &&
       ok;

  VaultRecord record(nullptr, u"Main", u"Main");
  if (record.Load()) {
    std::unique_ptr<OfflineStatusDialog> status(OfflineStatusDialog::Create(
        VaultPage::CheckReadiness(record), u"This vault is not published with Webvane.",
        u"This vault is not yet configured properly for Offline mode.", nullptr));
    if (!status) return false;
    status->initialize();
    ok = screens.SaveShown(status.get(), QStringLiteral("dialog-offline-status")) && ok;
    status->hide();
  }

  std::unique_ptr<MailServerProperties> editor(MailServerProperties::Create(nullptr));
  if (!editor) return false;
  editor->SetParameters(u"Host=smtp.corvana.example;Port=587;EnableSSL=True;SenderAddress=vault@corvana.example;"
                        u"SenderName=Corvana Vault;AuthType=Basic;UserName=vault-mailer;Password=\"s3cr;t\";");
  editor->initialize();
  ok = screens.SaveShown(editor.get(), QStringLiteral("dialog-smtp-parameters")) && ok;
  editor->hide();
  return ok;
}
