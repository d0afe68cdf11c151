// Loading the remote layer on demand. Activation, the registry and the service-manager calls reach other
// processes and computers through hooks that the remote layer (libcv_rpc.so, a library above all three) installs
// when it is loaded. A program need not link it: the first call that needs another process or computer loads it
// here, once for the whole process, whichever of those areas asks first.
#pragma once

#include <Base/Export.h>

CV_BEGIN_EXPORTS

// Loads libcv_rpc.so from the folder of the platform's libraries (where this library lives), tried once per
// process; its loading installs its hooks. Nothing when it is loaded already (linked into the program or loaded
// before). False when it is not loaded and cannot be. The caller reads its hooks again afterwards.
bool CvLoadRemoteLayer();

CV_END_EXPORTS
