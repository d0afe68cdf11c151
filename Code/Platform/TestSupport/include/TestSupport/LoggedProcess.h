// A program run as a real process of a test whose standard output is its log, read line by line: a server
// started in the foreground that tells on its output when it has started and what it does. The destructor kills
// a process that was not ended through EndWith.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/types.h>

class CvLoggedProcess {
 public:
  // Starts program with arguments. Its standard error goes to errorFile when one is given; the child enters the
  // mount namespace open at mountNamespace first, when one is given.
  CvLoggedProcess(const char* program, std::vector<std::string> arguments, const std::string& errorFile = {},
                  int mountNamespace = -1);
  CvLoggedProcess(const CvLoggedProcess&) = delete;
  CvLoggedProcess& operator=(const CvLoggedProcess&) = delete;
  ~CvLoggedProcess();

  const std::string& Log() const { return log_; }
  pid_t Pid() const { return pid_; }

  // Reads its log until a line holds text (true) or the output ends (false), however long that takes.
  bool ReadLinesUntil(const std::string& text);

  // Reads its log until a line holds text; false when it did not come within the bound (the process is then
  // killed, so that a missing line fails the test instead of hanging it).
  bool ReadUntil(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(60));

  // Sends signal and waits for the process's end; its exit status (-1 when a signal ended it).
  int EndWith(int signal);

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string log_;
  bool reaped_ = false;
};
