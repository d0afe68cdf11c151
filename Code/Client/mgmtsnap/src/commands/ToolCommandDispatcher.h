// The one entry of every tool command of the nodes: it fills in the command's default arguments and runs the
// command: through its maintenance wizard when it has one and there is a window to show it over, else at once
// with the prepared arguments (the long ones in the progress dialog, which can ask them to stop), its result shown
// as the command's message.
#pragma once

#include "ToolCommand.h"

#include <Console/ConsoleHost.h>

class QWidget;

class ToolCommandDispatcher {
 public:
  // The command's preparation: 0 to go on, 1 when a required argument is missing. *handled false for an
  // identifier that is not a tool command.
  static HRESULT Prepare(ToolCommand* command, bool* handled);
  // Runs the command: the operation's result; 1 when a required argument is missing or after the About window;
  // 0 (and *handled false) for an identifier that is not a tool command.
  static HRESULT Execute(QWidget* parent, ToolCommand command, bool* handled);
  // The same with the console's main window as the parent.
  static HRESULT ExecuteInConsole(IConsole* console, ToolCommand command, bool* handled);
};

// The present time as an OLE DATE in UTC.
DATE KsNowUtc();
