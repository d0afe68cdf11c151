// scripts/serve on a new state root: it registers what the vault server needs, the service manager starts the
// server, which creates the default data store (name and folder printed, both settable); Ctrl-C stops the server
// in order and then the manager. A second start serves the data store the first one created; a second serve on a
// served root says by whom it is served. On a checkout without a build it installs and builds what it needs
// itself. The systemd unit it prints serves a fresh root when its commands run as printed.
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include "VaultServerProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ServeScript {
 public:
  // Runs scripts/serve on root with the data store's name (its folder left to the script), output read from a pipe.
  ServeScript(const std::string& root, const std::string& store)
      : ServeScript({"--root", root, "--datastore", store}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}}) {}
  // Runs scripts/serve with arguments and these variables set (the test's build is never built again).
  ServeScript(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("CORVANA_SERVE_BUILD", "no", 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      unsetenv("NOTIFY_SOCKET");
      std::vector<char*> argv{const_cast<char*>("bash"), const_cast<char*>(VAULTSVC_SERVE_SCRIPT)};
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv("/bin/bash", argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~ServeScript() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
  }
  // Reads lines until one holds text (true) or the output ends (false).
  bool ReadUntil(const std::string& text) {
    char line[2048];
    while (output_ && std::fgets(line, sizeof line, output_)) {
      log_ += line;
      if (std::string(line).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Ctrl-C: SIGINT to the script (the manager it became); its exit status once its output ended.
  int Interrupt() {
    kill(pid_, SIGINT);
    ReadUntil("\n\n\n");  // to the end of the output
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Log() const { return log_; }
  // Its exit status once it ended by itself, with its whole output read.
  int Wait() {
    ReadUntil("\n\n\n");
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string log_;
  bool reaped_ = false;
};

TEST(ServeScriptTest, ServesANewDataStoreUntilCtrlCAndTheSameOneOnTheNextStart) {
  CvTempStateRoot root;
  const std::string serveRoot = root.path() + "/serve";
  const std::string folder = serveRoot + "/datastores/Drawings";
  {
    ServeScript serve(serveRoot, "Drawings");
    ASSERT_TRUE(serve.ReadUntil("has started")) << serve.Log();
    EXPECT_NE(std::string::npos, serve.Log().find("data store \"Drawings\" in " + folder)) << serve.Log();
    EXPECT_NE(std::string::npos, serve.Log().find("data store \"Drawings\" created")) << serve.Log();
    EXPECT_EQ(0, serve.Interrupt()) << serve.Log();
    const std::string& log = serve.Log();
    const size_t stopped = log.find("The Corvana DAV Service has stopped.");
    ASSERT_NE(std::string::npos, stopped) << log;
    EXPECT_LT(stopped, log.find("cvsvcmgr: stopped")) << log;
  }
  ServeScript again(serveRoot, "Drawings");
  ASSERT_TRUE(again.ReadUntil("has started")) << again.Log();
  EXPECT_NE(std::string::npos, again.Log().find("data store \"Drawings\" is installed")) << again.Log();
  EXPECT_EQ(0, again.Interrupt()) << again.Log();
}

TEST(ServeScriptTest, ASecondServeOnAServedRootSaysThatTheRootIsServedAndByWhichProcess) {
  CvTempStateRoot root;
  const std::string serveRoot = root.path() + "/serve";
  ServeScript first(serveRoot, "Main");
  ASSERT_TRUE(first.ReadUntil("has started")) << first.Log();
  ServeScript second(serveRoot, "Main");
  EXPECT_EQ(2, second.Wait()) << second.Log();
  EXPECT_NE(std::string::npos, second.Log().find("is already served by scripts/serve (its service manager is process " +
                                                 std::to_string(first.Pid()) + ")"))
      << second.Log();
  EXPECT_EQ(0, first.Interrupt()) << first.Log();
}

// The registration step registers the script control the vault server runs stored scripts with, under the ProgID
// the server creates it by, and the task scheduler: its class and its service "Schedule".
TEST(ServeScriptTest, TheRegistrationRegistersTheScriptControlAndTheScheduler) {
  CvTempStateRoot root;
  CLSID clsid{};
  EXPECT_NE(S_OK, CLSIDFromProgID(u"MSScriptControl.ScriptControl", &clsid));
  ServeScript serve({"--register", "--root", root.path()}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}});
  ASSERT_EQ(0, serve.Wait()) << serve.Log();
  EXPECT_EQ(S_OK, CLSIDFromProgID(u"MSScriptControl.ScriptControl", &clsid));
  const struct {
    HKEY root;
    const char16_t* key;
    const char16_t* value;
    const char* holds;
  } registered[] = {
      {HKEY_CLASSES_ROOT, u"CLSID\\{148BD52A-A2AB-11CE-B11F-00AA00530503}\\InprocServer32", nullptr, "libcv_sched.so"},
      {HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Schedule", u"ImagePath", "cvschedsvc"},
  };
  for (const auto& entry : registered) {
    char16_t text[1024] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(entry.root, entry.key, entry.value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text, &size))
        << entry.holds;
    EXPECT_NE(std::string::npos, WideToUtf8(text).find(entry.holds)) << WideToUtf8(text);
  }
}

// A checkout without a build: serve installs what is missing and builds its programs itself (a stand-in cmake
// records how it was called and builds nothing, so the script then finds them missing and says so).
TEST(ServeScriptTest, OnACheckoutWithoutABuildItBuildsWhatItServes) {
  CvTempStateRoot root;
  const std::string tools = root.path() + "/tools";
  const std::string calls = root.path() + "/cmake-calls";
  ASSERT_EQ(0, mkdir(tools.c_str(), 0700));
  {
    std::ofstream cmake(tools + "/cmake");
    cmake << "#!/bin/sh\necho \"$*\" >>" << calls << "\n";
  }
  ASSERT_EQ(0, chmod((tools + "/cmake").c_str(), 0700));
  const std::string build = root.path() + "/fresh-build";
  ServeScript serve({"--root", root.path() + "/serve"},
                    {{"BUILD_DIR", build}, {"CORVANA_SERVE_BUILD", "yes"},
                     {"PATH", tools + ":" + std::getenv("PATH")}});
  EXPECT_EQ(2, serve.Wait()) << serve.Log();
  EXPECT_EQ(std::string::npos, serve.Log().find("run scripts/setup and scripts/build first")) << serve.Log();
  std::ifstream in(calls);
  const std::string called((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, called.find("-B " + build)) << called;
  EXPECT_NE(std::string::npos, called.find("--build " + build + " --target cvsvcmgr cvregsvr vaultsvc")) << called;
}

// The unit's lines "Key=value" for key, in order.
std::vector<std::string> UnitValues(const std::string& unit, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

// The printed unit, its commands run as systemd would run them (its environment, the step before the manager, then
// the manager), serves a fresh root: a client writes and reads back.
TEST(ServeScriptTest, ThePrintedUnitServesAFreshRootAsPrinted) {
  CvTempStateRoot root;
  const std::string unitRoot = root.path() + "/unit";
  ServeScript print({"--unit", "--root", unitRoot}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}});
  ASSERT_EQ(0, print.Wait()) << print.Log();
  const std::string& unit = print.Log();
  const std::vector<std::string> assignments = UnitValues(unit, "Environment");
  EXPECT_NE(assignments.end(), std::find(assignments.begin(), assignments.end(), "CORVANA_ROOT=" + unitRoot)) << unit;
  const std::vector<std::string> before = UnitValues(unit, "ExecStartPre");
  const std::vector<std::string> start = UnitValues(unit, "ExecStart");
  ASSERT_EQ(1u, before.size()) << unit;
  ASSERT_EQ(1u, start.size()) << unit;
  std::string environment = "unset CORVANA_SERVE_BUILD NOTIFY_SOCKET; ";
  for (const std::string& assignment : assignments) environment += "export " + assignment + "; ";
  std::string output;
  // The step before the manager is idempotent: each start of the unit runs it again.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(0, RunCommandOutput("/bin/sh", {"-c", environment + before[0]}, &output)) << output;
  }
  int out[2];
  ASSERT_EQ(0, pipe(out));
  const pid_t manager = fork();
  if (manager == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", (environment + "exec " + start[0]).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* log = fdopen(out[0], "r");
  std::string said;
  char line[2048];
  while (said.find("has started") == std::string::npos && std::fgets(line, sizeof line, log)) said += line;
  EXPECT_NE(std::string::npos, said.find("has started")) << said;
  setenv("CORVANA_ROOT", unitRoot.c_str(), 1);  // the test's root comes back when `root` ends
  EXPECT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"sequence", "unit"}, &output)) << output;
  EXPECT_EQ(0u, output.find("unit=1\n")) << output;
  kill(manager, SIGTERM);
  while (std::fgets(line, sizeof line, log)) said += line;
  int status = 0;
  waitpid(manager, &status, 0);
  std::fclose(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

}  // namespace
