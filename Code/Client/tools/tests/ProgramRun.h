// A console program run as a real process: its exit status and everything it wrote to standard output.
#pragma once

#include <pty.h>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Runs program with arguments, its standard output a pipe or (terminal) a pseudo-terminal; with account, as that
// user and group (the child drops to them before the exec; the runner must be root); with folder, in that current
// folder.
inline ProgramRun RunProgram(const char* program, std::vector<std::string> arguments, bool terminal = false,
                             const uid_t* account = nullptr, const char* folder = nullptr) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  pid_t pid;
  int reader;
  if (terminal) {
    pid = forkpty(&reader, nullptr, nullptr, nullptr);
  } else {
    if (pipe(out) != 0) return {};
    pid = fork();
    reader = out[0];
  }
  if (pid == 0) {
    if (!terminal) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
    }
    if (account && (setgroups(0, nullptr) != 0 || setgid(*account) != 0 || setuid(*account) != 0)) _exit(126);
    if (folder && chdir(folder) != 0) _exit(126);
    execv(program, argv.data());
    _exit(127);
  }
  if (!terminal) close(out[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<size_t>(n));
  close(reader);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs program with arguments into a pipe and kills it with SIGKILL as soon as its output holds text (at once when
// it never does, on its end); whether it was killed by the signal, and what it wrote until then.
inline ProgramRun KillProgramOnOutput(const char* program, std::vector<std::string> arguments,
                                      const std::string& text, bool* killed) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(program, argv.data());
    _exit(127);
  }
  close(out[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; run.output.find(text) == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<size_t>(n));
  }
  kill(pid, SIGKILL);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
