// Loading the remote layer plugs it into the runtime: local-server activation, publication of LOCAL_SERVER
// registrations and the caller identity of incoming calls.
#include "CallerScope.h"
#include "LocalActivation.h"
#include "LocalServerEndpoint.h"

#include <ComRuntime/RemoteHooks.h>
#include <Rpc/Rpc.h>

namespace {

const CvRemoteHooks kHooks = {
    &LocalActivation::GetClassObject,
    &LocalServerEndpoint::Publish,
    &CallerScope::Current,
};

struct Install {
  Install() { CvSetRemoteHooks(&kHooks); }
  ~Install() { CvSetRemoteHooks(nullptr); }
};
const Install install;

}  // namespace

bool CvRpcLoaded() { return CvGetRemoteHooks() == &kHooks; }
