// What a group of pictures works with: the folder and scale of this run, a private state root with the snap-in
// registered, the vault server on that root (started when a group first asks for it, at most once per run) and
// the console windows the pictures are taken of.
#pragma once

#include <Console/ConsoleWindow.h>

#include <TestSupport/LoggedProcess.h>

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class CcPropertySheet;
class QTreeWidgetItem;
class QWidget;

class ScreenContext {
 public:
  ScreenContext(QString folder, int scale, std::string rootPath);
  ~ScreenContext();

  int scale() const { return scale_; }
  const std::string& rootPath() const { return rootPath_; }

  // Writes widget as it is painted now to <folder>/<name>@<scale>x.png; false when it cannot be written.
  bool Save(QWidget* widget, const QString& name);
  // Lays out and paints pending changes, then saves (what most pictures want after a change of the view).
  bool SaveShown(QWidget* widget, const QString& name);
  // Every page the sheet shows, each as <stem>-<page id>; false when one of them cannot be written.
  bool SaveSheetPages(CcPropertySheet& sheet, const QString& stem);

  // The vault server with its vault "Main" on this run's root; started on the first call, kept until the run ends.
  // False (with the reason on the error output) when it cannot be started.
  bool StartVaultServer();

  // A console window with the snap-in added for this computer, shown at size.
  std::unique_ptr<ConsoleWindow> NewConsole(QSize size = QSize(820, 460));
  // Selects the scope item at the path of names below the snap-in's root, expanding on the way; null when a name
  // is not there.
  static QTreeWidgetItem* SelectBelowRoot(ConsoleWindow& console, const QStringList& path);

 private:
  QString folder_;
  int scale_;
  std::string rootPath_;
  std::unique_ptr<CvLoggedProcess> server_;
  bool serverTried_ = false;
};
