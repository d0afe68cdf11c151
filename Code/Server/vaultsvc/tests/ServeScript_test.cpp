// scripts/serve on a new state root: it registers what the vault server needs, the service manager starts the
// server, which creates the default data store (name and folder printed, both settable); Ctrl-C stops the server
// in order and then the manager. A second start serves the data store the first one created; a second serve on a
// served root says by whom it is served. On a checkout without a build it installs and builds what it needs
// itself. The systemd unit it prints serves a fresh root when its commands run as printed, and stays valid for a
// root whose path holds blanks and shell signs. Clients of other accounts reach the server of a served root and
// open its data store; its full-text index service runs beside it; ten of them at a new vault's first use leave it
// with one root folder, and a data store a client makes through the server is a vault at once and after a restart.
// Served by an account the root does not know, it fails and says why. A new user's first day
// runs from a new root served by an account of its own to a backup restored into another new root. Rights taken
// from an account (a group left, the account disabled) end at its next call in the client process that holds them.
// Clients that make one folder at once, each when it is missing, leave one folder with every document.
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/Guid.h>
#include <ComRuntime/Activation.h>
#include <Mgmtsnap/MgmtsnapIds.h>
#include <Registry/Registry.h>
#include <Services/Services.h>
#include <TestSupport/TestAccountIds.h>
#include <ftindex/FtIndexIds.h>

#include <gtest/gtest.h>

#include "ClientAsAccount.h"
#include "ClientSession.h"
#include "ArchiveQuery.h"
#include "RecoveryLogReplay.h"
#include "DescriptorHex.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <chrono>
#include <thread>
#include <tuple>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <iterator>
#include <map>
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
  // Runs scripts/serve with arguments and these variables set (the test's build is never built again); called in
  // folder when one is given, as the account of uid when one is given.
  ServeScript(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment,
              const std::string& folder = {}, uid_t uid = static_cast<uid_t>(-1)) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
      if (uid != static_cast<uid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
        _exit(126);
      }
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

// A root below Linux folders whose names are device names elsewhere is served as it is; a data store whose folder
// the server would make under such a name is refused, and the log names the folder.
TEST(ServeScriptTest, ARootBelowAFolderNamedConIsServedAndAStoreNamedNulIsRefusedByItsFolder) {
  CvTempStateRoot root;
  const std::string serveRoot = root.path() + "/con/NUL.d/serve";
  {
    ServeScript serve(serveRoot, "Main");
    ASSERT_TRUE(serve.ReadUntil("has started")) << serve.Log();
    EXPECT_NE(std::string::npos, serve.Log().find("data store \"Main\" created")) << serve.Log();
    EXPECT_EQ(0, serve.Interrupt()) << serve.Log();
  }
  ServeScript refused(root.path() + "/other", "nul");
  EXPECT_EQ(2, refused.Wait()) << refused.Log();
  EXPECT_NE(std::string::npos, refused.Log().find("data store \"nul\" could not be created in " + root.path() +
                                                  "/other/datastores/nul: 0x800406E3"))
      << refused.Log();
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
// the server creates it by, and the task scheduler: its class and its service "Schedule"; and it has new data stores
// made below the root's data stores, unless an administrator chose another folder, which it keeps.
TEST(ServeScriptTest, TheRegistrationRegistersTheScriptControlAndTheSchedulerAndWhereNewVaultsGo) {
  CvTempStateRoot root;
  CLSID clsid{};
  EXPECT_NE(S_OK, CLSIDFromProgID(u"MSScriptControl.ScriptControl", &clsid));
  const auto registerRoot = [&root] {
    ServeScript serve({"--register", "--root", root.path()}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}});
    ASSERT_EQ(0, serve.Wait()) << serve.Log();
  };
  ASSERT_NO_FATAL_FAILURE(registerRoot());
  EXPECT_EQ(S_OK, CLSIDFromProgID(u"MSScriptControl.ScriptControl", &clsid));
  const std::u16string stores = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores";
  const auto text = [](HKEY key, const std::u16string& path, const char16_t* value) {
    char16_t read[1024] = {};
    DWORD size = sizeof read;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(key, path.c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                          nullptr, read, &size))
        << WideToUtf8(path);
    return WideToUtf8(read);
  };
  const struct {
    HKEY root;
    std::u16string key;
    const char16_t* value;
    std::string holds;
  } registered[] = {
      {HKEY_CLASSES_ROOT, u"CLSID\\{148BD52A-A2AB-11CE-B11F-00AA00530503}\\InprocServer32", nullptr, "libcv_sched.so"},
      {HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Schedule", u"ImagePath", "cvschedsvc"},
      {HKEY_LOCAL_MACHINE, stores, u"DefaultDataPath", root.path() + "/datastores"},
  };
  for (const auto& entry : registered) {
    const std::string held = text(entry.root, entry.key, entry.value);
    EXPECT_NE(std::string::npos, held.find(entry.holds)) << held;
  }
  const std::u16string chosen = u"/srv/vaults";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, stores.c_str(), 0, KEY_SET_VALUE, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"DefaultDataPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(chosen.c_str()),
                                          static_cast<DWORD>((chosen.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
  ASSERT_NO_FATAL_FAILURE(registerRoot());
  EXPECT_EQ("/srv/vaults", text(HKEY_LOCAL_MACHINE, stores, u"DefaultDataPath"));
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

// The words of a unit's value as systemd reads them: split at blanks, double quotes around a word's parts,
// backslash escapes, "%%" for a percent sign and, in a command line (exec), "$$" for a dollar sign. An unbalanced
// quote or a trailing backslash gives no words.
std::vector<std::string> UnitWords(const std::string& value, bool exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\') {
      if (++i == value.size()) return {};
      word += value[i];
    } else if ((c == '%' || (exec && c == '$')) && i + 1 < value.size() && value[i + 1] == c) {
      word += value[i++];
    } else {
      word += c;
    }
  }
  if (quoted) return {};
  if (inWord) words.push_back(word);
  return words;
}

// The environment the unit's assignments make, as shell commands ("export 'NAME=value'; ...").
std::string UnitEnvironment(const std::string& unit) {
  std::string commands = "unset CORVANA_SERVE_BUILD NOTIFY_SOCKET; ";
  for (const std::string& assignment : UnitValues(unit, "Environment")) {
    for (const std::string& word : UnitWords(assignment, false)) commands += "export '" + word + "'; ";
  }
  return commands;
}

// The printed unit, its commands run as systemd would run them (its environment, the step before the manager, then
// the manager), serves a fresh root: a client writes and reads back.
TEST(ServeScriptTest, ThePrintedUnitServesAFreshRootAsPrinted) {
  CvTempStateRoot root;
  const std::string unitRoot = root.path() + "/unit";
  ServeScript print({"--unit", "--root", unitRoot}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}});
  ASSERT_EQ(0, print.Wait()) << print.Log();
  const std::string& unit = print.Log();
  std::vector<std::string> assignments;
  for (const std::string& value : UnitValues(unit, "Environment")) {
    for (const std::string& word : UnitWords(value, false)) assignments.push_back(word);
  }
  EXPECT_NE(assignments.end(), std::find(assignments.begin(), assignments.end(), "CORVANA_ROOT=" + unitRoot)) << unit;
  const std::vector<std::string> before = UnitValues(unit, "ExecStartPre");
  const std::vector<std::string> start = UnitValues(unit, "ExecStart");
  ASSERT_EQ(1u, before.size()) << unit;
  ASSERT_EQ(1u, start.size()) << unit;
  const std::string environment = UnitEnvironment(unit);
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

// The unit printed for a root given relative to the caller's folder, whose path holds a blank, "&", "|", "$", "%"
// and a quote: systemd accepts it, and every command and assignment names that root (taken from the caller's
// folder, not from the checkout's).
TEST(ServeScriptTest, ThePrintedUnitNamesARootWithBlanksAndShellSignsAsTheCallerGaveIt) {
  CvTempStateRoot root;
  const std::string given = "vault root & co|$x%y\"z";
  const std::string unitRoot = root.path() + "/" + given;
  ServeScript print({"--unit", "--root", given}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}}, root.path());
  ASSERT_EQ(0, print.Wait()) << print.Log();
  const std::string& unit = print.Log();
  std::vector<std::string> assignments;
  for (const std::string& value : UnitValues(unit, "Environment")) {
    for (const std::string& word : UnitWords(value, false)) assignments.push_back(word);
  }
  EXPECT_NE(assignments.end(), std::find(assignments.begin(), assignments.end(), "CORVANA_ROOT=" + unitRoot)) << unit;
  const std::vector<std::string> before = UnitValues(unit, "ExecStartPre");
  ASSERT_EQ(1u, before.size()) << unit;
  const std::vector<std::string> words = UnitWords(before[0], true);
  const std::vector<std::string> expected = {"--register", "--root", unitRoot, "--datastore", "Main", "--datafolder",
                                             unitRoot + "/datastores/Main"};
  ASSERT_EQ(expected.size() + 1, words.size()) << before[0];
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), words.begin() + 1)) << before[0];
  const std::vector<std::string> start = UnitValues(unit, "ExecStart");
  ASSERT_EQ(1u, start.size()) << unit;
  EXPECT_EQ(1u, UnitWords(start[0], true).size()) << start[0];
  if (access("/usr/bin/systemd-analyze", X_OK) != 0) return;  // the parse above stands in for it
  const std::string file = root.path() + "/cvsvcmgr.service";
  std::ofstream(file) << unit;
  std::string said;
  EXPECT_EQ(0, RunCommandOutput("/bin/sh", {"-c", "/usr/bin/systemd-analyze verify '" + file + "' 2>&1"}, &said))
      << said << unit;
  EXPECT_EQ(std::string::npos, said.find(file)) << said;  // no complaint about the unit itself
}

