// Loading the remote layer plugs it into the runtime: local-server activation, publication of LOCAL_SERVER
// registrations, the caller identity of incoming calls and activation on other computers; and into the
// registry and the service-manager calls: keys and managers of other computers.
#include "CallerScope.h"
#include "ExportedObject.h"
#include "LocalActivation.h"
#include "LocalServerEndpoint.h"
#include "RemoteActivation.h"
#include "RemoteRegistryClient.h"
#include "RemoteServiceManagerClient.h"
#include "RpcLoop.h"
#include "ServerConnections.h"
#include "StartFailureChannel.h"

#include <ComRuntime/RemoteHooks.h>
#include <Registry/RemoteRegistryHooks.h>
#include <Rpc/Rpc.h>
#include <Services/RemoteServiceHooks.h>

namespace {

const CvRemoteHooks kHooks = {
    &LocalActivation::GetClassObject,
    &LocalServerEndpoint::Publish,
    &CallerScope::Current,
    &RemoteActivation::GetClassObject,
    &DisconnectExportsOf,
};

struct Install {
  Install() {
    StartFailureChannel::Adopt();
    CvSetRemoteHooks(&kHooks);
    CvSetRemoteRegistryHooks(RemoteRegistryClient::Hooks());
    CvSetRemoteServiceHooks(RemoteServiceManagerClient::Hooks());
  }
  ~Install() {
    CvSetRemoteServiceHooks(nullptr);
    CvSetRemoteRegistryHooks(nullptr);
    CvSetRemoteHooks(nullptr);
  }
};
const Install install;

}  // namespace

bool CvRpcLoaded() { return CvGetRemoteHooks() == &kHooks; }

void CvRpcCloseServerConnections() {
  RpcLoop::Instance().Run([] { ServerConnections::Close(); });
}

size_t CvRpcExportedObjectCount() { return ExportedObjectCount(); }

void CvRpcReportStartFailure(HRESULT failure) { StartFailureChannel::Report(failure); }
