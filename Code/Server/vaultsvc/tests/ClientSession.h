// The test client's session (its "session" command) run as another account: one process that keeps its connection
// to the server while the test tells it, one line at a time, what to call next, and reads each answer line back.
// Root's child drops to the account of uid before the exec, as RunProgramAs does; the state root is the test's.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class ClientSession {
 public:
  explicit ClientSession(uid_t uid) {
    int in[2], out[2];
    // The input is a socket pair rather than a pipe, so that a write to a session that is gone fails (MSG_NOSIGNAL).
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
      execl(VAULTSVC_CLIENT, VAULTSVC_CLIENT, "session", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    first_ = ReadLine();
  }
  ~ClientSession() {
    if (input_ >= 0) close(input_);  // the end of its input ends it
    if (output_ >= 0) close(output_);
    if (pid_ > 0) ReapWithin(30);
  }
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // The answer to the activation the session began with ("0x00000000" when it holds the server's user database).
  const std::string& First() const { return first_; }
  // Sends step and gives back its answer line: the HRESULT, then the error's description when there is one;
  // empty when the session ended or did not answer within a bound meant against hangs.
  std::string Ask(const std::string& step) {
    if (input_ < 0 || !Write(step + "\n")) return {};
    return ReadLine();
  }

 private:
  // The whole of text into the session's input; false once the session is gone (a send that finds no reader fails
  // with EPIPE, never raising SIGPIPE in the test).
  bool Write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t wrote = send(input_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }
  std::string ReadLine() {
    std::string line;
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd ready{output_, POLLIN, 0};
      if (output_ < 0 || poll(&ready, 1, 120000) != 1) return {};
      char buffer[512];
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return {};
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }
  void ReapWithin(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) != 0) return;
      usleep(100000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::string first_;
};