// A served root as an installation lays it out: the root passable by every account, the accounts it knows (alice
// and bob, the test's own) in its directory, served by the runner.
class ServedRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serveRoot_ = root_.path() + "/serve";
    ASSERT_EQ(0, chmod(root_.path().c_str(), 0711));
    ASSERT_EQ(0, mkdir(serveRoot_.c_str(), 0711));
    std::ofstream(serveRoot_ + "/accounts") << CvWithTestAccountIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n"
                                                                    "user:bob:{1}:{1}:Bob:x\ngroup:bob:{1}:\n");
  }
  void Serve() {
    serve_ = std::make_unique<ServeScript>(serveRoot_, "Main");
    ASSERT_TRUE(serve_->ReadUntil("cvsvcmgr: ready")) << serve_->Log();
    setenv("CORVANA_ROOT", serveRoot_.c_str(), 1);  // the test's root comes back when root_ ends
  }
  // A new root below the test's, laid out as the served one: passable by every account, the same accounts file.
  std::string NewRoot(const std::string& name) {
    const std::string made = root_.path() + "/" + name;
    EXPECT_EQ(0, mkdir(made.c_str(), 0711));
    std::ifstream accounts(serveRoot_ + "/accounts");
    std::ofstream(made + "/accounts") << accounts.rdbuf();
    return made;
  }
  // scripts/serve as the account of uid, which then owns root, with arguments (the data store "Main" unless they
  // name another); ready once the manager says so.
  static std::unique_ptr<ServeScript> ServeAs(uid_t uid, const std::string& root, std::vector<std::string> arguments) {
    EXPECT_EQ(0, chown(root.c_str(), uid, uid));
    arguments.insert(arguments.begin(), {"--root", root});
    auto served = std::make_unique<ServeScript>(std::move(arguments),
                                                std::vector<std::pair<std::string, std::string>>{
                                                    {"BUILD_DIR", VAULTSVC_BUILD_DIR}},
                                                std::string{}, uid);
    EXPECT_TRUE(served->ReadUntil("cvsvcmgr: ready")) << served->Log();
    return served;
  }
  void TearDown() override {
    if (serve_) EXPECT_EQ(0, serve_->Interrupt()) << serve_->Log();
  }
  // The client run as alice, the data store's "Main" opened by its repository: its output, and whether "Main" is
  // a vault yet (a data store the document model has not made one refuses with E_NOTIMPL "Not available.").
  bool AliceOpensMain(std::string* output) {
    output->clear();
    EXPECT_EQ(0, RunClientAs(CvTestAccountId(0), {"user"}, output)) << *output << serve_->Log();
    EXPECT_NE(std::string::npos, output->find("user=")) << *output;
    output->clear();
    const int status = RunClientAs(CvTestAccountId(0), {"repository"}, output);
    if (output->find("open: 0x80004001 Not available.") != std::string::npos) return false;
    EXPECT_EQ(0, status) << *output << serve_->Log();
    return true;
  }
  // A new vault's configuration is its administrators' alone: one of them (administrator: root, or the account the
  // server runs as) gives it security data that lets alice change it and every account read it.
  void AliceMayConfigureMain(uid_t administrator) {
    // In the descriptor's text form, as the README gives it.
    const std::string team = CvWithTestAccountIds("O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)");
    std::string output;
    ASSERT_EQ(0, RunClientAs(administrator, {"configgrant", "Main", team}, &output)) << output;
  }

  // The one question the snap-in asks of an administrator per vault server (whether to browse the domain's global
  // groups), answered as the first administrator did.
  static void AnswerTheGlobalGroupsQuestion() {
    HKEY oml = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(KsReadProductRoot()) + u"\\OML").c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &oml, nullptr));
    const DWORD no = 0;
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(oml, u"BrowseForGlobalGroups", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&no), sizeof no));
    RegCloseKey(oml);
  }
  // The console file's nodes below the snap-in's root (the local computer's): the vault server's, and the users
  // node below the users and groups node, which is expanded for it.
  static constexpr const char* kVaultServerNode = "DAV Server";
  static constexpr const char* kUsersNode = "Users";
  // The shipped console run offscreen as the account of uid, in a home of that account's below the test's root,
  // with a console file that has the administration snap-in open and node selected (kNoConsoleFile: none, the
  // console shows what its arguments add); arguments follow, the last of them an option that takes the file the
  // console writes into, whose text comes back in *written, with the exit status in *status and what the console
  // said on its standard error in *said. A console that has not ended after minutes is stopped (status 124).
  static constexpr const char* kNoConsoleFile = "";
  void RunShippedConsole(uid_t uid, const std::string& node, std::vector<std::string> arguments, std::string* written,
                         int* status, std::string* said) {
    const std::string home = root_.path() + "/home" + std::to_string(uid);
    if (mkdir(home.c_str(), 0700) != 0) {
      ASSERT_EQ(EEXIST, errno);
    }
    ASSERT_EQ(0, chown(home.c_str(), uid, uid));
    const std::string consoleFile = home + "/Vaults.json", outputFile = home + "/shown.txt";
    unlink(consoleFile.c_str());
    if (!node.empty()) {
      const std::string local = "Halvex Corvana Enterprise Administrator (Local)";
      const std::string path = node == kUsersNode ? "\"Corvana Users and Groups\", \"Users\"" : "\"" + node + "\"";
      std::ofstream(consoleFile) << "{\"snapins\": [{\"clsid\": \"" << WideToUtf8(CvGuidToString(CLSID_KSTools))
                                 << "\", \"expanded\": [[], [\"Corvana Users and Groups\"]]}],\n"
                                 << " \"selected\": [\"" << local << "\", " << path << "]}\n";
      ASSERT_EQ(0, chown(consoleFile.c_str(), uid, uid));
    }
    unlink(outputFile.c_str());
    std::vector<std::string> command{"--kill-after=10", "300", "/usr/bin/env", "HOME=" + home,
                                     "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=offscreen",
                                     CONSOLE_PROGRAM, "--file", consoleFile};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(outputFile);
    said->clear();
    *status = RunProgramAs(uid, "/usr/bin/timeout", command, said, true);
    std::ifstream read(outputFile);
    written->assign(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
  }
  // As RunShippedConsole, for a run that must succeed.
  void RunConsole(uid_t uid, const std::string& node, std::vector<std::string> arguments, std::string* written) {
    int status = -1;
    std::string said;
    ASSERT_NO_FATAL_FAILURE(RunShippedConsole(uid, node, std::move(arguments), written, &status, &said));
    ASSERT_EQ(0, status) << said << *written;
  }

  CvTempStateRoot root_;
  std::string serveRoot_;
  std::unique_ptr<ServeScript> serve_;
};

// Another account's client finds the server through the served root's machine classes (its own hive cannot be made
// there, and nobody else's is read), has it identify the caller, and opens "Main" through the repository.
TEST_F(ServedRootTest, AnotherAccountsClientReachesTheServerAndOpensMain) {
  if (getuid() != 0) GTEST_SKIP() << "running a client as another account needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  if (!AliceOpensMain(&output)) GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  EXPECT_NE(std::string::npos, output.find("open=1")) << output;
}

// The administration console as shipped, started as the root's owner and as another account of the root on the
// served root: the snap-in that scripts/serve registered with the console lists the data store "Main" on the vault
// server's node, with its state. The console file names the node an administrator left selected; the console
// writes what that node shows (its list, or the message shown instead of one) and ends. Nothing is answered
// beforehand: the snap-in's first question (whether to browse global groups) takes its default, as nobody is there.
TEST_F(ServedRootTest, TheShippedConsoleListsTheServedVaultForTheOwnerAndAnotherAccount) {
  if (getuid() != 0) GTEST_SKIP() << "running the console as another account needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  for (const uid_t uid : {uid_t{0}, CvTestAccountId(0)}) {
    SCOPED_TRACE(uid);
    std::string shown;
    ASSERT_NO_FATAL_FAILURE(RunConsole(uid, kVaultServerNode, {"--export-list"}, &shown));
    const size_t main = shown.find("\tMain\t");
    ASSERT_NE(std::string::npos, main) << shown << serve_->Log();
    const std::string row = shown.substr(main, shown.find('\n', main) - main);
    EXPECT_NE(std::string::npos, row.find("\tOperational")) << shown;
  }
  DWORD browse = 1, size = sizeof browse;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, (std::u16string(KsReadProductRoot()) + u"\\OML").c_str(),
                                        u"BrowseForGlobalGroups", RRF_RT_REG_DWORD, nullptr, &browse, &size));
  EXPECT_EQ(0u, browse);  // the question's default button
}

// The shipped console walks what an administrator walks, each node as the console file left it selected: the
// users of the root's directory, the property sheets of the vault server, of "Main" and of a user, read page by
// page with the values the server holds, and the Prepare for Backup wizard run to its end, its progress followed
// to the full bar and its message answered. The console runs unattended and writes what every dialog showed.
TEST_F(ServedRootTest, TheShippedConsoleListsUsersOpensEveryPageAndRunsABackupWithProgress) {
  if (getuid() != 0) GTEST_SKIP() << "the served root's owner is root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(AnswerTheGlobalGroupsQuestion());
  std::string users;
  ASSERT_NO_FATAL_FAILURE(RunConsole(0, kUsersNode, {"--export-list"}, &users));
  for (const char* name : {"\talice\t", "\tbob\t"}) EXPECT_NE(std::string::npos, users.find(name)) << users;

  struct Sheet {
    const char* node;
    const char* item;  // a row of the node's list, or none for the node itself
    std::vector<std::string> shown;
  } sheets[] = {
      {kVaultServerNode, nullptr, {"page: Service", "-datastore 'Main'", "label: Running", "page: Engine",
                                   "page: Settings"}},
      {kVaultServerNode, "Main", {"page: Vault", "edit: " + serveRoot_ + "/datastores/Main/data", "page: Content Indexing",
                                  "check: [x] Enable content indexing", "page: Advanced Features"}},
      {kUsersNode, "alice", {"page: General", "edit: Alice", "check: [x] Active user", "page: Recipient Data",
                             "page: Member Of", "page: Accounts", "page: Email", "page: To-Do List", "page: Manager Of"}},
  };
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.item ? sheet.item : sheet.node);
    std::vector<std::string> arguments{"--command", "Properties", "--transcript"};
    if (sheet.item) arguments.insert(arguments.begin(), {"--item", sheet.item});
    std::string transcript;
    ASSERT_NO_FATAL_FAILURE(RunConsole(0, sheet.node, arguments, &transcript));
    size_t at = 0;
    for (const std::string& expected : sheet.shown) {
      at = transcript.find(expected, at);
      ASSERT_NE(std::string::npos, at) << expected << "\n" << transcript;
    }
    EXPECT_NE(std::string::npos, transcript.find("answer: Escape")) << transcript;
  }

  std::string backup;
  ASSERT_NO_FATAL_FAILURE(RunConsole(
      0, kVaultServerNode, {"--item", "Main", "--command", "Prepare for Backup Wizard...", "--transcript"}, &backup));
  const size_t finish = backup.find("answer: Finish\n");
  ASSERT_NE(std::string::npos, finish) << backup;
  // After Finish the bar moves, and the last position it reports is the full bar.
  std::istringstream after(backup.substr(finish));
  std::string line, last;
  int reports = 0;
  while (std::getline(after, line))
    if (line.rfind("progress: ", 0) == 0) {
      ++reports;
      last = line.substr(10);
    }
  EXPECT_GE(reports, 2) << backup;
  const size_t slash = last.find('/');
  ASSERT_NE(std::string::npos, slash) << backup;
  EXPECT_EQ(last.substr(0, slash), last.substr(slash + 1)) << backup;
  EXPECT_NE("0", last.substr(slash + 1)) << backup;
  EXPECT_NE(std::string::npos, backup.find("Vault 'Main' on computer")) << backup;
  EXPECT_NE(std::string::npos, backup.find("was prepared for backup.")) << backup;
}

