// The console's start with the test snap-in: the window made, the snap-in created through the registry and
// given the console, its root expanded and a node shown with its list, then everything closed again; beside it
// the bare window with no snap-in, so the snap-in's share can be read off.
#include "TestSnapinProbe.h"

#include <Console/ConsoleWindow.h>

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using EntryPoint = HRESULT (*)();

void BareWindow(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleWindow console;
    console.show();
    QApplication::processEvents();
    console.closeSnapins();
  }
}
BENCHMARK(BareWindow)->Unit(benchmark::kMillisecond);

void StartWithTestSnapin(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleWindow console;
    if (FAILED(console.addSnapin(CLSID_TestSnapin))) {
      state.SkipWithError("the test snap-in could not be added");
      break;
    }
    console.show();
    QTreeWidgetItem* root = console.findScopeItem({QStringLiteral("Test Snap-in")});
    root->setExpanded(true);
    console.scopeTree()->setCurrentItem(root->child(0));
    QApplication::processEvents();
    console.closeSnapins();
  }
}
BENCHMARK(StartWithTestSnapin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CvTempStateRoot root;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const std::string path = CV_TEST_SNAPIN;
  HMODULE module = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  auto registerServer =
      module ? reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
             : nullptr;
  if (!registerServer || FAILED(registerServer())) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeLibrary(module);
  CoUninitialize();
  return 0;
}
