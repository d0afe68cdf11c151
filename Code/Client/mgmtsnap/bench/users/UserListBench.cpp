// The user list of the console against the user database's own enumeration, for 10,000 users: a vault server on a
// private state root whose accounts are the bench's users; the console reads the list through the snap-in (as an
// administrator refreshes it), the plain enumeration asks the user database itself for its users and their table.
// The console's fill should stay within 1.5 times the enumeration.
#include <Console/ConsoleWindow.h>
#include <Mgmtsnap/MgmtsnapIds.h>
#include <TestSupport/LoggedProcess.h>
#include <TestSupport/ModuleRegistration.h>
#include <TestSupport/TestAccountIds.h>
#include <objsrv/KsomSection.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

constexpr int kUsers = 10000;

void WriteAccounts(const std::string& root) {
  std::ofstream out(root + "/accounts");
  for (int i = 0; i < kUsers; ++i) {
    const unsigned id = CvTestAccountId(static_cast<unsigned>(i));
    char line[128];
    std::snprintf(line, sizeof line, "user:user%05d:%u:%u:User Number %d:x\n", i, id, id, i);
    out << line;
  }
}

// The user database of this computer, made in process as the console makes it while the server's administration
// face does not cross processes.
ComPtr<IICUserDB> LocalUserDatabase() {
  ComPtr<IICUserDB> database;
  CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB, reinterpret_cast<void**>(&database));
  return database;
}

QTreeWidgetItem* FindChild(QTreeWidgetItem* item, const QString& name) {
  for (int i = 0; item && i < item->childCount(); ++i)
    if (item->child(i)->text(0) == name) return item->child(i);
  return nullptr;
}

QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (QString(action->text()).remove(QLatin1Char('&')) == text) return action;
  return nullptr;
}

void BM_UserDatabaseEnumeration(benchmark::State& state) {
  for (auto _ : state) {
    ComPtr<IICUserDB> database = LocalUserDatabase();
    ComPtr<IICUsers> users;
    LONG count = 0;
    VARIANT table;
    VariantInit(&table);
    if (!database || FAILED(database->get_Users(&users)) || FAILED(users->get_Count(&count)) ||
        FAILED(users->get_Names(&table)) || count != kUsers) {
      state.SkipWithError("the user database did not list the users");
      return;
    }
    VariantClear(&table);
  }
}

void BM_ConsoleUserList(benchmark::State& state) {
  ConsoleWindow console;
  if (console.addSnapin(CLSID_KSTools) != S_OK) {
    state.SkipWithError("the snap-in did not load");
    return;
  }
  console.show();
  QTreeWidgetItem* root = console.scopeTree()->topLevelItem(0);
  root->setExpanded(true);
  QTreeWidgetItem* node = FindChild(root, QStringLiteral("Corvana Users and Groups"));
  if (node) node->setExpanded(true);
  QTreeWidgetItem* users = FindChild(node, QStringLiteral("Users"));
  if (!users) {
    state.SkipWithError("no user list");
    return;
  }
  console.scopeTree()->setCurrentItem(users);
  for (auto _ : state) {
    std::unique_ptr<QMenu> menu(console.contextMenuFor(users, true));
    QAction* refresh = FindAction(menu.get(), QStringLiteral("Refresh"));
    if (!refresh) {
      state.SkipWithError("no Refresh");
      return;
    }
    refresh->trigger();
    if (console.resultList()->topLevelItemCount() != kUsers) {
      state.SkipWithError("the list did not show every user");
      return;
    }
  }
}

BENCHMARK(BM_UserDatabaseEnumeration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleUserList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  auto stateRoot = std::make_unique<CvTempStateRoot>();
  if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) != S_OK) return 1;
  if (!CvRegisterModule(MGMTSNAP_ENGINE_MODULE) || !CvRegisterModule(MGMTSNAP_OBJSRV_MODULE) ||
      !CvRegisterModule(MGMTSNAP_USERDB_MODULE) || !CvRegisterModule(MGMTSNAP_MODULE) ||
      CvRunProgram(MGMTSNAP_VAULTSVC_PROGRAM, "-RegServer") != 0)
    return 1;
  WriteAccounts(stateRoot->path());
  {
    CvLoggedProcess server(MGMTSNAP_VAULTSVC_PROGRAM,
                           std::vector<std::string>{"-foreground", "-apartments", "2", "-datastore", "Main",
                                                    "-datafolder", stateRoot->path() + "/Main"});
    if (!server.ReadLinesUntil("has started")) return 1;
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  CoUninitialize();
  return 0;
}