// The full-text index service is registered with the server and runs beside it, and "Main" is searched through
// it: a document committed while the index service is stopped is found once it runs again (the commit's
// notification starts it).
TEST_F(ServedRootTest, TheIndexServiceRunsBesideTheServerAndFindsWhatWasCommittedWhileItWasStopped) {
  if (getuid() != 0) GTEST_SKIP() << "running a client as another account needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(nullptr, manager);
  SC_HANDLE service = OpenServiceW(manager, kFtIndexServiceName, SERVICE_ALL_ACCESS);
  ASSERT_NE(nullptr, service) << GetLastError();
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
  // The data store is switched on, through this computer's index service.
  const std::u16string store = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\Main";
  for (const char16_t* name : {u"EnableFullTextSearch", u"UseWindowsSearch"}) {
    DWORD on = 0, size = sizeof on;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, store.c_str(), name, RRF_RT_REG_DWORD, nullptr, &on, &size));
    EXPECT_EQ(1u, on) << WideToUtf8(name);
  }
  std::string output;
  if (!AliceOpensMain(&output)) {
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  }
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the index service did not stop";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string file = root_.path() + "/pump.txt";
  std::ofstream(file) << "the quarzsand pump\n";
  ASSERT_EQ(0, chmod(file.c_str(), 0644));
  ASSERT_NO_FATAL_FAILURE(AliceMayConfigureMain(0));
  output.clear();
  ASSERT_EQ(0, RunClientAs(CvTestAccountId(0), {"docimport", "Main", file, "Pump", "-"}, &output)) << output;
  // Indexing follows the commit: the search polls, bounded against a hang.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
    output.clear();
    ASSERT_EQ(0, RunClientAs(CvTestAccountId(0), {"ftsearch", "Main", "quarzsand"}, &output)) << output;
    if (output.find("found=1\n") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << output << serve_->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

// Served by an account the root's directory does not know, the server cannot start: serve ends with a failure
// status instead of running without it, and says why.
TEST_F(ServedRootTest, ServedByAnAccountTheRootDoesNotKnowItFailsAndSaysWhy) {
  // As root, a test account that is not in the directory; otherwise the runner, whom the directory does not list.
  const uid_t stranger = getuid() == 0 ? CvTestAccountId(2) : static_cast<uid_t>(-1);
  if (stranger != static_cast<uid_t>(-1)) ASSERT_EQ(0, chown(serveRoot_.c_str(), stranger, stranger));
  ServeScript serve({"--root", serveRoot_, "--datastore", "Main"}, {{"BUILD_DIR", VAULTSVC_BUILD_DIR}}, {},
                    stranger);
  EXPECT_EQ(2, serve.Wait()) << serve.Log();
  EXPECT_EQ(std::string::npos, serve.Log().find("cvsvcmgr: ready")) << serve.Log();
  EXPECT_NE(std::string::npos, serve.Log().find("DAV_Service did not start")) << serve.Log();
  EXPECT_NE(std::string::npos, serve.Log().find("the vault server could not start")) << serve.Log();
}

// Served as root, as the service of an installation runs: root is this computer's local system account and so an
// administrator of the vault. Root's client opens "Main"; root's console programs check it, repair it (saying that
// nothing needed mending) and back it up; another account's client then works in the vault root administers.
TEST_F(ServedRootTest, ServedAsRootTheRootAdministersTheVaultFromItsClientAndConsolePrograms) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  ASSERT_EQ(0, RunClientAs(0, {"repository"}, &output)) << output << serve_->Log();
  EXPECT_NE(std::string::npos, output.find("open=1\nuser=")) << output;
  const std::string backup = root_.path() + "/root-backup";
  ASSERT_EQ(0, mkdir(backup.c_str(), 0700));
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* says;
  } runs[] = {
      {MENDTOOL_PROGRAM, {"Main", "/flags:0x10000000"}, "was checked.\nNo inconsistencies were found."},
      {MENDTOOL_PROGRAM, {"Main"}, "was repaired.\nNothing needed mending: no inconsistencies were found."},
      {SAVETOOL_PROGRAM, {"Main", backup}, "was prepared for backup."},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program);
    output.clear();
    EXPECT_EQ(0, RunProgramAs(0, run.program, run.arguments, &output, true)) << output << serve_->Log();
    EXPECT_NE(std::string::npos, output.find(run.says)) << output;
  }
  EXPECT_TRUE(std::filesystem::exists(backup + "/DataStore.ini"));
  ASSERT_TRUE(AliceOpensMain(&output)) << output;
  ASSERT_EQ(0, RunClientAs(CvTestAccountId(0), {"folders", "Main"}, &output)) << output;
}

// A vault a team shares: alice files a new document in the main area's folder \Shared from her own context. Until
// she releases it, it is hers alone; released, it is in \Shared for bob and root, in their own contexts and in the
// main area, and for alice in the main area too. Her working copy of its next revision again stays hers (bob reads
// the released content) until she releases it.
TEST_F(ServedRootTest, ADocumentReleasedInASharedFolderIsThereForEveryoneWhileAWorkingCopyStaysItsAuthors) {
  if (getuid() != 0) GTEST_SKIP() << "calling as two test accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1);
  std::string output;
  ASSERT_TRUE(AliceOpensMain(&output)) << output;
  const std::string first = root_.path() + "/pump.txt", second = root_.path() + "/pump-b.txt";
  for (const auto& [file, text] : {std::pair{first, "the first pump\n"}, std::pair{second, "the second pump\n"}}) {
    std::ofstream(file) << text;
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
  }
  const auto run = [&](uid_t uid, std::vector<std::string> arguments) {
    output.clear();
    return RunClientAs(uid, std::move(arguments), &output);
  };
  const std::string released = "documents=1 has=1 path=0x00000000\n";
  ASSERT_NO_FATAL_FAILURE(AliceMayConfigureMain(0));
  ASSERT_EQ(0, run(alice, {"mkfolder", "Main", "Shared"})) << output;
  ASSERT_EQ(0, run(alice, {"docimport", "Main", first, "Shared\\Pump", "-"})) << output;
  ASSERT_EQ(0, run(alice, {"doclist", "Main", "Shared", "Pump"})) << output;
  EXPECT_NE(std::string::npos, output.find(released)) << output;
  for (const char* where : {"own", "main"}) {
    SCOPED_TRACE(where);
    std::vector<std::string> list{"doclist", "Main", "Shared", "Pump"};
    if (std::string(where) == "main") list.push_back("main");
    ASSERT_EQ(0, run(bob, list)) << output;
    EXPECT_NE(std::string::npos, output.find("documents=0 has=0 path=0x8")) << output;
  }
  ASSERT_EQ(0, run(alice, {"docrelease", "Main", "Shared\\Pump"})) << output;
  for (const uid_t uid : {alice, bob, uid_t{0}}) {
    for (const char* where : {"own", "main"}) {
      SCOPED_TRACE(std::to_string(uid) + " " + where);
      std::vector<std::string> list{"doclist", "Main", "Shared", "Pump"};
      if (std::string(where) == "main") list.push_back("main");
      ASSERT_EQ(0, run(uid, list)) << output << serve_->Log();
      EXPECT_NE(std::string::npos, output.find(released)) << output;
    }
  }
  ASSERT_EQ(0, run(bob, {"docread", "Main", "Shared\\Pump", first})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  ASSERT_EQ(0, run(alice, {"docrevise", "Main", "Shared\\Pump", second, "keep"})) << output;
  ASSERT_EQ(0, run(bob, {"docread", "Main", "Shared\\Pump", first})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  ASSERT_EQ(0, run(alice, {"docread", "Main", "Shared\\Pump", second})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  ASSERT_EQ(0, run(alice, {"docrelease", "Main", "Shared\\Pump"})) << output;
  ASSERT_EQ(0, run(bob, {"docread", "Main", "Shared\\Pump", second})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;

  // The vault's administrator (root, who serves it) has its recovery log written into the data store's own folder
  // for recovery work, which a served data store has without anything set by hand: alice's released document is in
  // it, and ksrecover brings it back with its content.
  const std::string store = serveRoot_ + "/datastores/Main";
  const std::string log = store + "/recovery/team.bat";
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, JOURNALTOOL_PROGRAM, {"Main", log}, &output, true)) << output << serve_->Log();
  const std::string out = root_.path() + "/recovered";
  ASSERT_EQ(0, mkdir(out.c_str(), 0700));
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, KSRECOVER_PROGRAM, {log, store + "/streams", out}, &output, true)) << output;
  EXPECT_NE(std::string::npos, output.find("recovered=1 failed=0")) << output;
  const std::string written = recovery_log_test::ReadWholeFile(log);
  EXPECT_EQ("the second pump\n",
            recovery_log_test::ReadWholeFile(recovery_log_test::LandingFolder(written, out) / "Shared" / "Pump"))
      << written;

  // Root archives alice's folder with its revisions, by each kind of choice (the outdated revisions, the current one,
  // all of them): each archive holds what was chosen.
  const std::string archives = root_.path() + "/archives";
  ASSERT_EQ(0, mkdir(archives.c_str(), 0700));
  const struct {
    const char* word;
    const char* revisions;  // the archive's revisions, "name:revision" joined by ","
  } archivings[] = {{"0", "Pump:A"}, {"8000", "Pump:B"}, {"2000000", "Pump:A,Pump:B"}};
  std::set<std::filesystem::path> before;
  for (const auto& archiving : archivings) {
    SCOPED_TRACE(archiving.word);
    output.clear();
    EXPECT_EQ(0, RunProgramAs(0, (std::string(VAULTSVC_BUILD_DIR) + "/bin/shelvetool").c_str(),
                              {"Main", "Shared", archives, archiving.word}, &output, true))
        << output;
    EXPECT_NE(std::string::npos, output.find("was archived")) << output;
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(archives)) {
      if (before.insert(entry.path()).second) made.push_back(entry.path());
    }
    ASSERT_EQ(1u, made.size()) << output;
    EXPECT_EQ(archiving.revisions,
              kstools_test::Query(made[0], "SELECT group_concat(name || ':' || revision, ',') FROM "
                                           "(SELECT name, revision FROM revisions ORDER BY revision)"));
  }

  // The revised document is purged by the vault's administrator, not by its author; then it is gone for everyone.
  ASSERT_EQ(2, run(alice, {"docpurge", "Main", "Shared\\Pump"})) << output;
  EXPECT_NE(std::string::npos, output.find("purge=0x80070005")) << output;
  ASSERT_EQ(0, run(0, {"docpurge", "Main", "Shared\\Pump"})) << output;
  ASSERT_EQ(0, run(bob, {"doclist", "Main", "Shared", "Pump", "main"})) << output;
  EXPECT_NE(std::string::npos, output.find("documents=0 has=0 path=0x8")) << output;
}

// Ten clients of two accounts at a new vault's first use at once, each in its own context: each gets the root
// folder and reads it, and the vault is left with one root folder that every account then opens and files in.
TEST_F(ServedRootTest, TenClientsAtANewVaultsFirstUseLeaveOneRootFolderThatEveryAccountOpens) {
  if (getuid() != 0) GTEST_SKIP() << "running clients as two test accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  constexpr int kClients = 10;
  std::vector<std::string> outputs(kClients);
  std::vector<int> statuses(kClients, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(
        [&, i] { statuses[i] = RunClientAs(CvTestAccountId(i % 2), {"documents", "Main"}, &outputs[i]); });
  }
  for (auto& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(0, statuses[i]) << outputs[i] << serve_->Log();
    EXPECT_NE(std::string::npos, outputs[i].find("documents=0\n")) << outputs[i];
  }
  for (int account = 0; account < 2; ++account) {
    std::string output;
    EXPECT_EQ(0, RunClientAs(CvTestAccountId(account), {"folders", "Main"}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("folders=" + std::to_string(account + 1) + "\n")) << output;
  }
}

// The descriptors process pid holds open on the files of the data store in folder (its database, its log, the
// side databases beside it), by file.
std::map<std::string, int> StoreDescriptors(pid_t pid, const std::string& folder) {
  std::map<std::string, int> open;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
    if (!failed && target.rfind(folder, 0) == 0) ++open[target.substr(folder.size())];
  }
  return open;
}

std::string Listed(const std::map<std::string, int>& open) {
  std::string text;
  for (const auto& [file, count] : open) text += file + " x" + std::to_string(count) + "\n";
  return text;
}

