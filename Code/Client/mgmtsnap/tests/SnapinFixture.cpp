#include "SnapinFixture.h"

#include <Ccl/ProductKey.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>

#include <Mgmtsnap/MgmtsnapIds.h>

#include <QApplication>

#include <string>

namespace {

// One QApplication for the program, on Qt's offscreen platform when no platform is named; the test thread is the
// console's apartment.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mgmtsnap_tests";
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

}  // namespace

void SnapinTest::SetUp() {
  root_ = std::make_unique<CvTempStateRoot>();
  ASSERT_TRUE(config_.isValid());
  hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  previousConfig_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  const std::string path = MGMTSNAP_MODULE;
  module_ = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  ASSERT_NE(nullptr, module_);
  ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));
}

void SnapinTest::TearDown() {
  QApplication::processEvents();
  if (module_) FreeLibrary(module_);
  if (hadConfig_)
    qputenv("XDG_CONFIG_HOME", previousConfig_);
  else
    qunsetenv("XDG_CONFIG_HOME");
  root_.reset();
}

HRESULT SnapinTest::CallEntry(const char* name) {
  auto entry = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  return entry ? entry() : E_NOTIMPL;
}

std::unique_ptr<ConsoleWindow> SnapinTest::NewConsole() {
  auto console = std::make_unique<ConsoleWindow>();
  EXPECT_EQ(S_OK, console->addSnapin(CLSID_KSTools));
  console->show();
  return console;
}

QTreeWidgetItem* SnapinTest::RootItem(ConsoleWindow& console) {
  return console.scopeTree()->topLevelItemCount() ? console.scopeTree()->topLevelItem(0) : nullptr;
}

QStringList SnapinTest::ResultNames(ConsoleWindow& console) {
  QStringList names;
  for (int i = 0; i < console.resultList()->topLevelItemCount(); ++i)
    names << console.resultList()->topLevelItem(i)->text(0);
  return names;
}

void SnapinTest::SetSnapinSetting(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  const CString path = CcRegProductKeyPath(true, u"mgmtsnap");
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                          sizeof value));
  RegCloseKey(key);
}
