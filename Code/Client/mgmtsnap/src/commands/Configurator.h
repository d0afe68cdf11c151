// Opening a vault in the configuration program: the client program of the configurator kind, else the program
// beside the snap-in. The computer, data store and section go to it as arguments of their own ("/M=...", "/D=...",
// "/S=..."), never through a command line that a shell reads again, so a name cannot add arguments of its own.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <QStringList>

class QWidget;

class Configurator {
 public:
  // The program to start.
  static CString ProgramPath();
  // The arguments for the vault (a null value gives an empty one).
  static QStringList Arguments(const char16_t* computer, const char16_t* dataStore, const char16_t* section);
  // Starts the program detached; S_OK, or HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it cannot be started.
  static HRESULT Start(QWidget* parent, const char16_t* computer, const char16_t* dataStore, const char16_t* section);
};
