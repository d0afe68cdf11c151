// cvsvcmgr: the service manager daemon. Runs in the foreground (systemd's Type=notify, or scripts/serve) on
// the state root: serves run/svcctl, starts the automatic services, and on SIGTERM, SIGINT or SIGHUP stops every
// service in order and ends. Exit status 0 after an orderly stop, 2 when it cannot serve (another manager runs,
// the state root is unusable).
#include <Services/ServiceManager.h>

#include "SdNotify.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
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
  manager->StartAutomatic();
  SdNotify("READY=1");
  std::fprintf(stderr, "cvsvcmgr: ready on %s\n", root.c_str());

  int signal = 0;
  sigwait(&ending, &signal);
  SdNotify("STOPPING=1");
  std::fprintf(stderr, "cvsvcmgr: stopping services\n");
  manager->StopServices();
  // Ending runs the static destructors, which close the registry and free what requests read: the serving
  // thread and the requests it handed on must be done with them first.
  manager->EndServing();
  server.join();
  manager->FinishRequests();
  std::fprintf(stderr, "cvsvcmgr: stopped\n");
  return 0;
}
