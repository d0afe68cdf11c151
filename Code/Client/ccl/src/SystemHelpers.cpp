#include <Ccl/SystemHelpers.h>

#include <Ccl/CcHelpViewer.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QWidget>

DWORD CcOSVersionBit(bool nt, bool workstation, DWORD major, DWORD minor, DWORD build) {
  if (!nt) return 0;
  const auto pick = [workstation](DWORD work, DWORD server) { return workstation ? work : server; };
  if (major == 4) return pick(0x20, 0x40);
  if (major == 5) return minor == 0 ? pick(0x80, 0x100) : pick(0x200, 0x800);
  if (major == 6) {
    switch (minor) {
      case 0: return pick(0x1000, 0x2000);
      case 1: return pick(0x4000, 0x8000);
      case 2: return pick(0x10000, 0x20000);
      case 3: return pick(0x40000, 0x80000);
      default: return 0;
    }
  }
  if (major >= 10) {
    if (workstation) return 0x100000;
    if (build == 14393) return 0x200000;
    return build >= 17763 ? 0x400000 : 0;
  }
  return 0;
}

bool CcIsOSVersion(DWORD mask) {
  static const DWORD bit = CcOSVersionBit(true, true, 10, 0, 0);
  return (mask & bit) != 0;
}

bool CcHtmlHelp(QWidget* owner, const QString& file, const QString& topic) {
  CcHelpRequest request;
  request.file = file;
  request.topic = topic;
  request.owner = owner;
  return CcHelpViewer::Show(request);
}

bool CcHtmlHelp(QWidget* owner, const QString& file, DWORD contextId) {
  CcHelpRequest request;
  request.file = file;
  request.contextId = contextId;
  request.owner = owner;
  return CcHelpViewer::Show(request);
}

QString CcShellVerb(ULONG_PTR verb) {
  static const char* const verbs[] = {"open", "edit", "properties", "print", "new", "explore", "find", "openas"};
  return verb >= 1 && verb <= 8 ? QString::fromLatin1(verbs[verb - 1]) : QString();
}

namespace {

// The words of a command line as a program gets them: blanks separate, double quotes group (and are dropped).
QStringList Words(const QString& line) {
  QStringList words;
  QString word;
  bool quoted = false;
  bool any = false;
  for (QChar c : line) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (c.isSpace() && !quoted) {
      if (any || !word.isEmpty()) words << word;
      word.clear();
      any = false;
    } else {
      word += c;
    }
  }
  if (any || !word.isEmpty()) words << word;
  return words;
}

}  // namespace

CcLaunch CcShellLaunchOf(CcTextOrId programOrVerb, const char16_t* file, DWORD mode) {
  CcLaunch launch;
  const QString target = QString::fromUtf16(file ? file : u"");
  const bool program = programOrVerb && !CcIsTextId(programOrVerb);
  if (program) {
    launch.program = QString::fromUtf16(programOrVerb);
    launch.arguments = Words(target);
  } else if (mode & CC_SHELL_PROCESS) {
    // The desktop's opener for the document, with the document as its one argument, whatever it holds.
    launch.program = QStringLiteral("xdg-open");
    if (!target.isEmpty()) launch.arguments << target;
  } else {
    launch.target = target;
  }
  return launch;
}

bool CcShellExecute(CcTextOrId programOrVerb, const char16_t* file, DWORD mode, CcShellExecuteInfo* report) {
  const CcLaunch launch = CcShellLaunchOf(programOrVerb, file, mode);
  if (report) {
    if (report->request & CcShellExecuteInfo::kProcessId) report->processId = 0;
    if (report->request & CcShellExecuteInfo::kWindow) report->window = nullptr;
    report->program = launch.program;
    report->file = QString::fromUtf16(file ? file : u"");
  }
  if (launch.program.isEmpty()) {
    // The desktop opens the document or address with its default action; no process of ours is started.
    if (launch.target.isEmpty()) return false;
    const QUrl url = QUrl::fromUserInput(launch.target, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
  }
  if (mode & CC_SHELL_WAIT) {
    QProcess process;
    process.start(launch.program, launch.arguments);
    if (!process.waitForStarted()) return false;
    if (report && (report->request & CcShellExecuteInfo::kProcessId)) report->processId = static_cast<DWORD>(process.processId());
    process.waitForFinished(-1);
    return true;
  }
  qint64 pid = 0;
  if (!QProcess::startDetached(launch.program, launch.arguments, QString(), &pid)) return false;
  if (report && (report->request & CcShellExecuteInfo::kProcessId)) report->processId = static_cast<DWORD>(pid);
  if (report && (report->request & CcShellExecuteInfo::kWindow)) report->window = CcFindProcessWindow(static_cast<DWORD>(pid));
  return true;
}

QWidget* CcFindProcessWindow(DWORD processId) {
  if (processId != static_cast<DWORD>(QCoreApplication::applicationPid()) ||
      !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (!window->parentWidget() && window->isVisible()) return window;
  return nullptr;
}

void CcAnimateHideWindow(QWidget* window) {
  if (!window) return;
  const bool fades = window->isVisible() && window->isWindow() &&
                     QGuiApplication::platformName() != QLatin1String("offscreen") &&
                     QGuiApplication::platformName() != QLatin1String("minimal");
  if (fades) {
    QPropertyAnimation fade(window, "windowOpacity");
    fade.setDuration(500);
    fade.setStartValue(window->windowOpacity());
    fade.setEndValue(0.0);
    QEventLoop loop;
    QObject::connect(&fade, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
    fade.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  window->hide();
  window->setWindowOpacity(1.0);
}
