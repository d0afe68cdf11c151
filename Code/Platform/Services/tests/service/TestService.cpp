// A service program for the tests: `cv_services_test_service <mode>`, mode one of
//   normal  accepts STOP and stops
//   ignore  accepts STOP and does nothing about it (the manager must kill it)
//   crash   dies of SIGSEGV once running
//   exit    ends with exit status 7 once running, without reporting STOPPED
//   linger  stops as normal, but its process stays a moment after it reported STOPPED
//   leftover  as normal, but on control 200 leaves a child that holds the control connection open and ends with
//           exit status 7: its manager cannot reap it until that child is gone
//   refuse  fails its start: reports STOPPED with ERROR_ACCESS_DENIED instead of running, and ends
//   slow    takes a moment to start (START_PENDING with a checkpoint), appends "<name> running" just before it
//           reports SERVICE_RUNNING, then as normal
// It appends "<name> start" and "<name> stop" to <state root>/services.log, so the tests can read the order in
// which services ran; given words after the mode, it also appends "<name> args <argv[0]>|<argv[1]>|...", so they
// can read how its command line was split. Without a manager it prints the dispatcher's error and ends with it as
// its status.
#include <Services/Services.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr DWORD kLeaveControl = 200;

std::string gMode = "normal";
std::string gArgs;  // "args ..." when words follow the mode, else empty
SERVICE_STATUS_HANDLE gHandle = nullptr;
std::mutex gMutex;
std::condition_variable gStop;
bool gStopRequested = false;
bool gLeaveRequested = false;

void Log(const std::u16string& name, const char* what) {
  std::string root;
  CvStateRoot(&root);
  std::ofstream(root + "/services.log", std::ios::app) << WideToUtf8(name) << ' ' << what << '\n';
}

void Report(DWORD state, DWORD accepted, DWORD exitCode = NO_ERROR, DWORD checkpoint = 0) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, accepted, exitCode, 0, checkpoint, 0};
  SetServiceStatus(gHandle, &status);
}

DWORD Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == kLeaveControl && gMode == "leftover") {
    std::lock_guard lock(gMutex);
    gLeaveRequested = true;
    gStop.notify_all();
    return NO_ERROR;
  }
  if (control != SERVICE_CONTROL_STOP || gMode == "ignore") return NO_ERROR;
  Report(SERVICE_STOP_PENDING, 0);
  std::lock_guard lock(gMutex);
  gStopRequested = true;
  gStop.notify_all();
  return NO_ERROR;
}

void ServiceMain(DWORD argc, LPWSTR* argv) {
  const std::u16string name = argc > 0 ? argv[0] : u"";
  gHandle = RegisterServiceCtrlHandlerExW(name.c_str(), Handler, nullptr);
  Report(SERVICE_START_PENDING, 0);
  Log(name, "start");
  if (!gArgs.empty()) Log(name, gArgs.c_str());
  if (gMode == "refuse") {
    Report(SERVICE_STOPPED, 0, ERROR_ACCESS_DENIED);
    return;
  }
  if (gMode == "slow") {
    // Long enough that a manager which took the start for the running service would be seen doing so.
    Report(SERVICE_START_PENDING, 0, NO_ERROR, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Log(name, "running");
  }
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
  if (gMode == "crash") std::raise(SIGSEGV);
  if (gMode == "exit") _exit(7);
  std::unique_lock lock(gMutex);
  gStop.wait(lock, [] { return gStopRequested || gLeaveRequested; });
  if (gLeaveRequested) {
    if (fork() == 0) {
      for (;;) pause();
    }
    _exit(7);
  }
  Log(name, "stop");
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gMode = argv[1];
  if (argc > 2) {
    gArgs = "args";
    for (int i = 0; i < argc; ++i) gArgs += std::string(i == 0 ? " " : "|") + argv[i];
  }
  char16_t name[] = u"TestService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::printf("%u\n", GetLastError());
    return 1;
  }
  if (gMode == "linger") std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return 0;
}
