#include "ConsoleFixture.h"

#include <ComRuntime/Apartments.h>

#include <QApplication>

#include <algorithm>

namespace {

// One QApplication for the program, on Qt's offscreen platform when no platform is named; the test thread is the
// console's apartment.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "cv_console_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using EntryPoint = HRESULT (*)();
using ProbeEntry = TestSnapinProbe* (*)();

}  // namespace

void ConsoleTest::SetUp() {
  root_ = std::make_unique<CvTempStateRoot>();
  ASSERT_TRUE(config_.isValid());
  hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  previousConfig_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  const std::string path = CV_TEST_SNAPIN;
  module_ = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  ASSERT_NE(nullptr, module_);
  auto registerServer =
      reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_EQ(S_OK, registerServer());
  auto probe = reinterpret_cast<ProbeEntry>(reinterpret_cast<void*>(GetProcAddress(module_, "TestSnapinGetProbe")));
  ASSERT_NE(nullptr, probe);
  probe_ = probe();
  *probe_ = TestSnapinProbe();
}

void ConsoleTest::TearDown() {
  QApplication::processEvents();
  if (module_) FreeLibrary(module_);
  if (hadConfig_)
    qputenv("XDG_CONFIG_HOME", previousConfig_);
  else
    qunsetenv("XDG_CONFIG_HOME");
  root_.reset();
}

std::unique_ptr<ConsoleWindow> ConsoleTest::NewConsole(bool addSnapin) {
  auto console = std::make_unique<ConsoleWindow>();
  if (addSnapin) {
    EXPECT_EQ(S_OK, console->addSnapin(CLSID_TestSnapin));
  }
  console->show();
  return console;
}

QTreeWidgetItem* ConsoleTest::Scope(ConsoleWindow& console, const QStringList& path) {
  QTreeWidgetItem* item = console.findScopeItem(path);
  EXPECT_NE(nullptr, item) << path.join(QLatin1Char('/')).toStdString();
  return item;
}

QTreeWidgetItem* ConsoleTest::Select(ConsoleWindow& console, const QStringList& path) {
  for (int depth = 1; depth < path.size(); ++depth)
    if (QTreeWidgetItem* parent = Scope(console, path.mid(0, depth))) parent->setExpanded(true);
  QTreeWidgetItem* item = Scope(console, path);
  if (item) console.scopeTree()->setCurrentItem(item);
  return item;
}

bool ConsoleTest::Logged(const std::string& event) const {
  return std::find(probe_->events.begin(), probe_->events.end(), event) != probe_->events.end();
}
