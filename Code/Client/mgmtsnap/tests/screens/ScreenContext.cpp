#include "ScreenContext.h"

#include "ScopeSelection.h"
#include "VaultServerProcess.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdio>

ScreenContext::ScreenContext(QString folder, int scale, std::string rootPath)
    : folder_(std::move(folder)), scale_(scale), rootPath_(std::move(rootPath)) {}

ScreenContext::~ScreenContext() = default;

bool ScreenContext::Save(QWidget* widget, const QString& name) {
  const QString path = QStringLiteral("%1/%2@%3x.png").arg(folder_, name).arg(scale_);
  const bool saved = widget && widget->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool ScreenContext::SaveShown(QWidget* widget, const QString& name) {
  if (widget) widget->show();
  QApplication::processEvents();
  return Save(widget, name);
}

bool ScreenContext::SaveSheetPages(CcPropertySheet& sheet, const QString& stem) {
  sheet.show();
  bool ok = true;
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (!sheet.SetActivePage(i)) continue;
    LONG id = 0;
    sheet.GetPage(i)->GetPageId(&id);
    ok = SaveShown(&sheet, stem + QStringLiteral("-") + QString::number(id)) && ok;
  }
  sheet.hide();
  return ok;
}

bool ScreenContext::StartVaultServer() {
  if (serverTried_) return server_ != nullptr;
  serverTried_ = true;
  std::string error;
  if (VaultServerProcess::Register(&error)) server_ = VaultServerProcess::Start(rootPath_, &error);
  if (!server_) std::fprintf(stderr, "mgmtsnap_screens: no vault server: %s\n", error.c_str());
  return server_ != nullptr;
}

std::unique_ptr<ConsoleWindow> ScreenContext::NewConsole(QSize size) {
  auto console = std::make_unique<ConsoleWindow>();
  if (FAILED(console->addSnapin(CLSID_KSTools))) return nullptr;
  console->resize(size);
  console->show();
  return console;
}

QTreeWidgetItem* ScreenContext::SelectBelowRoot(ConsoleWindow& console, const QStringList& path) {
  return SelectScopeBelowRoot(console, path);
}
