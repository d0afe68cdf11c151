// cvsvcmgr: the service manager daemon. Runs in the foreground (systemd's Type=notify, or scripts/serve) on
// the state root: serves run/svcctl, starts the automatic services, and on SIGTERM, SIGINT or SIGHUP stops every
// service in order and ends. It reports itself ready (systemd's READY=1, and a line "cvsvcmgr: ready") once its
// automatic services run. Exit status 0 after an orderly stop, 2 when it cannot serve (another manager runs, the
// state root is unusable, an automatic service did not start).
#include <Services/ServiceManager.h>

#include "SdNotify.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// Starts the automatic services and reports the manager ready once they run. When one of them does not, the
// manager is not ready: it says which and ends (its main thread is woken by SIGTERM), for the unit and serve to
// fail rather than run without the service they are for. Runs on a thread of its own, so that the main thread
// takes a stop at any time, also while a service is still starting; a stop asked for meanwhile (stopping) is no
// failure of the services, and nothing is reported then.
bool StartServices(CvServiceManager& manager, const std::string& root, const std::atomic<bool>& stopping) {
  const std::vector<std::u16string> failed = manager.StartAutomatic();
  if (stopping) return true;
  if (failed.empty()) {
    SdNotify("READY=1");
    std::fprintf(stderr, "cvsvcmgr: ready on %s\n", root.c_str());
    return true;
  }
  std::string names;
  for (const auto& name : failed) names += (names.empty() ? "" : ", ") + WideToUtf8(name);
  std::fprintf(stderr, "cvsvcmgr: not ready on %s: the automatic service(s) %s did not start\n", root.c_str(),
               names.c_str());
  kill(getpid(), SIGTERM);
  return false;
}

}  // namespace

int main() {
  // Every thread blocks the ending signals; the main thread takes them with sigwait. Services get an unblocked
  // mask of their own.
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string root;
  if (CvStateRoot(&root) != ERROR_SUCCESS) return 2;
  // The manager lives until the process ends: its request and watch threads refer to it.
  auto* manager = new CvServiceManager;
  pid_t serving = 0;
  if (const DWORD error = manager->Listen(&serving)) {
    if (error == ERROR_SERVICE_ALREADY_RUNNING) {
      const std::string who = serving > 0 ? "the service manager process " + std::to_string(serving)
                                          : "another service manager process";
      std::fprintf(stderr, "cvsvcmgr: cannot serve on %s: it is already served by %s (one state root has one "
                           "service manager)\n", root.c_str(), who.c_str());
    } else {
      std::fprintf(stderr, "cvsvcmgr: cannot serve on %s/run/svcctl (error %u)\n", root.c_str(), error);
    }
    return 2;
  }
  std::thread server([manager] { manager->Serve(); });
  std::atomic<bool> stopping{false}, failed{false};
  std::thread starter([manager, &root, &stopping, &failed] { failed = !StartServices(*manager, root, stopping); });

  int signal = 0;
  sigwait(&ending, &signal);
  stopping = true;
  SdNotify("STOPPING=1");
  std::fprintf(stderr, "cvsvcmgr: stopping services\n");
  manager->StopServices();
  starter.join();
  // Ending runs the static destructors, which close the registry and free what requests read: the serving
  // thread and the requests it handed on must be done with them first.
  manager->EndServing();
  server.join();
  manager->FinishRequests();
  std::fprintf(stderr, "cvsvcmgr: stopped\n");
  return failed ? 2 : 0;
}
