// The console program: opens the console file (by default the user's) with the snap-ins it names, adds those
// given with --add {class id}, and keeps what was opened when the window closes. With --export-list it writes
// what the node selected in the console file shows into a text file instead of showing the window, and ends.
//   console [--file PATH] [--add {CLSID}]... [--export-list PATH]
#include <Console/ConsoleWindow.h>

#include <Com/ComBase.h>
#include <ComRuntime/Apartments.h>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString file;
  QStringList added;
  QString exported;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--file") && i + 1 < args.size()) {
      file = args[++i];
    } else if (args[i] == QLatin1String("--add") && i + 1 < args.size()) {
      added << args[++i];
    } else if (args[i] == QLatin1String("--export-list") && i + 1 < args.size()) {
      exported = args[++i];
    } else {
      std::fprintf(stderr, "usage: console [--file PATH] [--add {CLSID}]... [--export-list PATH]\n");
      return 255;
    }
  }
  // The window's thread is the snap-ins' apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 0;
  {
    ConsoleWindow window(file);
    window.open();
    for (const QString& text : added) {
      CLSID clsid{};
      const std::u16string wide = text.toStdU16String();
      HRESULT hr = CLSIDFromString(wide.c_str(), &clsid);
      if (SUCCEEDED(hr)) hr = window.addSnapin(clsid);
      if (FAILED(hr))
        std::fprintf(stderr, "console: snap-in %s: 0x%08X\n", qPrintable(text), static_cast<unsigned>(hr));
    }
    if (!exported.isEmpty()) {
      if (!window.exportList(exported)) {
        std::fprintf(stderr, "console: %s cannot be written\n", qPrintable(exported));
        status = 2;
      }
      window.closeSnapins();
    } else {
      window.show();
      status = app.exec();
    }
  }
  CoUninitialize();
  return status;
}
