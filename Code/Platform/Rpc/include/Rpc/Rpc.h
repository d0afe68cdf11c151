// Remote calls. Linking this library (every program that activates or serves objects across processes does)
// plugs it into the COM runtime: CoGetClassObject / CoCreateInstance(Ex) with CLSCTX_LOCAL_SERVER reach the
// class objects another process registered with CoRegisterClassObject(CLSCTX_LOCAL_SERVER, ...), starting it
// from the class's LocalServer32 command line when it is not running; a process that registers such a class
// object serves it on its socket under the state root's run/com folder. Interface pointers that cross are
// Cap'n Proto capabilities on the process's I/O thread; the calls reach the object's apartment through its
// queue (STA) or pool (MTA).
#pragma once

#include <ComRuntime/RemoteHooks.h>

// True once the remote layer is plugged into the runtime (a reference that keeps this library linked).
bool CvRpcLoaded();
