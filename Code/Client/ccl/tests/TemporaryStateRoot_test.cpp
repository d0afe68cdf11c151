// The whole test program runs on a temporary state root of its own: controls read their look and their window
// placement from the registry below the state root, and no test may reach the state root of the run (or the
// machine's). Tests that need a root of their own still make one; it stands over this one while they run.
#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TemporaryStateRoot : public ::testing::Environment {
 public:
  void SetUp() override { root_ = std::make_unique<CvTempStateRoot>(); }
  void TearDown() override { root_.reset(); }

 private:
  std::unique_ptr<CvTempStateRoot> root_;
};

[[maybe_unused]] ::testing::Environment* const kTemporaryStateRoot =
    ::testing::AddGlobalTestEnvironment(new TemporaryStateRoot);

}  // namespace
