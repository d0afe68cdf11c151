// One QApplication for the whole test program, made before the first test runs unless one exists. Without a
// display the tests run on Qt's offscreen platform, so they need no desktop.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;  // another part of the program made it
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What Qt's own dialogs remember (the file dialog's last folder and view) goes to a folder of this run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    static int argc = 1;
    static char name[] = "cv_kstoolsui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  QTemporaryDir config_;
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(QtApplication, WindowsCanBeMadeWithoutADesktop) {
  ASSERT_NE(QApplication::instance(), nullptr);
  QWidget window;
  window.resize(120, 80);
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.grab().size(), QSize(120, 80));
}

}  // namespace
