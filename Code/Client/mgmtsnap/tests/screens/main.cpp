// Writes pictures of the administration snap-in to a folder, for people to look at: every group registered with
// MGMTSNAP_SCREENS (tests/screens/*Screens.cpp), each at 100% and 200%.
//   mgmtsnap_screens FOLDER [GROUP]
// Runs on Qt's offscreen platform unless another is named, on a private state root and configuration folder with
// the snap-in registered there; a vault server is started on that root only when a group asks for one.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool RegisterSnapin(HMODULE* module) {
  const std::string path = MGMTSNAP_MODULE;
  *module = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  auto registerServer =
      *module ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(*module, "DllRegisterServer")))
              : nullptr;
  return registerServer && SUCCEEDED(registerServer());
}

int Run(const QString& folder, int scale, const std::string& only) {
  CvTempStateRoot root;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  HMODULE module = nullptr;
  if (!RegisterSnapin(&module)) {
    std::fprintf(stderr, "mgmtsnap_screens: cannot register the snap-in\n");
    return 2;
  }
  bool ok = true;
  {
    ScreenContext screens(folder, scale, root.path());
    for (const ScreenRegistry::Entry& entry : ScreenRegistry::Entries()) {
      if (!only.empty() && entry.name != only) continue;
      if (!entry.draw(screens)) {
        std::fprintf(stderr, "mgmtsnap_screens: the pictures of %s are incomplete\n", entry.name.c_str());
        ok = false;
      }
      QApplication::processEvents();
    }
  }
  FreeLibrary(module);
  return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: mgmtsnap_screens FOLDER [GROUP]\n");
    return 255;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const std::string only = argc == 3 ? argv[2] : "";
  QDir().mkpath(folder);
  // The scale is fixed when the application starts, so each scale runs in a process of its own.
  if (const QByteArray scale = qgetenv("CV_SCREEN_SCALE"); !scale.isEmpty()) {
    qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const int status = Run(folder, scale.toInt(), only);
    CoUninitialize();
    return status;
  }
  int status = 0;
  for (const char* scale : {"1", "2"}) {
    std::string command = "CV_SCREEN_SCALE=" + std::string(scale) + " \"" + argv[0] + "\" \"" + argv[1] + "\"";
    if (!only.empty()) command += " \"" + only + "\"";
    if (std::system(command.c_str()) != 0) status = 2;
  }
  return status;
}
