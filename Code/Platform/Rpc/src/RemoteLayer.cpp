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

#include <Com/Streams.h>
#include <ComRuntime/RemoteHooks.h>
#include <Registry/RemoteRegistryHooks.h>
#include <Rpc/Rpc.h>
#include <Services/RemoteServiceHooks.h>

#include <malloc.h>

namespace {

// A call that carries a stream copy's piece (a megabyte) passes it through several buffers of that size on each side:
// the caller's arguments, the message written, the message read and the callee's arguments. By default the allocator
// maps each such buffer afresh and gives it back when freed, so every call pays the kernel for megabytes of new pages,
// which on a busy virtual machine is most of a copy's time. Buffers of a few pieces come from the heap and are reused
// instead, and the heap keeps at most a few pieces' worth free.
constexpr int kHeapBufferBytes = 4 << 20;
constexpr int kHeapFreeBytesKept = 16 << 20;
static_assert(2 * kCvStreamCopyChunk < kHeapBufferBytes, "a piece and the message around it stay in the heap");

void KeepCallBuffersInHeap() {
  mallopt(M_MMAP_THRESHOLD, kHeapBufferBytes);
  mallopt(M_TRIM_THRESHOLD, kHeapFreeBytesKept);
}

const CvRemoteHooks kHooks = {
    &LocalActivation::GetClassObject,
    &LocalServerEndpoint::Publish,
    &CallerScope::Current,
    &RemoteActivation::GetClassObject,
    &DisconnectExportsOf,
};

struct Install {
  Install() {
    KeepCallBuffersInHeap();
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

size_t CvRpcHeldCallCount() { return HeldCallCount(); }

void CvRpcReportStartFailure(HRESULT failure) { StartFailureChannel::Report(failure); }
