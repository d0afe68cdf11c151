// The root of the snap-in with its children, the vault server's list of vaults and the web-access node.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include <QTreeWidget>

MGMTSNAP_SCREENS(Root) {
  if (!screens.StartVaultServer()) return false;
  std::unique_ptr<ConsoleWindow> console = screens.NewConsole();
  if (!console) return false;
  bool ok = ScreenContext::SelectBelowRoot(*console, {}) && screens.SaveShown(console.get(), QStringLiteral("root"));
  ok = ScreenContext::SelectBelowRoot(*console, {QStringLiteral("DAV Server")}) &&
       screens.SaveShown(console.get(), QStringLiteral("vault-list")) && ok;
  ok = ScreenContext::SelectBelowRoot(*console, {QStringLiteral("Webvane")}) &&
       screens.SaveShown(console.get(), QStringLiteral("web-access")) && ok;
  return ok;
}