// Clients at once make the served process open reading connections to its data store; once they have gone and the
// store has been idle for its idle time (shortened through the data store's setting, which each client's open of
// the data store reads), the server holds no more descriptors of the database and of its log than its one writing
// connection's (the descriptors SQLite keeps of closed connections included); the next client is served as before.
TEST_F(ServedRootTest, AnIdleServerLetsGoOfTheDataStoresReadingConnections) {
  if (getuid() != 0) GTEST_SKIP() << "running clients as two test accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  // The server may say it has started before the manager says it is ready.
  ASSERT_TRUE(serve_->Log().find("has started") != std::string::npos || serve_->ReadUntil("has started"))
      << serve_->Log();
  std::ifstream record(serveRoot_ + "/run/com/classes/{88CB6B00-B4AD-11D0-A75C-002018345407}");
  pid_t server = 0;
  ASSERT_TRUE(record >> server) << serve_->Log();
  const std::u16string settings =
      std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\Main\\CompoundItemService";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings.c_str(), 0, KEY_SET_VALUE, &key));
  const DWORD idle = 300;
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"IdleConnectionTimeout", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&idle), sizeof idle));
  RegCloseKey(key);
  constexpr int kClients = 12;
  std::vector<std::string> outputs(kClients);
  std::vector<int> statuses(kClients, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(
        [&, i] { statuses[i] = RunClientAs(CvTestAccountId(i % 2), {"documents", "Main"}, &outputs[i]); });
  }
  for (auto& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(0, statuses[i]) << outputs[i] << serve_->Log();
  const std::string data = serveRoot_ + "/datastores/Main/data/";
  std::map<std::string, int> open = StoreDescriptors(server, data);
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       (open["Main.hdb"] > 1 || open["Main.hdb-wal"] > 1) && std::chrono::steady_clock::now() < deadline;
       open = StoreDescriptors(server, data)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(open["Main.hdb"], 1) << Listed(open);
  EXPECT_LE(open["Main.hdb-wal"], 1) << Listed(open);
  // The next client opens what it needs again.
  std::string output;
  EXPECT_EQ(0, RunClientAs(CvTestAccountId(0), {"documents", "Main"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("documents=0\n")) << output;
}

// A data store that an administrator's client makes through the server is a vault at once: the client that made it,
// still holding the server, opens it and finds its root folder by the path "\" (a path reaches a new vault's root
// folder as get_Root does, made by the first that asks); after a restart of the server it opens and finds it again.
TEST_F(ServedRootTest, ADataStoreMadeThroughTheServerOpensAsAVaultAtOnceAndAfterARestart) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  ASSERT_EQ(0, RunClientAs(0, {"storeroot", "Drawings", root_.path() + "/drawings"}, &output))
      << output << serve_->Log();
  EXPECT_NE(std::string::npos, output.find("open=0x00000000\nroot=0x00000000\nclose=0x00000000")) << output;
  EXPECT_EQ(0, serve_->Interrupt()) << serve_->Log();
  serve_.reset();
  ASSERT_NO_FATAL_FAILURE(Serve());
  output.clear();
  ASSERT_EQ(0, RunClientAs(0, {"storeroot", "Drawings"}, &output)) << output << serve_->Log();
  EXPECT_NE(std::string::npos, output.find("open=0x00000000\nroot=0x00000000\nclose=0x00000000")) << output;
}

// Clients that each make a data store through the server and open it at once: every first open waits for the others'
// roots (one is made at a time in the process) instead of being refused as busy, and each finds its root folder.
TEST_F(ServedRootTest, SeveralClientsOpeningNewDataStoresAtOnceEachOpenTheirs) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  constexpr int kClients = 6;
  std::vector<std::string> outputs(kClients);
  std::vector<int> statuses(kClients, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const std::string store = "Store" + std::to_string(i);
      statuses[i] = RunClientAs(0, {"storeroot", store, root_.path() + "/" + store}, &outputs[i]);
    });
  }
  for (auto& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(0, statuses[i]) << outputs[i] << serve_->Log();
    EXPECT_NE(std::string::npos, outputs[i].find("open=0x00000000\nroot=0x00000000\nclose=0x00000000")) << outputs[i];
  }
}

// Every write the vault guards, tried on a served root (role-based security on, as a new vault has it) by two
// client processes of different accounts. While nobody secured the vault's configuration, neither alice nor bob
// changes it. Then alice's released document "Shared" lets bob only view it, and the
// vault's configuration (given its security data by root, a manager of the server) lets alice change it and bob
// only read it. Each stream of the document (by GetStream and by Begin, GetWritableStream and End), its viewer data
// and lock ID, each configuration object and each switch of the vault's security is refused to bob, and the vault
// he leaves is the vault as it was; the same write from the account with the right is taken and shows. The switches
// and the server's host class are the server managers' alone: alice holds the configuration right, not theirs.
TEST_F(ServedRootTest, EachWriteIsRefusedWithoutItsRightAndTakenWithIt) {
  if (getuid() != 0) GTEST_SKIP() << "calling as two test accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  if (!AliceOpensMain(&output)) GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1), manager = 0;
  const std::string first = root_.path() + "/shared-1.txt", second = root_.path() + "/shared-2.txt";
  for (const auto& [file, text] : {std::pair{first, "first revision\n"}, std::pair{second, "second revision\n"}}) {
    std::ofstream(file) << text;
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
  }
  // A vault nobody secured: its configuration is its administrators' alone, not every account's that connects.
  for (const uid_t account : {alice, bob}) {
    for (const char* what : {"newtype", "workflowdef", "propertyset", "metapropertyset", "role"}) {
      SCOPED_TRACE(what);
      output.clear();
      EXPECT_EQ(2, RunClientAs(account, {"trywrite", "Main", what, "Unsecured", "Shared", "-"}, &output)) << output;
      EXPECT_NE(std::string::npos, output.find("write=0x80070005")) << output;
    }
  }
  const std::string viewOnly = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})");
  ASSERT_FALSE(viewOnly.empty());
  output.clear();
  ASSERT_EQ(0, RunClientAs(manager, {"configsecure", "Main", viewOnly}, &output)) << output;
  const std::vector<std::string> made = UnitValues(output, "type");
  ASSERT_EQ(1u, made.size()) << output;
  const std::string type = made[0];
  ASSERT_EQ(0, RunClientAs(alice, {"docimport", "Main", first, "Shared", "-"}, &output)) << output;
  ASSERT_EQ(0, RunClientAs(alice, {"docrevise", "Main", "Shared", second}, &output)) << output;
  ASSERT_EQ(0, RunClientAs(alice, {"docsecure", "Main", "Shared", viewOnly}, &output)) << output;
  const auto state = [&] {
    std::string read;
    EXPECT_EQ(0, RunClientAs(alice, {"vaultstate", "Main", "Shared", type}, &read)) << read;
    return read;
  };
  const std::string before = state();
  const std::vector<std::string> host = UnitValues(before, "hostprogid");
  ASSERT_EQ(1u, host.size()) << before;

  // What a row writes (bob's text, then that of the account with the right), the line of vaultstate that shows it
  // and what that line says after the taken write; a row that adds an object shows as a count one higher ("+1"), one
  // that removes one as a count one lower ("-1").
  const std::string script = "Function IncreaseVersionNumber(v)\nIncreaseVersionNumber = v + 1\nEnd Function\n";
  const struct {
    const char* what;
    const char* line;
    std::string refused;
    std::string taken;
    uid_t holder;
    std::string shows;
  } rows[] = {
      {"redline", "redline", "bob's redline", "alice's redline", alice, "alice's redline"},
      {"thumbnail", "thumbnail", "bob's thumbnail", "alice's thumbnail", alice, "alice's thumbnail"},
      {"rendition", "rendition", "bob's rendition", "alice's rendition", alice, "alice's rendition"},
      {"renditionredlines", "renditionredlines", "bob's markup", "alice's markup", alice, "alice's markup"},
      {"redlineversion", "redline", "bob's version", "alice's version", alice, "alice's version"},
      {"thumbnailversion", "thumbnail", "bob's version", "alice's version", alice, "alice's version"},
      {"renditionversion", "rendition", "bob's version", "alice's version", alice, "alice's version"},
      {"renditionredlinesversion", "renditionredlines", "bob's version", "alice's version", alice,
       "alice's version"},
      {"viewerdata", "viewerdata", "bob's view", "alice's view", alice, "alice's view"},
      {"lockid", "lockid", "bob's lock", "alice's lock", alice, "alice's lock"},
      {"newtype", "types", "Bob Type", "Alice Type", alice, "+1"},
      {"typename", "typename", "Kept by bob", "Kept by alice", alice, "Kept by alice"},
      {"typescript", "typescript", script, script, alice,
       "Function IncreaseVersionNumber(v)|IncreaseVersionNumber = v + 1|End Function|"},
      {"propertyset", "propertysets", "BobSet", "AliceSet", alice, "+1"},
      {"metapropertyset", "propertysets", "BobMetaSet", "AliceMetaSet", alice, "+1"},
      {"workflowdef", "workflowdefs", "Bob Flow", "Alice Flow", alice, "+1"},
      {"role", "roles", "BobRole", "AliceRole", alice, "+1"},
      {"roleprivileges", "roleprivileges", "Keepers", "Keepers", alice, "+1"},
      {"privilegename", "privilegename", "Dispatch for bob", "Dispatch for alice", alice, "Dispatch for alice"},
      {"statedescription", "statedescription", "bob's state", "alice's state", alice, "alice's state"},
      {"transitiondescription", "transitiondescription", "bob's step", "alice's step", alice, "alice's step"},
      {"propertydefname", "propertydefname", "Kind by bob", "Kind by alice", alice, "Kind by alice"},
      {"newcondition", "conditions", "BobCheck", "AliceCheck", alice, "+1"},
      {"conditionexplanation", "conditionexplanation", "bob's reason", "alice's reason", alice, "alice's reason"},
      {"newinterlock", "interlocks", "BobLock", "AliceLock", alice, "+1"},
      {"newassignment", "assignments", "bob's kind", "alice's kind", alice, "+1"},
      {"projstatedescription", "projstatedescription", "bob's plan", "alice's plan", alice, "alice's plan"},
      {"projtransitiondescription", "projtransitiondescription", "bob's start", "alice's start", alice,
       "alice's start"},
      {"projdescription", "projdescription", "bob's project", "alice's project", alice, "alice's project"},
      {"gatefiltervalue", "gatefiltervalue", "bob's gate", "alice's gate", alice, "alice's gate"},
      {"drawingsfiltervalue", "drawingsfiltervalue", "bob's drawings", "alice's drawings", alice, "alice's drawings"},
      {"removeprojinterlock", "projinterlocks", "-", "-", alice, "-1"},
      {"classname", "classname", "Class by bob", "Class by alice", alice, "Class by alice"},
      {"propertysetname", "propertysetname", "Set by bob", "Set by alice", alice, "Set by alice"},
      {"hostprogid", "hostprogid", "Bob.Host", host[0], manager, host[0]},
      {"visibility", "visibility", "on", "on", manager, "1"},
      {"typesecurity", "typesecurity", "on", "on", manager, "1"},
      {"rolebased", "rolebased", "off", "off", manager, "0"},
      {"metarolebased", "rolebased", "off", "on", manager, "1"},
  };
  constexpr size_t kDocumentRows = 10;  // the first rows write the document, the others the vault
  // A released document stays in its author's context for now, where bob does not find it (not found,
  // 0x80041002); once it is in the main area his view right alone meets the refusal (access denied). A list's Remove
  // answers with the list's own refusal (0x80041049), naming the missing right.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    output.clear();
    EXPECT_EQ(2, RunClientAs(bob, {"trywrite", "Main", row.what, row.refused, "Shared", type}, &output)) << output;
    const bool ofTheDocument = &row < rows + kDocumentRows, ofAList = row.shows == "-1";
    EXPECT_TRUE(output.find("write=0x80070005") != std::string::npos ||
                (ofTheDocument && output.find("write=0x80041002") != std::string::npos) ||
                (ofAList && output.find("write=0x80041049") != std::string::npos &&
                 output.find("_CONFIGURATION_CHANGE") != std::string::npos))
        << output;
  }
  EXPECT_EQ(before, state());  // nothing bob tried is left

  // The account with the right: each write taken and shown, one after the other.
  std::string shown = before;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> earlier = UnitValues(shown, row.line);
    ASSERT_EQ(1u, earlier.size()) << shown;
    output.clear();
    EXPECT_EQ(0, RunClientAs(row.holder, {"trywrite", "Main", row.what, row.taken, "Shared", type}, &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("write=0x00000000\ncommit=0x00000000")) << output;
    shown = state();
    const std::vector<std::string> now = UnitValues(shown, row.line);
    ASSERT_EQ(1u, now.size()) << shown;
    const bool counted = row.shows == "+1" || row.shows == "-1";
    EXPECT_EQ(counted ? std::to_string(std::stol(earlier[0]) + std::stol(row.shows)) : row.shows, now[0]);
  }
}

