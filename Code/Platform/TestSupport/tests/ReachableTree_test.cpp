#include <TestSupport/ReachableTree.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A checkout below a folder only its owner (root) may enter, as a clone into a 0700 home or a mktemp -d folder:
// closed/checkout/bin/program (a copy of the system's "true"), closed/other (a file beside the checkout),
// closed/temp (a temporary folder kept in the view).
class ClosedCheckout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/reachable-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder.data())) << folder;
    base_ = folder;
    fs::create_directories(Checkout() / "bin");
    fs::create_directories(Closed() / "temp");
    fs::copy_file("/bin/true", Program());
    fs::permissions(Program(), fs::perms(0755));
    std::ofstream(Closed() / "other") << "not for others";
    fs::permissions(Checkout(), fs::perms(0755));
    fs::permissions(Checkout() / "bin", fs::perms(0755));
    fs::permissions(Closed(), fs::perms(0700));
    fs::permissions(base_, fs::perms(0755));
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }
  fs::path Closed() const { return base_ / "closed"; }
  fs::path Checkout() const { return Closed() / "checkout"; }
  fs::path Program() const { return Checkout() / "bin" / "program"; }

  // A child that applies the view when given one, becomes another account and runs the program: its exit status,
  // 127 when the program could not be run, 3 when the file beside the checkout showed, 4 when the kept folder did
  // not, 5 when the view could not be made.
  int RunAsAnotherAccount(const CvReachableTree* view) const {
    const std::string program = Program().string(), other = (Closed() / "other").string(),
                      temp = (Closed() / "temp").string();
    const uid_t account = CvTestAccountId(0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (view && !view->Apply()) _exit(5);
      if (view && access(other.c_str(), F_OK) == 0) _exit(3);
      if (view && access(temp.c_str(), F_OK) != 0) _exit(4);
      if (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0) _exit(126);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      execv(program.c_str(), argv);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path base_;
};

TEST_F(ClosedCheckout, AnotherAccountRunsTheCheckoutsProgramOnlyInTheView) {
  const CvReachableTree view({Checkout().string()}, {(Closed() / "temp").string()});
  ASSERT_TRUE(view.Needed());
  EXPECT_EQ("", view.Obstacle());
  EXPECT_EQ(127, RunAsAnotherAccount(nullptr));
  EXPECT_EQ(0, RunAsAnotherAccount(&view));
  // The view was the child's alone: the closed folder is as it was, with everything in it.
  struct stat st {};
  ASSERT_EQ(0, stat(Closed().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_TRUE(fs::exists(Closed() / "other"));
}

// A checkout in a closed folder below a kept one (a clone into mktemp -d, with /tmp kept): the kept folder stays as it
// is around the cover and the checkout is still mounted back.
TEST_F(ClosedCheckout, ACheckoutBelowAKeptFolderIsReachedToo) {
  const CvReachableTree view({Checkout().string()}, {(Closed() / "temp").string(), base_.string()});
  ASSERT_TRUE(view.Needed());
  EXPECT_EQ(0, RunAsAnotherAccount(&view));
}

TEST_F(ClosedCheckout, FoldersOthersMayPassNeedNoViewAndAClosedCheckoutCannotBeHelped) {
  EXPECT_FALSE(CvReachableTree({base_.string(), "/no/such/folder"}).Needed());
  EXPECT_TRUE(CvReachableTree({"/no/such/folder"}, {Closed().string()}).Obstacle().empty());
  fs::permissions(Checkout(), fs::perms(0700));
  EXPECT_NE(std::string::npos, CvReachableTree({Checkout().string()}).Obstacle().find(Checkout().string()));
}

}  // namespace
