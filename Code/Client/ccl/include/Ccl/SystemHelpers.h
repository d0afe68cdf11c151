// System helpers: the system version classified into one bit of the platform's version table, help files shown
// by topic, documents and programs started (never through a command interpreter: a program gets its arguments
// as they are), and the main window of a process.
#pragma once

#include <Ccl/Text.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <QString>
#include <QStringList>

class QWidget;

// The bit of a system: workstation or server, major.minor version and build; 0 for one outside the table.
CV_EXPORT DWORD CcOSVersionBit(bool nt, bool workstation, DWORD major, DWORD minor, DWORD build);
// Whether the running system's bit is in mask. This system stands for the newest workstation of the table
// (0x100000), which has every service the library's version tests ask for.
CV_EXPORT bool CcIsOSVersion(DWORD mask);

// Shows a topic (a page, or a context number) of a help file through the help viewer (Ccl/CcHelpViewer.h).
CV_EXPORT bool CcHtmlHelp(QWidget* owner, const QString& file, const QString& topic);
CV_EXPORT bool CcHtmlHelp(QWidget* owner, const QString& file, DWORD contextId);

struct CV_EXPORT CcShellExecuteInfo {
  static constexpr DWORD kProcessId = 0x1;
  static constexpr DWORD kProcessHandle = 0x2;  // not handed over here: a process is known by its id
  static constexpr DWORD kWindow = 0x4;
  DWORD request = 0;
  DWORD processId = 0;
  QWidget* window = nullptr;
  QString program;
  QString file;
};

// What CcShellExecute starts: a program and its arguments, or a document or address for the desktop to open.
struct CV_EXPORT CcLaunch {
  QString program;      // empty: the desktop opens target
  QStringList arguments;
  QString target;
};

// Mode flags.
constexpr DWORD CC_SHELL_PROCESS = 0x1;  // start the program directly (the desktop's opener for a document)
constexpr DWORD CC_SHELL_WAIT = 0x2;     // wait until the started process has ended
constexpr DWORD CC_SHELL_NO_QUOTES = 0x4;  // no effect here: arguments are never joined into a command line

// The verb of a verb number (1 "open" ... 8 "openas"); empty for 0 and every other number.
CV_EXPORT QString CcShellVerb(ULONG_PTR verb);
// What would be started: program (a text, or a verb number up to 0xFFFF) and file (the document, or with a
// program its arguments, split as a command line's words are, with double quotes grouping a word).
CV_EXPORT CcLaunch CcShellLaunchOf(CcTextOrId programOrVerb, const char16_t* file, DWORD mode);
// Starts it; true on success. The report (optional) gets the process id (a started program's) and its window.
CV_EXPORT bool CcShellExecute(CcTextOrId programOrVerb, const char16_t* file, DWORD mode,
                              CcShellExecuteInfo* report = nullptr);
// Fades a visible window out in half a second where the desktop can show a window's opacity, then hides it (in
// every case); returns when it is hidden.
CV_EXPORT void CcAnimateHideWindow(QWidget* window);

// The first visible top-level window of a process (this process's windows only are known here); null otherwise.
CV_EXPORT QWidget* CcFindProcessWindow(DWORD processId);
