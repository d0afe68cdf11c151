// The vault list of a vault server with 200 vaults: filled into the console (the vault-server node selected, its
// list read from the server and shown) against the server's list of data stores read through the tools library's
// connection alone, so the console's share can be read off. One vault server on a private state root serves both.
#include "VaultServerProcess.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Console/ConsoleWindow.h>
#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kVaults = 200;

void ConsoleVaultList(benchmark::State& state) {
  ConsoleWindow console;
  if (FAILED(console.addSnapin(CLSID_KSTools))) {
    state.SkipWithError("the snap-in could not be added");
    return;
  }
  console.show();
  QTreeWidgetItem* root = console.scopeTree()->topLevelItem(0);
  root->setExpanded(true);
  QTreeWidgetItem* server = root->child(0);
  console.scopeTree()->setCurrentItem(server);
  QApplication::processEvents();
  for (auto _ : state) {
    // The node keeps a list it has read: Refresh, as the administrator asks for it, reads and shows it anew.
    std::unique_ptr<QMenu> menu(console.contextMenuFor(server, true));
    QAction* refresh = nullptr;
    for (QAction* action : menu ? menu->actions() : QList<QAction*>())
      if (QString(action->text()).remove(QLatin1Char('&')) == QStringLiteral("Refresh")) refresh = action;
    if (!refresh) {
      state.SkipWithError("no Refresh");
      break;
    }
    refresh->trigger();
    QApplication::processEvents();
    if (console.resultList()->topLevelItemCount() < kVaults) {
      state.SkipWithError("the list is incomplete");
      break;
    }
  }
  console.closeSnapins();
}
BENCHMARK(ConsoleVaultList)->Unit(benchmark::kMillisecond);

void ToolsLibraryListing(benchmark::State& state) {
  for (auto _ : state) {
    ComPtr<DKSServer> server;
    ComPtr<DKSServer5> administered;
    VARIANT states;
    VariantInit(&states);
    if (FAILED(KsToolsConnectToServer(nullptr, &server)) ||
        FAILED(server->QueryInterface(IID_DKSServer5, reinterpret_cast<void**>(&administered))) ||
        FAILED(administered->ListDataStoreStates(&states))) {
      state.SkipWithError("the server's list could not be read");
      break;
    }
    VariantClear(&states);
  }
}
BENCHMARK(ToolsLibraryListing)->Unit(benchmark::kMillisecond);

// The vaults beyond Main, made by the server as an administrator makes them.
bool CreateVaults(const std::string& rootPath) {
  ComPtr<DKSServer> server;
  if (FAILED(KsToolsConnectToServer(nullptr, &server))) return false;
  for (int i = 1; i < kVaults; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Vault%03d", i);
    const std::u16string wide(name, name + std::char_traits<char>::length(name));
    const std::string folder = rootPath + "/" + name;
    const std::u16string path(folder.begin(), folder.end());
    if (FAILED(server->CreateDataStore(BStr(wide.c_str()).Get(), BStr(path.c_str()).Get(), BStr(path.c_str()).Get(),
                                       BStr(path.c_str()).Get())))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CvTempStateRoot root;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const std::string path = MGMTSNAP_MODULE;
  HMODULE module = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  auto registerServer =
      module ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
             : nullptr;
  std::string error;
  if (!registerServer || FAILED(registerServer()) || !VaultServerProcess::Register(&error)) {
    std::fprintf(stderr, "mgmtsnap_bench: cannot register: %s\n", error.c_str());
    return 2;
  }
  int status = 2;
  {
    std::unique_ptr<CvLoggedProcess> server = VaultServerProcess::Start(root.path(), &error);
    if (!server || !CreateVaults(root.path())) {
      std::fprintf(stderr, "mgmtsnap_bench: no vault server with %d vaults: %s\n", kVaults, error.c_str());
    } else {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      status = 0;
    }
  }
  CoUninitialize();
  FreeLibrary(module);
  return status;
}
