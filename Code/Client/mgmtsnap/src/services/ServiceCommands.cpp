#include "ServiceCommands.h"

#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "ServiceControl.h"
#include "ToolCommandDispatcher.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsMessages.h>

#include <QWidget>

namespace {

struct Outcome {
  HRESULT result;
  DWORD failureCode;
  std::u16string service;
};

// Stops the service (and, if the user agrees, its dependents), then starts again all that was stopped, the
// service first.
Outcome Restart(QWidget* parent, const char16_t* computer, const char16_t* service) {
  ServiceControl stop(computer, service, false, true);
  const HRESULT stopped = stop.Run(parent);
  if (FAILED(stopped)) return {stopped, KSTOOLS_E_CANNOTSTOPSERVICE, stop.current()};
  HRESULT result = stopped;
  for (const std::u16string& name : stop.done()) {
    ServiceControl start(computer, name, true);
    result = start.Run(parent);
    if (result != S_OK) return {result, KSTOOLS_E_CANNOTSTARTSERVICE, name};
  }
  return {result, KSTOOLS_E_CANNOTSTARTSERVICE, service};
}

}  // namespace

HRESULT ServiceCommands::Run(LONG command, bool* handled, IConsole* console, const char16_t* computer,
                             const char16_t* service) {
  *handled = true;
  QWidget* parent = ConsoleMainWindow(console);
  Outcome outcome{S_OK, 0, service};
  switch (command) {
    case kCmdStartService:
    case kCmdStopService:
    case kCmdStopServiceToo: {
      const bool start = command == kCmdStartService;
      ServiceControl control(computer, service, start);
      outcome = {control.Run(parent), start ? KSTOOLS_E_CANNOTSTARTSERVICE : KSTOOLS_E_CANNOTSTOPSERVICE,
                 control.current()};
      break;
    }
    case kCmdRestartService:
      outcome = Restart(parent, computer, service);
      break;
    case kCmdAbout: {
      ToolCommand about;
      about.id = kCmdAbout;
      bool aboutHandled = false;
      return ToolCommandDispatcher::ExecuteInConsole(console, about, &aboutHandled);
    }
    default:
      *handled = false;
      return S_OK;
  }
  if (outcome.result == S_FALSE) outcome.result = S_OK;
  if (FAILED(outcome.result) && outcome.result != E_ABORT) {
    ToolCommand shown;
    if (computer && *computer) shown.computer = CString(computer);
    shown.vault = CString(outcome.service);
    ToolMessages::Show(parent, outcome.failureCode, outcome.result, nullptr, shown, 0);
  }
  return outcome.result;
}
