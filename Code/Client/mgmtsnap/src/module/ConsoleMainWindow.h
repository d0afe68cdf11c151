// The console's main window, the parent of the snap-in's message boxes and dialogs; null without a console.
#pragma once

#include <Console/ConsoleHost.h>

class QWidget;

inline QWidget* ConsoleMainWindow(IConsole* console) {
  HWND window = nullptr;
  if (console) console->GetMainWindow(&window);
  return reinterpret_cast<QWidget*>(window);
}
