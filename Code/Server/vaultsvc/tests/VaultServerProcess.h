// The vault server as a real process of a test: the object layer and the engine registered on the test's state
// root, the program started in the foreground with a data store, and its log lines read until it has started.
#pragma once

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <TestSupport/LoggedProcess.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a module's DllRegisterServer (the module stays loaded: its interfaces' proxies serve the test too).
inline void RegisterModule(const char* path) {
  HMODULE module = LoadLibraryW(Utf8ToWide(path).c_str());
  ASSERT_NE(nullptr, module) << path;
  auto registerServer =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_EQ(S_OK, registerServer());
}

// Runs program with arguments to its end; its exit status.
inline int RunCommand(const char* program, std::vector<std::string> arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Enters the mount namespace open at fd (none when negative); for a forked child before its exec.
inline void EnterMountNamespace(int fd) {
  if (fd >= 0 && setns(fd, CLONE_NEWNS) != 0) _exit(126);
}

// Runs program with arguments to its end, its standard output into *output; its exit status. The child enters the
// mount namespace open at mountNamespace first, when one is given.
inline int RunCommandOutput(const char* program, std::vector<std::string> arguments, std::string* output,
                            int mountNamespace = -1) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    EnterMountNamespace(mountNamespace);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the vault server program with arguments to its end; its exit status.
inline int RunProgram(std::vector<std::string> arguments) { return RunCommand(VAULTSVC_PROGRAM, std::move(arguments)); }

// Registers the engine, the object layer and the user database on the test's state root, then the vault server
// program. Call with ASSERT_NO_FATAL_FAILURE.
inline void RegisterServerModules() {
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_SCRIPT_MODULE));
  ASSERT_EQ(0, RunProgram({"-RegServer"}));
}

class VaultServerProcess : public CvLoggedProcess {
 public:
  // Starts vaultsvc in the foreground serving data store `store` under `folder`; Started() tells whether it
  // reported its start (its log until then is in Log()). Its standard error goes to errorFile when one is given.
  // The child enters the mount namespace open at mountNamespace first, when one is given.
  VaultServerProcess(const std::string& store, const std::string& folder, const std::string& errorFile = {},
                     int mountNamespace = -1)
      : CvLoggedProcess(VAULTSVC_PROGRAM,
                        {"-foreground", "-apartments", "2", "-datastore", store, "-datafolder", folder}, errorFile,
                        mountNamespace),
        started_(ReadLinesUntil("has started")) {}
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};
