// The snap-in's small dialogs as a user meets them: progress of an operation and of the service control
// manager, the account and password dialogs and the connection-string dialog, filled with realistic values.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "AccountDialog.h"
#include "AccountDomainDialog.h"
#include "CKSProgressMMC.h"
#include "ConnectionStringDialog.h"
#include "ProgressDialog.h"

#include <Ccl/DialogApi.h>

namespace {

bool SaveDialog(ScreenContext& screens, CcDialog& dialog, const QString& name) {
  dialog.initialize();
  const bool saved = screens.SaveShown(&dialog, name);
  dialog.hide();
  return saved;
}

bool SaveProgress(ScreenContext& screens, WORD templateId, const char16_t* message, const QString& name,
                  void (*fill)(ProgressDialog&, IKSExtendedProgress*)) {
  ProgressDialog dialog(templateId, nullptr, CString(message));
  dialog.initialize();
  IKSExtendedProgress* sink = dialog.NewSink(templateId == ProgressDialog::kOperationTemplate);
  fill(dialog, sink);
  const bool saved = screens.SaveShown(&dialog, name);
  KsReleaseProgressMMC(sink);
  dialog.hide();
  return saved;
}

}  // namespace

MGMTSNAP_SCREENS(Dialogs) {
  bool ok = SaveProgress(screens, ProgressDialog::kOperationTemplate,
                         u"Checking the consistency of vault Projects on VAULTSRV01...", QStringLiteral("progress-check"),
                         [](ProgressDialog&, IKSExtendedProgress* sink) {
                           sink->SetTotal(100);
                           for (LONG kind : {1, 2, 3}) sink->ReportStep(kind);
                           sink->SetPosition(42);
                         });
  ok = SaveProgress(screens, 802,
                    u"Corvana Administrator is attempting to stop the following service on VAULTSRV01...",
                    QStringLiteral("service-control"),
                    [](ProgressDialog& dialog, IKSExtendedProgress* sink) {
                      dialog.SetDetail(CString(u"Corvana DAV Server"));
                      sink->SetTotal(3000);
                      sink->SetPosition(1200);
                    }) &&
       ok;

  AccountDialog task(AccountDialog::kTaskAccountTemplate, nullptr, CString(u"CORP\\vault-backup"));
  task.initialize();
  SetDlgItemTextW(task.handle(), AccountDialog::kPasswordId, u"secret12");
  SetDlgItemTextW(task.handle(), AccountDialog::kConfirmId, u"secret12");
  ok = SaveDialog(screens, task, QStringLiteral("task-account")) && ok;
  AccountDialog change(AccountDialog::kPasswordChangeTemplate, nullptr, CString());
  ok = SaveDialog(screens, change, QStringLiteral("change-password")) && ok;
  AccountDomainDialog domain(nullptr, CString(u"CORP"), CString(u"svc-index"));
  ok = SaveDialog(screens, domain, QStringLiteral("account-and-domain")) && ok;
  ConnectionStringDialog connection(
      nullptr, CString(u"Provider=SQLOLEDB.1;Data Source=DBSRV02;Initial Catalog=ProjectsAudit;User ID=audit;"
                       u"Password=Xy9!pw;Persist Security Info=False"));
  ok = SaveDialog(screens, connection, QStringLiteral("connection-string")) && ok;
  return ok;
}
