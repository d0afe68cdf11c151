// Writes pictures of the console window with the test snap-in to a folder, for people to look at: the window
// with a node's list, with the message view, a context menu and the property sheet, and the about window with
// its picture and with the credits rolling, each at 100% and 200%.
//   console_screens FOLDER
// Runs on Qt's offscreen platform unless another is named, on a private state root and configuration folder.
#include "TestSnapinProbe.h"

#include <Console/ConsoleWindow.h>
#include <Console/PropertySheetDialog.h>

#include <Ksl/CKSAboutWnd.h>
#include <Ksl/ClientKind.h>

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <string>

namespace {

using EntryPoint = HRESULT (*)();

bool Save(QWidget* widget, const QString& folder, const QString& name, int scale) {
  const QString path = QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(scale);
  const bool saved = widget->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

// The about window as the console shows it, the viewer's, and the product's with the credits rolled until the
// emblem and the first heading are in view.
bool SaveAbout(QWidget* owner, const QString& folder, int scale) {
  bool ok = true;
  for (DWORD kind : {DWORD{0}, KSL::KS_CLIENT_VIEWER}) {
    KSL::CKSAboutWnd about(owner, kind);
    about.texts().application = QStringLiteral("Administrator");
    if (!about.Create()) return false;
    about.show();
    QApplication::processEvents();
    ok = Save(&about, folder, kind ? QStringLiteral("about-viewer") : QStringLiteral("about"), scale) && ok;
    if (kind) continue;
    const QPointF spot = KSL::CKSAboutWnd::kCreditsSpot.center();
    QMouseEvent altClick(QEvent::MouseButtonPress, spot, about.mapToGlobal(spot), Qt::LeftButton, Qt::LeftButton,
                         Qt::AltModifier);
    QApplication::sendEvent(&about, &altClick);
    for (int frame = 0; frame < KSL::CKSAboutWnd::kTextArea.height() + 140; ++frame) about.StepCredits();
    QApplication::processEvents();
    ok = Save(&about, folder, QStringLiteral("about-credits"), scale) && ok;
    about.reject();
  }
  return ok;
}

int Run(const QString& folder, int scale) {
  CvTempStateRoot root;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const std::string path = CV_TEST_SNAPIN;
  HMODULE module = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  auto registerServer =
      module ? reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
             : nullptr;
  if (!registerServer || FAILED(registerServer())) {
    std::fprintf(stderr, "console_screens: cannot register the test snap-in\n");
    return 2;
  }
  bool ok = true;
  {
    ConsoleWindow console;
    if (FAILED(console.addSnapin(CLSID_TestSnapin))) return 2;
    console.resize(760, 420);
    console.show();
    QTreeWidgetItem* top = console.findScopeItem({QStringLiteral("Test Snap-in")});
    top->setExpanded(true);
    QTreeWidgetItem* alpha = console.findScopeItem({QStringLiteral("Test Snap-in"), QStringLiteral("Alpha")});
    alpha->setExpanded(true);
    console.scopeTree()->setCurrentItem(alpha);
    QApplication::processEvents();
    ok = Save(&console, folder, QStringLiteral("console-list"), scale) && ok;

    QMenu* menu = console.contextMenuFor(alpha, true);
    menu->adjustSize();
    menu->show();
    QApplication::processEvents();
    ok = Save(menu, folder, QStringLiteral("console-context-menu"), scale) && ok;
    delete menu;

    PropertySheetDialog* sheet = console.openProperties(alpha, true);
    if (sheet) {
      sheet->resize(sheet->sizeHint().expandedTo(QSize(360, 220)));
      QApplication::processEvents();
      ok = Save(sheet, folder, QStringLiteral("console-properties"), scale) && ok;
      sheet->close();
    }

    console.scopeTree()->setCurrentItem(
        console.findScopeItem({QStringLiteral("Test Snap-in"), QStringLiteral("Beta")}));
    QApplication::processEvents();
    ok = Save(&console, folder, QStringLiteral("console-message-view"), scale) && ok;
    ok = SaveAbout(&console, folder, scale) && ok;
  }
  FreeLibrary(module);
  return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_screens FOLDER\n");
    return 255;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // The scale is fixed when the application starts, so each scale runs in a process of its own.
  if (const QByteArray scale = qgetenv("CV_SCREEN_SCALE"); !scale.isEmpty()) {
    qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const int status = Run(folder, scale.toInt());
    CoUninitialize();
    return status;
  }
  int status = 0;
  for (const char* scale : {"1", "2"}) {
    const std::string command = "CV_SCREEN_SCALE=" + std::string(scale) + " \"" + argv[0] + "\" \"" + argv[1] + "\"";
    if (std::system(command.c_str()) != 0) status = 2;
  }
  return status;
}
