// scripts/serve on a new state root: it registers what the vault server needs, the service manager starts the
// server, which creates the default data store (name and folder printed, both settable); Ctrl-C stops the server
// in order and then the manager. A second start serves the data store the first one created.
#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ServeScript {
 public:
  // Runs scripts/serve on root with the data store's name (its folder left to the script), output read from a pipe.
  ServeScript(const std::string& root, const std::string& store) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("BUILD_DIR", VAULTSVC_BUILD_DIR, 1);
      unsetenv("NOTIFY_SOCKET");
      execl("/bin/bash", "bash", VAULTSVC_SERVE_SCRIPT, "--root", root.c_str(), "--datastore", store.c_str(),
            static_cast<char*>(nullptr));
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

}  // namespace
