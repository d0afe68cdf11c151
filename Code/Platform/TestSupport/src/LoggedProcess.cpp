#include <TestSupport/LoggedProcess.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

CvLoggedProcess::CvLoggedProcess(const char* program, std::vector<std::string> arguments, const std::string& errorFile,
                                 int mountNamespace) {
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    if (mountNamespace >= 0 && setns(mountNamespace, CLONE_NEWNS) != 0) _exit(126);
    dup2(out[1], STDOUT_FILENO);
    if (!errorFile.empty()) {
      const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (error >= 0) dup2(error, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(out[1]);
  output_ = fdopen(out[0], "r");
}

CvLoggedProcess::~CvLoggedProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_) std::fclose(output_);
}

bool CvLoggedProcess::ReadLinesUntil(const std::string& text) {
  char line[1024];
  while (output_ && std::fgets(line, sizeof line, output_)) {
    log_ += line;
    if (std::string(line).find(text) != std::string::npos) return true;
  }
  return false;
}

bool CvLoggedProcess::ReadUntil(const std::string& text, std::chrono::seconds bound) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) kill(pid_, SIGKILL);
  });
  const bool found = ReadLinesUntil(text);
  done = true;
  watchdog.join();
  return found;
}

int CvLoggedProcess::EndWith(int signal) {
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  char line[1024];
  while (output_ && std::fgets(line, sizeof line, output_)) log_ += line;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