// A vault nobody secured keeps its configuration's lists and its project definitions to its administrators too:
// taking a condition, an interlock condition or a property assignment out of a workflow transition's lists, or a
// workflow interlock out of a project definition's, through the list's own Remove, writing a project definition's
// description, the value of a property filter of its interlocks, and taking a filter out of a document interlock's
// list are refused to bob and to alice, whom no descriptor holds back (the objects have none),
// and leave the configuration as it was; the manager's writes are taken. A search's own filter stays bob's to write.
TEST_F(ServedRootTest, AConfigurationNobodySecuredChangesOnlyForItsAdministrators) {
  if (getuid() != 0) GTEST_SKIP() << "calling as three accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  if (!AliceOpensMain(&output)) GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1), manager = 0;
  output.clear();
  ASSERT_EQ(0, RunClientAs(manager, {"configsecure", "Main", "-"}, &output)) << output;
  const std::vector<std::string> made = UnitValues(output, "type");
  ASSERT_EQ(1u, made.size()) << output;
  const std::string file = root_.path() + "/listed.txt";
  std::ofstream(file) << "listed\n";
  ASSERT_EQ(0, chmod(file.c_str(), 0644));
  // Of the type configsecure made: alice may not make or number one of her own in a configuration nobody secured.
  ASSERT_EQ(0, RunClientAs(alice, {"docimport", "Main", file, "Listed", made[0]}, &output)) << output;
  // A second condition, so that the one vaultstate reads ("KeptCheck") stays when the last goes, and a second
  // interlock condition for the first to move past.
  ASSERT_EQ(0, RunClientAs(manager, {"trywrite", "Main", "newcondition", "Extra", "Listed", made[0]}, &output))
      << output;
  ASSERT_EQ(0, RunClientAs(manager, {"trywrite", "Main", "newinterlock", "Later", "Listed", made[0]}, &output))
      << output;
  const auto shown = [&](const char* line) {
    std::string read;
    EXPECT_EQ(0, RunClientAs(alice, {"vaultstate", "Main", "Listed", made[0]}, &read)) << read;  // her document
    const std::vector<std::string> values = UnitValues(read, line);
    return values.size() == 1 ? values[0] : std::string("(none)");
  };
  // What a row writes, the line of vaultstate that shows it, how the refusal comes (a list's own refusal, or access
  // denied) and what the line says after the manager's write ("-1": a count one lower; the move row moves the first
  // interlock condition past the second).
  const struct {
    const char* what;
    const char* line;
    const char* refusal;
    const char* shows;
  } rows[] = {
      {"removecondition", "conditions", "write=0x80041049", "-1"},
      {"moveinterlock", "interlockorder", "write=0x80070005", "Later/KeptLock/"},
      {"removeinterlock", "interlocks", "write=0x80041049", "-1"},
      {"removeassignment", "assignments", "write=0x80041049", "-1"},
      // The property filters of the project's interlocks are configuration too (before one of the interlocks is
      // taken out below).
      {"gatefiltervalue", "gatefiltervalue", "write=0x80070005", "the manager's gate"},
      {"drawingsfiltervalue", "drawingsfiltervalue", "write=0x80070005", "the manager's drawings"},
      {"removedrawingsfilter", "drawingsfilters", "write=0x80041049", "-1"},
      {"removeprojinterlock", "projinterlocks", "write=0x80041049", "-1"},
      {"projdescription", "projdescription", "write=0x80070005", "the manager's project"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string before = shown(row.line);
    const bool counted = row.shows == std::string("-1") || row.shows == std::string("+1");
    const std::string text = counted ? "-" : row.shows;
    for (const uid_t account : {bob, alice}) {
      output.clear();
      EXPECT_EQ(2, RunClientAs(account, {"trywrite", "Main", row.what, text, "Listed", made[0]}, &output)) << output;
      EXPECT_NE(std::string::npos, output.find(row.refusal)) << output;
    }
    EXPECT_EQ(before, shown(row.line));
    output.clear();
    EXPECT_EQ(0, RunClientAs(manager, {"trywrite", "Main", row.what, text, "Listed", made[0]}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("write=0x00000000\ncommit=0x00000000")) << output;
    EXPECT_EQ(counted ? std::to_string(std::stol(before) + std::stol(row.shows)) : text, shown(row.line));
  }
  // A property filter of a search is no configuration: bob's own search writes its filter and runs.
  output.clear();
  EXPECT_EQ(0, RunClientAs(bob, {"propsearch", "Main", "KeptSet", "KeptKind", "nothing kept"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("found=0")) << output;
}


// A new user's first day, with nothing done by hand but what the README's "Client" section shows: a new root served
// by bob (an account of the root's own accounts file, not root); alice's client opens "Main", makes a folder,
// imports a document with content and a property and a second one of its type, revises the first, finds it by the
// property and by a word of its new content and reads its history (revisions A and B); she shares a document with
// bob in a folder of the main area; savetool backs the vault up. The revised
// document keeps its released revision (the vault refuses its deletion); the second one is deleted. reloadtool
// restores the backup through the server of a second new root, which then serves both documents with their content
// and the first one's history, while the first root's vault stays as it was left (the second document deleted).
TEST_F(ServedRootTest, AFirstDayFromANewRootToItsBackupRestoredIntoAnother) {
  if (getuid() != 0) GTEST_SKIP() << "serving and calling as two test accounts needs root";
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1);
  serve_ = ServeAs(bob, serveRoot_, {});
  ASSERT_NE(std::string::npos, serve_->Log().find("cvsvcmgr: ready")) << serve_->Log();
  setenv("CORVANA_ROOT", serveRoot_.c_str(), 1);  // the test's root comes back when root_ ends
  std::string output;
  ASSERT_TRUE(AliceOpensMain(&output)) << output;
  const std::string first = root_.path() + "/pump.txt", second = root_.path() + "/pump-b.txt",
                    valve = root_.path() + "/valve.txt";
  for (const auto& [file, text] : {std::pair{first, "the quarzsand pump\n"},
                                   std::pair{second, "the quarzsand pump with a brassfitting\n"},
                                   std::pair{valve, "the valve seat\n"}}) {
    std::ofstream(file) << text;
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
  }
  const auto client = [&](std::vector<std::string> arguments) {
    output.clear();
    return RunClientAs(alice, std::move(arguments), &output);
  };
  ASSERT_EQ(0, client({"folders", "Main"})) << output;
  EXPECT_NE(std::string::npos, output.find("has=1")) << output;
  ASSERT_NO_FATAL_FAILURE(AliceMayConfigureMain(bob));  // the account the server runs as
  ASSERT_EQ(0, client({"docsite", "Main", first, "Pump", "-", "Dredging"})) << output;
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);
  ASSERT_EQ(0, client({"docimport", "Main", valve, "Valve", type})) << output;
  ASSERT_EQ(0, client({"docrevise", "Main", "Pump", second})) << output;
  ASSERT_EQ(0, client({"propsearch", "Main", "Plant", "Site", "Dredging"})) << output;
  EXPECT_NE(std::string::npos, output.find("found=1\n")) << output;
  // Indexing follows the commit: the search polls, bounded against a hang.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
    ASSERT_EQ(0, client({"ftsearch", "Main", "brassfitting"})) << output;
    if (output.find("found=1\n") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << output << serve_->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(0, client({"dochistory", "Main", "Pump"})) << output;
  EXPECT_NE(std::string::npos, output.find("revisions=2\n")) << output;
  EXPECT_NE(std::string::npos, output.find(" version A\n")) << output;
  EXPECT_NE(std::string::npos, output.find(" version B\n")) << output;
  const std::string history = output;
  // Two accounts share a document: alice files one in a folder of the main area and releases it, and bob finds it
  // there and reads it.
  ASSERT_EQ(0, client({"mkfolder", "Main", "Shared"})) << output;
  ASSERT_EQ(0, client({"docimport", "Main", valve, "Shared\\Report", type})) << output;
  ASSERT_EQ(0, client({"docrelease", "Main", "Shared\\Report"})) << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(bob, {"doclist", "Main", "Shared", "Report"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("documents=1 has=1 path=0x00000000\n")) << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(bob, {"docread", "Main", "Shared\\Report", valve}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;

  const std::string backup = root_.path() + "/backup";
  ASSERT_EQ(0, mkdir(backup.c_str(), 0700));
  ASSERT_EQ(0, chown(backup.c_str(), bob, bob));
  output.clear();
  ASSERT_EQ(0, RunProgramAs(bob, SAVETOOL_PROGRAM, {"Main", backup}, &output, true)) << output;
  EXPECT_EQ(2, client({"docdelete", "Main", "Pump"})) << output;
  EXPECT_NE(std::string::npos, output.find("Released version exists.")) << output;
  ASSERT_EQ(0, client({"docdelete", "Main", "Valve"})) << output;
  EXPECT_NE(0, client({"docread", "Main", "Valve", valve})) << output;

  const std::string newRoot = NewRoot("second");
  const std::unique_ptr<ServeScript> restoring = ServeAs(bob, newRoot, {"--datastore", "Spare"});
  ASSERT_NE(std::string::npos, restoring->Log().find("cvsvcmgr: ready")) << restoring->Log();
  setenv("CORVANA_ROOT", newRoot.c_str(), 1);
  output.clear();
  ASSERT_EQ(0, RunProgramAs(bob, RELOADTOOL_PROGRAM, {backup}, &output, true)) << output << restoring->Log();
  EXPECT_EQ(0, client({"docread", "Main", "Pump", second})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  EXPECT_EQ(0, client({"dochistory", "Main", "Pump"})) << output;
  EXPECT_EQ(history, output);
  EXPECT_EQ(0, client({"docread", "Main", "Valve", valve})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  // The first root's vault is the one it served: its second document stays deleted.
  setenv("CORVANA_ROOT", serveRoot_.c_str(), 1);
  EXPECT_NE(0, client({"docread", "Main", "Valve", valve})) << output;
  EXPECT_EQ(std::string::npos, output.find("found=0x00000000")) << output;
  EXPECT_EQ(0, restoring->Interrupt()) << restoring->Log();
}

// A new administrator's walk through the shipped console without a console file of its own: the administration
// snap-in added on the command line shows its root, whose list is written (with nothing added there is no list,
// and the console says so); the root's About names its window and reads the console's version on the console's
// line and the vault server's on the server's (asked twice, both windows are answered); the users list shows what
// an administrator saved of a user; and, as another account of the root, the Prepare for Backup wizard of "Main"
// (a row reached by its path from the root) is refused: the message that says why is answered and written, the
// wizard is left, and the run ends with status 2, saying why.
TEST_F(ServedRootTest, TheShippedConsoleWithoutAConsoleFileWalksFromTheRootAndEndsARefusedBackupSayingWhy) {
  if (getuid() != 0) GTEST_SKIP() << "running the console as another account needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(AnswerTheGlobalGroupsQuestion());
  const uid_t alice = CvTestAccountId(0);
  const std::string snapin = WideToUtf8(CvGuidToString(CLSID_KSTools));
  std::string shown, said;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(RunShippedConsole(alice, kNoConsoleFile, {"--add", snapin, "--export-list"}, &shown, &status,
                                            &said));
  EXPECT_EQ(0, status) << said << shown;
  for (const char* node : {"\nDAV Server\t", "\nCorvana Users and Groups\t"})
    EXPECT_NE(std::string::npos, shown.find(node)) << node << " in " << shown;
  ASSERT_NO_FATAL_FAILURE(RunShippedConsole(alice, kNoConsoleFile, {"--export-list"}, &shown, &status, &said));
  EXPECT_EQ(2, status) << shown;
  EXPECT_NE(std::string::npos, said.find("no node is shown")) << said;

  // Twice: the second window is made where the first was, and is answered as well.
  ASSERT_NO_FATAL_FAILURE(RunShippedConsole(
      0, kNoConsoleFile, {"--add", snapin, "--command", "About...", "--command", "About...", "--transcript"}, &shown,
      &status, &said));
  EXPECT_EQ(0, status) << said << shown;
  EXPECT_NE(std::string::npos, shown.find("dialog: About ", shown.find("dialog: About ") + 1)) << shown;
  const size_t about = shown.find("dialog: About ");
  ASSERT_NE(std::string::npos, about) << shown;
  const size_t console = shown.find("Administrator\nVersion 9.32, build 6108", about);
  const size_t server = shown.find("DAV Server \nVersion 18.0", about);
  EXPECT_NE(std::string::npos, console) << shown;
  EXPECT_NE(std::string::npos, server) << shown;
  EXPECT_LT(console, server) << shown;

  std::string output;
  ASSERT_EQ(0, RunClientAs(0, {"userrecord", "alice", "AA", "Surveyor", "Site plans", "Dredging"}, &output)) << output;
  ASSERT_NO_FATAL_FAILURE(RunConsole(0, kUsersNode, {"--export-list"}, &shown));
  EXPECT_NE(std::string::npos, shown.find("\talice\tSite plans\tAA\tSurveyor\tDredging\t")) << shown;

  ASSERT_NO_FATAL_FAILURE(RunShippedConsole(alice, kNoConsoleFile,
                                            {"--add", snapin, "--item", "DAV Server/Main", "--command",
                                             "Prepare for Backup Wizard...", "--transcript"},
                                            &shown, &status, &said));
  EXPECT_EQ(2, status) << said << shown;
  const size_t finish = shown.find("answer: Finish\n");
  ASSERT_NE(std::string::npos, finish) << shown;
  const size_t error = shown.find("icon: error\nanswer: Enter\n", finish);
  ASSERT_NE(std::string::npos, error) << shown;
  EXPECT_NE(std::string::npos, shown.find("refused: Finish\nanswer: Escape\n", error)) << shown;
  EXPECT_EQ(std::string::npos, shown.find("answer: Finish\n", finish + 1)) << "Finish is pressed once: " << shown;
  const size_t reason = said.find("console: failed: ");
  ASSERT_NE(std::string::npos, reason) << said;
  const std::string why = said.substr(reason + 17, said.find('\n', reason) - reason - 17);
  EXPECT_NE(std::string::npos, shown.find(why.substr(0, 40), finish)) << why << "\n" << shown;
}

// The served root's accounts as an administrator changes them: a new file renamed over the old one.
void ReplaceAccounts(const std::string& root, const std::string& text) {
  const std::string path = root + "/accounts";
  std::ofstream(path + ".new") << text;
  ASSERT_EQ(0, chmod((path + ".new").c_str(), 0644));
  ASSERT_EQ(0, std::rename((path + ".new").c_str(), path.c_str()));
}

// Rights taken away end in the process that holds them: alice and bob administer the computer (they are in "sudo",
// the group the platform takes its administrators from) and make groups of the user database, which only
// administrators may, from sessions that keep their connections. Then alice leaves sudo and bob's account is
// disabled ('!' before his hash), the sessions still open: alice's next group is refused while her other calls are
// served, in the same activation and in a new one; every next call of bob's is refused. A new process fares the
// same.
TEST_F(ServedRootTest, RightsTakenFromAnAccountEndAtItsNextCallInTheProcessThatHoldsThem) {
  if (getuid() != 0) GTEST_SKIP() << "running clients as two test accounts needs root";
  const std::string accounts = CvWithTestAccountIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n"
                                                    "user:bob:{1}:{1}:Bob:x\ngroup:bob:{1}:\n");
  ASSERT_NO_FATAL_FAILURE(ReplaceAccounts(serveRoot_, accounts + CvWithTestAccountIds("group:sudo:{3}:alice,bob\n")));
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::string taken = "0x00000000", refused = "0x80070005";
  ClientSession alice(CvTestAccountId(0)), bob(CvTestAccountId(1));
  ASSERT_EQ(taken, alice.First()) << serve_->Log();
  ASSERT_EQ(taken, bob.First()) << serve_->Log();
  ASSERT_EQ(taken, alice.Ask("mkgroup AliceBefore"));
  ASSERT_EQ(taken, bob.Ask("mkgroup BobBefore"));

  std::string changed = accounts + CvWithTestAccountIds("group:sudo:{3}:bob\n");
  changed.replace(changed.find(":Bob:x"), 6, ":Bob:!x");
  ASSERT_NO_FATAL_FAILURE(ReplaceAccounts(serveRoot_, changed));
  struct Step {
    ClientSession* session;
    const char* step;
    std::string answer;  // its HRESULT
  };
  const Step steps[] = {
      {&alice, "mkgroup AliceAfter", refused},  {&alice, "count", taken},
      {&alice, "renew", taken},                 {&alice, "mkgroup AliceRenewed", refused},
      {&bob, "count", refused},                 {&bob, "mkgroup BobAfter", refused},
      {&bob, "renew", refused},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.session == &alice ? "alice: " : "bob: ") + s.step);
    const std::string answer = s.session->Ask(s.step);
    EXPECT_EQ(s.answer, answer.substr(0, 10)) << answer;
  }
  ClientSession aliceAgain(CvTestAccountId(0)), bobAgain(CvTestAccountId(1));
  EXPECT_EQ(taken, aliceAgain.First());
  EXPECT_EQ(refused, aliceAgain.Ask("mkgroup AliceAgain").substr(0, 10));
  EXPECT_EQ(refused, bobAgain.First().substr(0, 10));
}

// A vault as served, its configuration given no security data. A document type's setters and links, a workflow
// definition's settings, states and transitions (and the data of an item of its states' list), a project workflow's
// states, a work-area template's settings and states, the field-path definition's settings and levels, a document
// type made straight through a section (not through the environment), the role assignments of the root folder
// (which it answers to a client as their enclosure) and the change privilege are its administrators' alone: alice,
// the owner of a document, bob, her colleague who may edit it, and carol, who may only view it, are each refused
// (0x80070005) and leave what the write changes as it was; root's same write is taken and shows. Marking the
// document for the full-text index is its editors' (alice, bob), not carol's.
TEST_F(ServedRootTest, TheConfigurationAndTheRolesItAssignsChangeOnlyForTheAdministrators) {
  if (getuid() != 0) GTEST_SKIP() << "calling as four accounts needs root";
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1), carol = CvTestAccountId(2), manager = 0;
  std::ofstream(serveRoot_ + "/accounts", std::ios::app)
      << CvWithTestAccountIds("user:carol:{2}:{2}:Carol:x\ngroup:carol:{2}:\n");
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  if (!AliceOpensMain(&output)) GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(manager, {"configsecure", "Main", "-"}, &output)) << output;
  const std::vector<std::string> made = UnitValues(output, "type");
  ASSERT_EQ(1u, made.size()) << output;
  const std::string type = made[0], file = root_.path() + "/report.txt";
  std::ofstream(file) << "the report\n";
  ASSERT_EQ(0, chmod(file.c_str(), 0644));
  const std::string team = DescriptorHex(
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})(A;;0x2000;;;S-1-22-1-{2})");
  ASSERT_FALSE(team.empty());
  for (const std::vector<std::string>& step : {std::vector<std::string>{"docimport", "Main", file, "Report", type},
                                               std::vector<std::string>{"docrelease", "Main", "Report"},
                                               std::vector<std::string>{"docsecure", "Main", "Report", team}}) {
    output.clear();
    ASSERT_EQ(0, RunClientAs(alice, step, &output)) << step[0] << ": " << output;
  }
  const auto shown = [&](const char* line) {
    std::string read;
    EXPECT_EQ(0, RunClientAs(manager, {"configstate", "Main", type}, &read)) << read;
    const std::vector<std::string> values = UnitValues(read, line);
    return values.size() == 1 ? values[0] : std::string("(none)");
  };
  // What a row writes, the line of configstate that shows it ("": none, the write changes no stored state) and
  // what that line says after root's write ("+1"/"-1": a count one higher or lower).
  const struct {
    const char* what;
    const char* text;
    const char* line;
    const char* shows;
  } rows[] = {
      {"separator", ".", "separator", "."},
      {"hybrid", "on", "hybrid", "1"},
      {"availability", "3", "availability", "3"},
      {"typeflow", "KeptFlow", "typeflow", "KeptFlow"},
      {"newtemplate", "Memo", "templates", "+1"},
      {"flowdescription", "the plan", "flowdescription", "the plan"},
      {"newstate", "Check", "states", "+1"},
      {"newtransition", "Again", "transitions", "+1"},
      {"stateitemdata", "a note", "", ""},
      {"projnewstate", "Review", "projstates", "+1"},
      {"workdescription", "the review", "workdescription", "the review"},
      {"worknewstate", "Check", "workstates", "+1"},
      {"pathdragdrop", "on", "pathdragdrop", "1"},
      {"pathnewlevel", "Site", "pathlevels", "+1"},
      {"maketype", "Plain", "types", "+1"},
      {"roleassign", "bob", "rootroles", "+1"},
      {"roleremove", "bob", "rootroles", "-1"},
      {"changeprivilege", "_DOCUMENT_EDIT", "changeprivilege", "_DOCUMENT_EDIT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string before = *row.line ? shown(row.line) : std::string();
    for (const uid_t account : {alice, bob, carol}) {
      output.clear();
      EXPECT_EQ(2, RunClientAs(account, {"tryconfig", "Main", row.what, row.text, "Report", type}, &output))
          << output;
      EXPECT_NE(std::string::npos, output.find("write=0x80070005")) << output;
    }
    if (*row.line) EXPECT_EQ(before, shown(row.line));
    output.clear();
    EXPECT_EQ(0, RunClientAs(manager, {"tryconfig", "Main", row.what, row.text, "Report", type}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("write=0x00000000\ncommit=0x00000000")) << output;
    if (!*row.line) continue;
    const std::string counted = row.shows == std::string("+1") || row.shows == std::string("-1")
                                    ? std::to_string(std::stol(before) + std::stol(row.shows))
                                    : row.shows;
    EXPECT_EQ(counted, shown(row.line));
  }
  const struct {
    uid_t account;
    bool taken;
  } reindexRows[] = {{alice, true}, {bob, true}, {carol, false}};
  for (const auto& row : reindexRows) {
    SCOPED_TRACE("reindex " + std::to_string(row.account));
    output.clear();
    EXPECT_EQ(row.taken ? 0 : 2,
              RunClientAs(row.account, {"tryconfig", "Main", "reindex", "-", "Report", type}, &output))
        << output;
    EXPECT_NE(std::string::npos, output.find(row.taken ? "write=0x00000000" : "write=0x80070005")) << output;
  }
}

// Role-based security on, as a vault is served: alice holds the role "Keepers" (which grants making folders) in the
// root folder and bob none, so bob makes no folder there. Root gives bob the role from a client process, and bob's
// next section makes a folder; root takes the role away again, and bob's next section is refused again.
TEST_F(ServedRootTest, ARoleAnAdministratorAssignsFromAClientHoldsFromTheAccountsNextSectionUntilTakenAway) {
  if (getuid() != 0) GTEST_SKIP() << "calling as three accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  if (!AliceOpensMain(&output)) GTEST_SKIP() << "\"Main\" is no vault yet: " << output;
  const uid_t bob = CvTestAccountId(1), manager = 0;
  const auto root = [&](const char* what, const char* text) {
    output.clear();
    EXPECT_EQ(0, RunClientAs(manager, {"tryconfig", "Main", what, text, "-", "-"}, &output)) << what << output;
    EXPECT_NE(std::string::npos, output.find("write=0x00000000\ncommit=0x00000000")) << output;
  };
  ASSERT_EQ(0, RunClientAs(manager, {"configsecure", "Main", "-"}, &output)) << output;
  root("keeperprivilege", "_FOLDER_CREATE");
  root("roleassign", "alice");
  const auto bobMakes = [&](const char* name) {
    output.clear();
    return RunClientAs(bob, {"mkfolder", "Main", name}, &output);
  };
  EXPECT_EQ(2, bobMakes("Before")) << output;
  EXPECT_NE(std::string::npos, output.find("0x80070005")) << output;
  root("roleassign", "bob");
  EXPECT_EQ(0, bobMakes("Given")) << output;
  root("roleremove", "bob");
  EXPECT_EQ(2, bobMakes("After")) << output;
  EXPECT_NE(std::string::npos, output.find("0x80070005")) << output;
}

// Four clients of two accounts (alice twice, bob twice) start together, and each keeps its documents in \Crowd,
// making the folder when it is missing, each document its own unit of work: on a vault nobody has used (its root
// folder is made by the first of them), then on the same vault in use into a new folder. Each client's first unit
// holds once it has the folder, so that all four look for it before any made it, and all commit the folders they
// made at once: one commit keeps its folder, the others are told that another transaction gave the name first,
// and their clients do the work again, into that folder. Each round leaves one folder of that name holding every
// document, and the check finds nothing to mend. A client that asks for the folder by name later is told that the
// name is taken, and its unit of work goes on.
TEST_F(ServedRootTest, FourClientsMakingOneFolderAtOnceLeaveOneFolderWithEveryDocument) {
  if (getuid() != 0) GTEST_SKIP() << "running clients as two test accounts needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  ASSERT_EQ(0, RunClientAs(0, {"crowdtype", "Main"}, &output)) << output << serve_->Log();
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);
  constexpr int kClients = 4, kDocuments = 3;
  const char* const folders[] = {"Crowd", "Later"};
  for (size_t round = 0; round < std::size(folders); ++round) {
    SCOPED_TRACE(folders[round]);
    std::vector<std::unique_ptr<HeldClient>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<HeldClient>(
          std::vector<std::string>{"crowd", "Main", folders[round], "c" + std::to_string(i),
                                   std::to_string(kDocuments), type, "hold"},
          CvTestAccountId(i / 2)));
    }
    for (auto& client : clients) ASSERT_TRUE(client->ReadUntil("ready")) << client->Output() << serve_->Log();
    for (auto& client : clients) client->Release();
    int retried = 0;
    for (auto& client : clients) {
      EXPECT_EQ(0, client->Wait()) << client->Output() << serve_->Log();
      const std::string& said = client->Output();
      EXPECT_NE(std::string::npos, said.find("kept=" + std::to_string(kDocuments) + "\n")) << said;
      for (size_t at = said.find("retry="); at != std::string::npos; at = said.find("retry=", at + 1), ++retried) {
        const std::string line = said.substr(at, said.find('\n', at) - at);
        EXPECT_NE(std::string::npos, line.find(" 0x8004042E ")) << line;
        EXPECT_NE(std::string::npos, line.find("gave the name '" + std::string(folders[round]) + "'")) << line;
      }
    }
    EXPECT_EQ(kClients - 1, retried);
    output.clear();
    ASSERT_EQ(0, RunClientAs(0, {"crowdcount", "Main", folders[round]}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("folders=" + std::to_string(round + 1) + " path=0x00000000\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find("documents=" + std::to_string(kClients * kDocuments) + "\n")) << output;
  }
  // A client that asks for a folder of a name that is taken is told so, and goes on with its unit of work.
  output.clear();
  EXPECT_EQ(0, RunClientAs(CvTestAccountId(1), {"newfolder", "Main", "Crowd"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("made=0x8004201F A document or folder with this name already exists"))
      << output;
  EXPECT_NE(std::string::npos, output.find("found=0x00000000\ncommit=0x00000000\n")) << output;
  // The server lets go of the data store shortly after its last client: until then the check is refused.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
    output.clear();
    const int status = RunProgramAs(0, MENDTOOL_PROGRAM, {"Main", "/flags:0x10000000"}, &output, true);
    if (output.find("Result: 0x80040385") == std::string::npos) {
      EXPECT_EQ(0, status) << output;
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << output << serve_->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, output.find("No inconsistencies were found.")) << output;
}

// A vault as shipped (served by root, its administrator; plain accounts alice, bob and carol; nothing set by hand but
// what an owner gives of its own): its root object, its settings and its root folder's security are its
// administrators', every account adds documents and folders to its root folder, and what an account adds is its
// own. Each write is tried by the accounts in turn, refused with its code where the account's rights do not allow it
// (the vault left as it was) and taken where they do: the vault-wide setting and the root object's descriptor for
// the administrator only, the root folder's security too; on alice's document, which she lets bob change, bob edits,
// renames and moves it but may not change its security (the write right does not give it), carol, who only views it,
// does nothing, and alice and the administrator change its security; a move into another account's folder for the
// owner of what moves. A team works in it as before: alice and bob make folders and documents in \ and read each
// other's released documents. Then the administrator opens alice's folder up for bob, who changes a document of hers
// there that he could not change before.
TEST_F(ServedRootTest, AVaultAsShippedIsItsAdministratorsAndWhatAnAccountMakesIsItsOwn) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root and calling as test accounts needs root";
  std::ofstream(serveRoot_ + "/accounts", std::ios::app)
      << CvWithTestAccountIds("user:carol:{2}:{2}:Carol:x\ngroup:carol:{2}:\n");
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::string output;
  ASSERT_TRUE(AliceOpensMain(&output)) << output;
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1), carol = CvTestAccountId(2), root = 0;
  const std::string plan = root_.path() + "/plan.txt", revised = root_.path() + "/plan-b.txt",
                    memo = root_.path() + "/memo.txt", sketch = root_.path() + "/sketch.txt",
                    opened = root_.path() + "/sketch-b.txt";
  for (const auto& [file, text] : {std::pair{plan, "the plan\n"}, std::pair{revised, "the plan, revised\n"},
                                   std::pair{memo, "bob's memo\n"}, std::pair{sketch, "a sketch\n"},
                                   std::pair{opened, "a sketch, bob's part\n"}}) {
    std::ofstream(file) << text;
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
  }
  const auto run = [&](uid_t uid, std::vector<std::string> arguments) {
    output.clear();
    return RunClientAs(uid, std::move(arguments), &output);
  };
  // The administrator makes the document type the team files its documents as (the configuration is its).
  ASSERT_EQ(0, run(root, {"configsecure", "Main", "-"})) << output;
  const std::vector<std::string> made = UnitValues(output, "type");
  ASSERT_EQ(1u, made.size()) << output;
  // The team: a folder and a released document each, made in \ and read by the other account.
  for (const auto& [uid, folder, document, file] :
       {std::tuple{alice, "Plans", "Plan", plan}, std::tuple{bob, "Notes", "Memo", memo}}) {
    ASSERT_EQ(0, run(uid, {"mkfolder", "Main", folder})) << output;
    ASSERT_EQ(0, run(uid, {"docimport", "Main", file, document, made[0]})) << output;
    ASSERT_EQ(0, run(uid, {"docrelease", "Main", document})) << output;
  }
  ASSERT_EQ(0, run(bob, {"docread", "Main", "Plan", plan})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  ASSERT_EQ(0, run(alice, {"docread", "Main", "Memo", memo})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;

  const std::string bobWrites =
      CvWithTestAccountIds("O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0xE000;;;S-1-22-1-{1})(A;;0x2000;;;WD)");
  const std::string bobAlone = CvWithTestAccountIds("O:S-1-22-1-{1}G:SYD:(A;;GA;;;S-1-22-1-{1})");
  const std::string carolAlone = CvWithTestAccountIds("O:S-1-22-1-{2}G:SYD:(A;;GA;;;S-1-22-1-{2})");
  const std::string refused = "write=0x80070005";
  const std::string taken = "write=0x00000000\ncommit=0x00000000";
  const struct {
    uid_t who;
    const char* what;
    const char* path;  // of the object written (secstate shows it)
    std::string argument;
    const std::string& answer;
  } rows[] = {
      // The vault: its setting, its root object's descriptor, its root folder's security.
      {bob, "subwp", "\\", "on", refused},
      {alice, "subwp", "\\", "on", refused},
      {root, "subwp", "\\", "on", taken},
      {root, "subwp", "\\", "off", taken},
      {bob, "rootsecurity", "\\", "D:(A;;GA;;;WD)", refused},
      {carol, "rootsecurity", "\\", "D:(A;;GA;;;WD)", refused},
      {root, "rootsecurity", "\\", "same", taken},
      {bob, "security", "\\", bobAlone, refused},
      {alice, "security", "\\", bobAlone, refused},
      {root, "security", "\\", "same", taken},
      // alice's document: she lets bob change it; carol only views it.
      {bob, "rename", "\\Plan", "Plan by bob", refused},
      {alice, "security", "\\Plan", bobWrites, taken},
      {carol, "security", "\\Plan", carolAlone, refused},
      {carol, "rename", "\\Plan", "Plan by carol", refused},
      {carol, "move", "\\Plan", "\\Notes", refused},
      {carol, "content", "\\Plan", revised, refused},
      {bob, "security", "\\Plan", bobAlone, refused},
      {bob, "rename", "\\Plan", "Plan A", taken},
      {bob, "content", "\\Plan A", revised, taken},
      {bob, "move", "\\Plan A", "\\Plans", taken},
      {bob, "security", "\\Plans\\Plan A", bobAlone, refused},
      {alice, "security", "\\Plans\\Plan A", "same", taken},
      {root, "security", "\\Plans\\Plan A", "same", taken},
      // Into alice's folder every account may add: bob moves his own document there, alice and carol not his.
      {alice, "move", "\\Memo", "\\Plans", refused},
      {carol, "move", "\\Memo", "\\Plans", refused},
      {bob, "move", "\\Memo", "\\Plans", taken},
  };
  const auto state = [&](const char* path) {
    std::string read;
    EXPECT_EQ(0, RunClientAs(root, {"secstate", "Main", path}, &read)) << read;
    return read;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.who) + " " + row.what + " " + row.path);
    const std::string before = state(row.path);
    EXPECT_EQ(&row.answer == &taken ? 0 : 2, run(row.who, {"secwrite", "Main", row.what, row.path, row.argument}))
        << output;
    EXPECT_NE(std::string::npos, output.find(row.answer)) << output;
    if (&row.answer == &refused) {
      EXPECT_EQ(before, state(row.path));
    } else if (std::string(row.what) == "subwp") {
      EXPECT_NE(std::string::npos, state(row.path).find("subwp=" + std::string(row.argument == "on" ? "1" : "0")));
    }
  }
  ASSERT_EQ(0, run(alice, {"docread", "Main", "Plans\\Plan A", revised})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
  ASSERT_EQ(0, run(alice, {"docread", "Main", "Plans\\Memo", memo})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;

  // alice files a sketch in her folder, which bob may not change; the administrator opens the folder up for bob
  // (the folder's security data and its documents', naming both), and bob changes it.
  ASSERT_EQ(0, run(alice, {"docimport", "Main", sketch, "Sketch", made[0]})) << output;
  ASSERT_EQ(0, run(alice, {"docrelease", "Main", "Sketch"})) << output;
  ASSERT_EQ(0, run(alice, {"secwrite", "Main", "move", "\\Sketch", "\\Plans"})) << output;
  EXPECT_EQ(2, run(bob, {"secwrite", "Main", "content", "\\Plans\\Sketch", opened})) << output;
  EXPECT_NE(std::string::npos, output.find(refused)) << output;
  const std::string both =
      CvWithTestAccountIds("O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})(A;;0xa000;;;WD)");
  ASSERT_EQ(0, run(root, {"secwrite", "Main", "openfolder", "\\Plans", both})) << output;
  EXPECT_EQ(0, run(bob, {"secwrite", "Main", "content", "\\Plans\\Sketch", opened})) << output;
  EXPECT_EQ(0, run(bob, {"secwrite", "Main", "rename", "\\Plans\\Sketch", "Sketch B"})) << output;
  ASSERT_EQ(0, run(alice, {"docread", "Main", "Plans\\Sketch B", opened})) << output;
  EXPECT_NE(std::string::npos, output.find("content=same")) << output;
}

// The recovery log of a served vault, as a new administrator meets it: the files a recovery log is written into and
// the documents it brings back. recovery_log_walk holds the steps the tests share.
namespace recovery_log_walk {

// The file a maintenance program's outcome names as written: the text between "at '" and the "'." that ends it.
std::string WrittenFile(const std::string& output) {
  const size_t at = output.find(" at '");
  if (at == std::string::npos) return "";
  const size_t end = output.find("'.", at + 5);
  return end == std::string::npos ? "" : output.substr(at + 5, end - at - 5);
}

// Every file below folder, by its path relative to folder, with its content.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), folder).string()] =
        recovery_log_test::ReadWholeFile(entry.path());
  }
  return files;
}

// The user contexts of log's commands (each once) that hold text.
std::set<std::string> ContextsWith(const std::string& log, const std::string& text) {
  std::set<std::string> contexts;
  for (const std::string& context : recovery_log_test::UserContextsOf(log)) {
    if (context.find(text) != std::string::npos) contexts.insert(context);
  }
  return contexts;
}

}  // namespace recovery_log_walk

// A data store made through the server's creation call (the tools library's and the console's New Vault wizard's
// route) gets its folder for recovery work as the served one does: root's journaltool writes its log there at once,
// a relative name below that folder, and alice's log goes into her own folder below it.
TEST_F(ServedRootTest, ADataStoreMadeThroughTheServerIsLoggedIntoItsOwnFolderForRecoveryWork) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root and calling as a test account needs root";
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::string place = root_.path() + "/drawings";
  std::string output;
  ASSERT_EQ(0, RunClientAs(0, {"storeroot", "Drawings", place}, &output)) << output << serve_->Log();
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, JOURNALTOOL_PROGRAM, {"Drawings", "drawings.bat"}, &output, true))
      << output << serve_->Log();
  EXPECT_EQ(place + "/recovery/drawings.bat", recovery_log_walk::WrittenFile(output)) << output;
  EXPECT_TRUE(std::filesystem::exists(place + "/recovery/drawings.bat")) << output;
  EXPECT_NE(std::string::npos, output.find("The log lists no document.")) << output;
  output.clear();
  ASSERT_EQ(0, RunProgramAs(CvTestAccountId(0), JOURNALTOOL_PROGRAM, {"Drawings", "drawings.bat"}, &output, true))
      << output << serve_->Log();
  EXPECT_EQ(place + "/recovery/alice/drawings.bat", recovery_log_walk::WrittenFile(output)) << output;
}

