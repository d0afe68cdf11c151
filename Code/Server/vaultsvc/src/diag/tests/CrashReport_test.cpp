// Crash reports with real processes: a child that installs the server's crash reports fails on purpose; the test
// reads what it left in the event log and how it ended.
#include "DiagEventTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ostream>


namespace {

constexpr const char16_t* kSource = u"CrashTest";

struct Ending {
  bool signaled = false;
  int signal = 0;
  int exitCode = -1;
};

// Runs the crasher in mode with the writer built beside it; its output goes nowhere.
Ending RunCrasher(const std::string& mode) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(VAULTSVC_DIAG_CRASHER), const_cast<char*>(mode.c_str()),
                          const_cast<char*>(VAULTSVC_CRASHREPORT), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, VAULTSVC_DIAG_CRASHER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Ending ending;
  if (rc != 0) return ending;
  int status = 0;
  waitpid(pid, &status, 0);
  ending.signaled = WIFSIGNALED(status);
  ending.signal = ending.signaled ? WTERMSIG(status) : 0;
  ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ending;
}

struct CrashCase {
  const char* mode;
  int signal;
  std::vector<std::string> contains;
  bool withStack;
};

// Test names and failures show the mode, not the case's bytes.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

class CrashReportTest : public DiagEventTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashReportTest, FatalFailureLeavesOneEventAndEndsByItsSignal) {
  const CrashCase& c = GetParam();
  const Ending ending = RunCrasher(c.mode);
  EXPECT_TRUE(ending.signaled) << "exit code " << ending.exitCode;
  EXPECT_EQ(c.signal, ending.signal);
  const std::vector<std::string> texts = EventTexts(kSource);
  ASSERT_EQ(1u, texts.size()) << "one report per crash, also when an exception ends in abort()";
  const std::string& text = texts[0];
  for (const std::string& part : c.contains) EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
  EXPECT_EQ(c.withStack, text.find("---< stack >") != std::string::npos) << text;
  if (c.withStack) {
    EXPECT_NE(std::string::npos, text.find("vaultsvc_diag_crasher; main + ")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CrashReportTest,
    ::testing::Values(
        CrashCase{"read-null",
                  SIGSEGV,
                  {"fatal signal 11 (SIGSEGV)", "  [SE ERROR] \nEXCEPTION_ACCESS_VIOLATION at address 0x",
                   "The thread attempted to read the inaccessible data at memory location 0x0 ",
                   "\nvaultsvc_diag_crasher loaded at address 0x", "; (anonymous namespace)::ReadThroughNull()"},
                  true},
        CrashCase{"write-null",
                  SIGSEGV,
                  {"The thread attempted to write to an inaccessible address at memory location 0x0 ",
                   "WriteThroughNull()"},
                  true},
        CrashCase{"divide", SIGFPE, {"EXCEPTION_INT_DIVIDE_BY_ZERO", "DivideByZero()"}, true},
        CrashCase{"overflow", SIGSEGV, {"EXCEPTION_STACK_OVERFLOW", "The thread uses up its stack."}, false},
        CrashCase{"abort",
                  SIGABRT,
                  {"an exception occurred inside module ", "exception code = 0x40000015", "; abort"},
                  true},
        CrashCase{"throw",
                  SIGABRT,
                  {"uncaught C++ exception in process ",
                   ": Standard C++ library exception: the crasher's own failure\n", "ThrowUncaught()"},
                  true},
        // With the file table full: the exception is still thrown and described, and reported once.
        CrashCase{"throw-without-files",
                  SIGABRT,
                  {"uncaught C++ exception in process ", "ThrowUncaught()"},
                  true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      std::string name = info.param.mode;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// An exception thrown while no file descriptor can be opened is caught as any other: unwinding needs no file.
TEST_F(DiagEventTest, AnExceptionIsCaughtWhileTheFileTableIsFull) {
  const Ending ending = RunCrasher("catch-without-files");
  EXPECT_FALSE(ending.signaled) << "signal " << ending.signal;
  EXPECT_EQ(0, ending.exitCode);
  EXPECT_TRUE(EventTexts(kSource).empty());
}

TEST_F(DiagEventTest, BreakpointContinuesAndReportsNothing) {
  const Ending ending = RunCrasher("breakpoint");
  EXPECT_FALSE(ending.signaled);
  EXPECT_EQ(0, ending.exitCode);
  EXPECT_TRUE(EventTexts(kSource).empty());
}

}  // namespace
