// Loading the library (here: starting this test program, which links it) touches no machine state; only a call
// that needs the registry opens it.
#include <Base/StateRoot.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Runs this program with one argument in the given state root; its exit status.
int RunSelf(const std::string& root, const char* argument) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("CORVANA_ROOT", root.c_str(), 1);
    execl("/proc/self/exe", "objsrv_tests", argument, nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(LibraryLoad, ARunWithoutTestsLeavesTheStateRootEmpty) {
  for (const char* argument : {"--gtest_list_tests", "--gtest_filter=NoSuchSuite.NoSuchTest"}) {
    SCOPED_TRACE(argument);
    CvTempStateRoot root;
    EXPECT_EQ(0, RunSelf(root.path(), argument));
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
  }
}
