// Loading the remote layer on demand (internal to the runtime). A program reaches classes of other processes and
// computers without linking the remote layer itself: the first activation that needs it, or the first
// LOCAL_SERVER registration to be published, loads libcv_rpc.so, whose loading installs its hooks.
#pragma once

#include <ComRuntime/RemoteHooks.h>

// The installed hooks; when none are, the remote layer is loaded first (tried once per process). Null when it
// cannot be loaded.
const CvRemoteHooks* CvRemoteHooksLoadingTheLayer();
