// Running the client program, or another program of the build, as another account: root's child drops to the
// account of uid before the exec, its standard output (with errors: and its standard error) goes into *output; the
// result is the program's exit status (-1 when it could not run). A held client runs on while the test reads its
// output and writes to its input.
#pragma once

#include <TestSupport/TestAccountIds.h>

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

// A client process that runs on while the test reads its output line by line and writes to its input: as the runner,
// or as account (the known test account unless given) when the runner is root.
class HeldClient {
 public:
  explicit HeldClient(std::vector<std::string> arguments, uid_t account = CvTestAccountId(0)) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(in[0], STDIN_FILENO);
      close(out[0]);
      close(out[1]);
      close(in[0]);
      close(in[1]);
      if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0)) _exit(126);
      std::vector<char*> argv{const_cast<char*>(VAULTSVC_CLIENT)};
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(VAULTSVC_CLIENT, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
  }
  HeldClient(const HeldClient&) = delete;
  HeldClient& operator=(const HeldClient&) = delete;
  ~HeldClient() { Wait(); }
  // Reads the output until a line equals line (true) or the output ends (false).
  bool ReadUntil(const std::string& line) {
    char c;
    std::string current;
    while (read(out_, &c, 1) == 1) {
      output_ += c;
      if (c != '\n') {
        current += c;
        continue;
      }
      if (current == line) return true;
      current.clear();
    }
    return false;
  }
  // Lets the client go on: a line on its input, which then ends.
  void Release() {
    if (in_ < 0) return;
    [[maybe_unused]] const ssize_t sent = write(in_, "\n", 1);  // a client that ended already takes none
    close(in_);
    in_ = -1;
  }
  // Lets the client go on, reads the rest of its output and waits for its end: its exit status.
  int Wait() {
    if (pid_ <= 0) return -1;
    Release();
    ReadUntil("\n");  // no line is a newline itself: reads to the end
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  std::string output_;
};