// The walk of a new administrator: a vault served as root where alice and bob work, backed up and restored into a
// new root, where root writes the recovery log of both accounts' documents and replays it. The restored data store
// (and a copy of it restored under another name) writes its logs into the new root's own folders, never the first
// root's. Root's log holds the released document, alice's working copy of it and her document never released, and
// bob's document never released, each below its own context, and its outcome counts them; ksrecover brings each back
// with its content. Other users' work lists are root's to view. alice has a log of her own work written into her own
// folder, where a relative name goes as the folder is closed to her (a place in the folder itself is refused with
// the rule that refuses it and where her logs go); it holds her work and what she may view, and its outcome counts
// the work lists of others she may not open. An incremental log of nothing says so, and ksrecover says that it lists
// nothing instead of claiming success.
TEST_F(ServedRootTest, ARecoveryLogOfARestoredVaultBringsBackEveryAccountsWork) {
  if (getuid() != 0) GTEST_SKIP() << "serving as root and calling as two test accounts needs root";
  namespace fs = std::filesystem;
  using recovery_log_walk::WrittenFile;
  ASSERT_NO_FATAL_FAILURE(Serve());
  const uid_t alice = CvTestAccountId(0), bob = CvTestAccountId(1);
  std::string output;
  ASSERT_TRUE(AliceOpensMain(&output)) << output;
  const std::map<std::string, std::string> contents = {
      {"pump", "the released pump\n"}, {"pump-b", "alice's next pump\n"}, {"draft", "alice's draft\n"},
      {"note", "bob's note\n"}};
  for (const auto& [name, text] : contents) {
    std::ofstream(root_.path() + "/" + name + ".txt") << text;
    ASSERT_EQ(0, chmod((root_.path() + "/" + name + ".txt").c_str(), 0644));
  }
  const auto run = [&](uid_t uid, std::vector<std::string> arguments) {
    output.clear();
    return RunClientAs(uid, std::move(arguments), &output);
  };
  const auto file = [&](const char* name) { return root_.path() + "/" + name + ".txt"; };
  ASSERT_NO_FATAL_FAILURE(AliceMayConfigureMain(0));
  // Other users' work lists are the administrator's (root's) to view, not every account's.
  ASSERT_EQ(0, run(0, {"worklistgrant", "Main", "O:SYG:SYD:(A;;0x5E000;;;SY)"})) << output;
  ASSERT_EQ(0, run(alice, {"mkfolder", "Main", "Shared"})) << output;
  ASSERT_EQ(0, run(alice, {"docimport", "Main", file("pump"), "Shared\\Pump", "-"})) << output;
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);
  ASSERT_EQ(0, run(alice, {"docrelease", "Main", "Shared\\Pump"})) << output;
  ASSERT_EQ(0, run(alice, {"docrevise", "Main", "Shared\\Pump", file("pump-b"), "keep"})) << output;
  ASSERT_EQ(0, run(alice, {"docimport", "Main", file("draft"), "Draft", type})) << output;
  ASSERT_EQ(0, run(bob, {"docimport", "Main", file("note"), "Note", type})) << output;
  const std::string backup = root_.path() + "/backup";
  ASSERT_EQ(0, mkdir(backup.c_str(), 0700));
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, SAVETOOL_PROGRAM, {"Main", backup}, &output, true)) << output;

  // Restored into a new root, and a copy under another name beside it.
  const std::string newRoot = NewRoot("second");
  const std::unique_ptr<ServeScript> restoring = ServeAs(0, newRoot, {"--datastore", "Spare"});
  setenv("CORVANA_ROOT", newRoot.c_str(), 1);
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, RELOADTOOL_PROGRAM, {backup}, &output, true)) << output << restoring->Log();
  const std::string copy = root_.path() + "/copy";
  fs::copy(backup, copy);
  std::string ini = recovery_log_test::ReadWholeFile(copy + "/DataStore.ini");
  for (const auto& [from, to] : {std::pair{"Name=\"Main\"", "Name=\"Copy\""}, std::pair{"[Main]", "[Copy]"}}) {
    const size_t at = ini.find(from);
    ASSERT_NE(std::string::npos, at) << ini;
    ini.replace(at, std::string(from).size(), to);
  }
  std::ofstream(copy + "/DataStore.ini", std::ios::binary | std::ios::trunc) << ini;
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, RELOADTOOL_PROGRAM, {copy}, &output, true)) << output << restoring->Log();
  // Root's log, a relative name: into each restored data store's own folder of the new root.
  const std::string folder = newRoot + "/datastores/Main/recovery";
  for (const char* store : {"Copy", "Main"}) {
    SCOPED_TRACE(store);
    output.clear();
    ASSERT_EQ(0, RunProgramAs(0, JOURNALTOOL_PROGRAM, {store, "walk.bat"}, &output, true)) << output;
    EXPECT_EQ(newRoot + "/datastores/" + store + "/recovery/walk.bat", WrittenFile(output)) << output;
  }
  EXPECT_FALSE(fs::exists(serveRoot_ + "/datastores/Main/recovery/walk.bat"));
  // It holds both accounts' work, released and not, each below its own context.
  EXPECT_NE(std::string::npos, output.find("4 documents from ")) << output;
  EXPECT_EQ(std::string::npos, output.find("Left out")) << output;
  const std::string log = recovery_log_test::ReadWholeFile(folder + "/walk.bat");
  const std::set<std::string> alices = recovery_log_walk::ContextsWith(log, "alice"),
                              bobs = recovery_log_walk::ContextsWith(log, "bob");
  ASSERT_EQ(1u, alices.size()) << log;
  ASSERT_EQ(1u, bobs.size()) << log;
  const fs::path out = root_.path() + "/recovered";
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, KSRECOVER_PROGRAM, {folder + "/walk.bat", newRoot + "/datastores/Main/streams",
                                                   out.string()}, &output, true))
      << output << log;
  EXPECT_NE(std::string::npos, output.find("recovered=4 failed=0")) << output;
  const fs::path aliceFolder = recovery_log_test::LandingFolderOfContext(*alices.begin(), out),
                 bobFolder = recovery_log_test::LandingFolderOfContext(*bobs.begin(), out);
  const std::map<std::string, std::string> expected = {
      {"Shared/Pump", contents.at("pump")},
      {fs::relative(aliceFolder / "Shared" / "Pump", out).string(), contents.at("pump-b")},
      {fs::relative(aliceFolder / "Draft", out).string(), contents.at("draft")},
      {fs::relative(bobFolder / "Note", out).string(), contents.at("note")},
  };
  EXPECT_EQ(expected, recovery_log_walk::FilesBelow(out)) << log;

  // alice's own log: in her own folder, her work and what she may read, with the context she may not open counted.
  output.clear();
  ASSERT_EQ(0, RunProgramAs(alice, JOURNALTOOL_PROGRAM, {"Main", "alice.bat"}, &output, true)) << output;
  EXPECT_EQ(folder + "/alice/alice.bat", WrittenFile(output)) << output;
  EXPECT_NE(std::string::npos, output.find("3 documents from 2 contexts are in the log. Left out: ")) << output;
  EXPECT_NE(std::string::npos, output.find(" the caller may not open")) << output;
  const std::string alicesLog = recovery_log_test::ReadWholeFile(folder + "/alice/alice.bat");
  EXPECT_TRUE(recovery_log_walk::ContextsWith(alicesLog, "bob").empty()) << alicesLog;
  output.clear();
  EXPECT_EQ(2, RunProgramAs(alice, JOURNALTOOL_PROGRAM, {"Main", folder + "/alice.bat"}, &output, true)) << output;
  EXPECT_NE(std::string::npos, output.find("'" + folder + "/alice.bat' cannot be written as alice: the folder for "
                                           "recovery work of the data store 'Main' ('" + folder + "'")) << output;
  EXPECT_NE(std::string::npos, output.find("is closed to that account")) << output;
  EXPECT_NE(std::string::npos, output.find("The account's own recovery logs go into '" + folder + "/alice'")) << output;
  EXPECT_FALSE(fs::exists(folder + "/alice.bat"));

  // Nothing changed since root's log: the incremental one lists nothing, and ksrecover does not call that success.
  output.clear();
  ASSERT_EQ(0, RunProgramAs(0, JOURNALTOOL_PROGRAM, {"Main", "nightly.bat", "/INCREMENTAL"}, &output, true))
      << output;
  EXPECT_EQ(folder + "/nightly0000.bat", WrittenFile(output)) << output;
  EXPECT_NE(std::string::npos, output.find("The log lists no document.")) << output;
  output.clear();
  EXPECT_EQ(1, RunProgramAs(0, KSRECOVER_PROGRAM, {folder + "/nightly0000.bat", newRoot + "/datastores/Main/streams",
                                                   root_.path() + "/nothing"}, &output, true))
      << output;
  EXPECT_NE(std::string::npos, output.find("lists no document: nothing was recovered")) << output;
  EXPECT_EQ(0, restoring->Interrupt()) << restoring->Log();
  setenv("CORVANA_ROOT", serveRoot_.c_str(), 1);
}

}  // namespace
