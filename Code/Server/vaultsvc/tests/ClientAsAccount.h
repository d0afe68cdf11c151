// Running the client program, or another program of the build, as another account: root's child drops to the
// account of uid before the exec, its standard output (with errors: and its standard error) goes into *output; the
// result is the program's exit status (-1 when it could not run).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

inline int RunProgramAs(uid_t uid, const char* program, std::vector<std::string> arguments, std::string* output,
                        bool withErrors = false) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (withErrors) dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output->append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunClientAs(uid_t uid, std::vector<std::string> arguments, std::string* output) {
  return RunProgramAs(uid, VAULTSVC_CLIENT, std::move(arguments), output);
}
