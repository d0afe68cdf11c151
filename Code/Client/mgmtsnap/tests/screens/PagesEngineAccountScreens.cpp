// The vault server's Engine page once the engine logs on with a system account of the computer: the account read
// back from the run's vault server, no longer editable on the page. It runs after the Pages group (groups run in
// the order of their names), whose picture of the page shows the engine's own login.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "PageCreators.h"

#include <Console/PropertySheetDialog.h>
#include <KsTools/KsToolsConnection.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcPropertyPage.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <fstream>
#include <string>

namespace {

// The service account of the computer the engine is switched to, as an administrator sets it up.
bool SwitchEngineToServiceAccount(ScreenContext& screens) {
  const std::string password = "Vault;Engine*2026";
  std::ofstream(screens.rootPath() + "/accounts", std::ios::app)
      << CvWithTestAccountIds("user:svc-vault:{8}:{8}:Vault Engine Service:") << CvTestPasswordHash(password)
      << CvWithTestAccountIds("\ngroup:svc-vault:{8}:\n");
  ComPtr<DKSServer> server;
  ComPtr<IDispatch> parameters;
  ComPtr<IKSMSSQLEngineParameters2> sql;
  if (FAILED(KsToolsConnectToServer(nullptr, &server)) || FAILED(server->GetSQLEngineParameters(&parameters)) ||
      !parameters || FAILED(parameters.As(&sql))) {
    return false;
  }
  BStr computer;
  computer.Attach(KsGetComputerDisplayName(nullptr));
  const std::u16string account = std::u16string(computer.View()) + u"\\svc-vault";
  return SUCCEEDED(sql->SetWindowsAccount(BStr(u"").Get(), BStr(account).Get(),
                                          BStr(std::u16string(password.begin(), password.end())).Get()));
}

}  // namespace

MGMTSNAP_SCREENS(PagesEngineAccount) {
  if (!screens.StartVaultServer() || !SwitchEngineToServiceAccount(screens)) return false;
  ComPtr<IConsolePropertyPage> page = KsCreateEnginePage(nullptr);
  if (!page) return false;
  PropertySheetDialog sheet(QStringLiteral("DAV Server Properties"), {page}, nullptr);
  const bool saved = screens.SaveShown(&sheet, QStringLiteral("page-engine-account"));
  sheet.hide();
  return saved;
}
