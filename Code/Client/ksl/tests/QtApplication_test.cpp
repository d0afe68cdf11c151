// One QApplication on Qt's offscreen platform and a temporary state root for the whole test program: the
// reporters show message boxes, and the product texts and help settings come from the registry of that root.
#include <Base/StateRoot.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    root_ = std::make_unique<CvTempStateRoot>();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "cv_ksl_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    root_.reset();
  }

 private:
  std::unique_ptr<CvTempStateRoot> root_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
