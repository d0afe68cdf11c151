// The service manager's core, which the daemon (cvsvcmgr) runs and tests may host on their own state root: it
// serves the client calls of Services.h on <state root>/run/svcctl and runs the services of the registry.
//
// Life: Listen -> (Serve on a thread of its own) -> StartAutomatic -> ... -> StopServices -> EndServing -> (Serve
// returns) -> FinishRequests; only then may the process end, as requests under way use the registry.
// Callers are identified by the socket's peer credentials; changing, creating, deleting, starting and
// controlling are for root, the account the manager runs under and the members of Administrators, other callers
// may open and query. A caller may also ask on behalf of another account (a logon of another computer it serves):
// an administrator's request then gets exactly that account's rights, another caller's keeps its own.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

CV_BEGIN_EXPORTS

class CvServiceManager {
 public:
  CvServiceManager();
  ~CvServiceManager();
  CvServiceManager(const CvServiceManager&) = delete;
  CvServiceManager& operator=(const CvServiceManager&) = delete;

  // Binds run/svcctl. ERROR_SERVICE_ALREADY_RUNNING when another manager answers there (a stale socket file of
  // one that ended is replaced); *serving (when given) is then that manager's process, 0 when unknown.
  DWORD Listen(pid_t* serving = nullptr);
  // Answers clients until EndServing; each request on a thread of its own.
  void Serve();
  // Starts the services that were automatic when Listen ran (a service a client makes automatic later waits for
  // the next start of the manager), each after its dependencies, and returns once none of them is starting any
  // more: the names of those that do not run then (none when all started). Safe on a thread of its own while
  // another calls StopServices, which ends the wait.
  std::vector<std::u16string> StartAutomatic();
  // Stops every service, dependants first; each has the kill timeout to stop before its process is killed.
  void StopServices();
  // Makes Serve return and removes the socket; safe from any thread (not from a signal handler).
  void EndServing();
  // Refuses further requests and returns once those taken are answered (not from a request's own thread).
  void FinishRequests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

CV_END_EXPORTS
