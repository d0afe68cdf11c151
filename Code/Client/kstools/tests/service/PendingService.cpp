// A service program for the tests of the service utilities: `kstools_test_service <mode>`, mode one of
//   slow    stays start pending with a wait hint of 3000 and an advancing checkpoint until the file "release"
//           appears in the state root, then runs
//   stuck   stays start pending with a wait hint of 3000 and a checkpoint that never advances
//   normal  runs at once
// Every mode accepts STOP and stops.
#include <Services/Services.h>

#include <Base/StateRoot.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr DWORD kWaitHint = 3000;
constexpr auto kStepPause = std::chrono::milliseconds(50);

std::string gMode = "normal";
SERVICE_STATUS_HANDLE gHandle = nullptr;
std::mutex gMutex;
std::condition_variable gStop;
bool gStopRequested = false;

void Report(DWORD state, DWORD accepted, DWORD checkpoint = 0, DWORD waitHint = 0) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, accepted, NO_ERROR, 0, checkpoint, waitHint};
  SetServiceStatus(gHandle, &status);
}

DWORD Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control != SERVICE_CONTROL_STOP) return NO_ERROR;
  std::lock_guard lock(gMutex);
  gStopRequested = true;
  gStop.notify_all();
  return NO_ERROR;
}

// Waits for a stop request up to pause; true when one came.
bool StopWithin(std::chrono::milliseconds pause) {
  std::unique_lock lock(gMutex);
  return gStop.wait_for(lock, pause, [] { return gStopRequested; });
}

void ServiceMain(DWORD argc, LPWSTR* argv) {
  const std::u16string name = argc > 0 ? argv[0] : u"";
  gHandle = RegisterServiceCtrlHandlerExW(name.c_str(), Handler, nullptr);
  if (gMode == "stuck") {
    Report(SERVICE_START_PENDING, SERVICE_ACCEPT_STOP, 1, kWaitHint);
    StopWithin(std::chrono::hours(1));
    Report(SERVICE_STOPPED, 0);
    return;
  }
  std::string root;
  CvStateRoot(&root);
  for (DWORD step = 1; gMode == "slow" && !std::filesystem::exists(root + "/release"); ++step) {
    Report(SERVICE_START_PENDING, 0, step, kWaitHint);
    std::this_thread::sleep_for(kStepPause);
  }
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
  StopWithin(std::chrono::hours(1));
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gMode = argv[1];
  char16_t name[] = u"PendingService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::printf("%u\n", GetLastError());
    return 1;
  }
  return 0;
}
