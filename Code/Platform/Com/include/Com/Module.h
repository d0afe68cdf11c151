// The module lock count: live objects plus IClassFactory::LockServer(TRUE) calls. DllCanUnloadNow answers from
// it. One count per process (the library is shared by every module of the process), changed atomically.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>

CV_BEGIN_EXPORTS

// Each returns the count after the change.
LONG CvModuleLock();
LONG CvModuleUnlock();
LONG CvModuleLockCount();
// S_OK when nothing holds the module (count 0), else S_FALSE: the body of a module's DllCanUnloadNow.
HRESULT CvDllCanUnloadNow();

CV_END_EXPORTS
