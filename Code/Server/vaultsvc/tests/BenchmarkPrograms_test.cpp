// The benchmark programs start vault servers of their own: none may outlive its program, also when the program
// ends early. The program runs below a process that takes over the orphans of its descendants (a child
// subreaper), so a server left running shows there as a child of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The process IDs listed in the children file of this single-threaded process (at most max).
int ListChildren(pid_t* children, int max) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  int count = 0;
  for (char *at = text, *end = text + (got > 0 ? got : 0); at < end && count < max;) {
    char* next = nullptr;
    const long pid = std::strtol(at, &next, 10);
    if (next == at) break;
    children[count++] = static_cast<pid_t>(pid);
    at = next;
  }
  return count;
}

// Runs argv as a child subreaper: 0 when the program failed (as it must) and left no process behind, 1 when it
// succeeded, 2 when a process outlived it (which is then ended). Forked from the test: it calls only what is
// safe in the child of a threaded process.
int RunLeavingNothing(char* const* argv) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 3;
  const pid_t program = fork();
  if (program == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  if (program < 0 || waitpid(program, &status, 0) != program) return 3;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
  for (;;) {
    const pid_t reaped = waitpid(-1, &status, WNOHANG);
    if (reaped < 0) return 0;  // no child left
    if (reaped > 0) continue;  // an orphan that had ended already
    pid_t children[16];
    const int count = ListChildren(children, 16);
    for (int i = 0; i < count; ++i) kill(children[i], SIGKILL);
    while (waitpid(-1, &status, 0) > 0) {
    }
    return 2;
  }
}

#ifdef VAULTSVC_REPOSITORY_BENCH
// The benchmark library ends the program with exit() when it cannot write its --benchmark_out, after the
// program's vault server started.
TEST(BenchmarkPrograms, RepositoryBenchmarkStopsItsServerWhenItsOutputCannotBeWritten) {
  std::vector<std::string> arguments = {VAULTSVC_REPOSITORY_BENCH, "--documents=1", "--kilobytes=1",
                                        "--benchmark_filter=BM_Section_OpenClose",
                                        "--benchmark_out=/nonexistent-folder/of-no-one/out.json"};
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t checker = fork();
  ASSERT_GE(checker, 0);
  if (checker == 0) _exit(RunLeavingNothing(argv.data()));
  int status = 0;
  ASSERT_EQ(checker, waitpid(checker, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(1, WEXITSTATUS(status)) << "the benchmark wrote where no file can be written";
  EXPECT_NE(2, WEXITSTATUS(status)) << "a process of the benchmark outlived it";
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

}  // namespace
