// Waiting while a service is pending, with its wait hint shown as progress: the position advances by 100 every
// 100 milliseconds (at most a second per poll) up to the hint, and starts again when the service gives a new hint.
#include <KsTools/KsToolsUtilities.h>

#include <Engine/EngineServer.h>

#include <Com/ComPtr.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kMostPolls = 20;
constexpr LONG kStep = 100;                 // milliseconds, and position units
constexpr LONG kMostPerPoll = 1000;         // milliseconds of progress per poll
constexpr auto kPlainPause = std::chrono::milliseconds(500);

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
         state == SERVICE_PAUSE_PENDING;
}

}  // namespace

bool KsToolsWaitForServiceState(SC_HANDLE service, IKSProgress* progressSink) {
  const ComPtr<IKSProgress> progress(progressSink);
  DWORD lastCheckpoint = 0xFFFFFFFF, lastHint = 0;
  LONG position = 0;
  for (int polls = 0; polls < kMostPolls; ++polls) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return false;
    if (!IsPending(status.dwCurrentState)) {
      if (progress && lastHint != 0) progress->SetPosition(static_cast<LONG>(lastHint));
      return true;
    }
    if (!progress || status.dwWaitHint == 0) {
      std::this_thread::sleep_for(kPlainPause);
      continue;
    }
    if (status.dwCheckPoint == lastCheckpoint) return false;
    lastCheckpoint = status.dwCheckPoint;
    if (status.dwWaitHint != lastHint) {
      lastHint = status.dwWaitHint;
      position = 0;
    }
    progress->SetTotal(static_cast<LONG>(lastHint));
    for (LONG added = 0; position < static_cast<LONG>(lastHint) && added < kMostPerPoll; added += kStep) {
      if (progress->SetPosition(position) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kStep));
      position += kStep;
    }
  }
  return false;
}
