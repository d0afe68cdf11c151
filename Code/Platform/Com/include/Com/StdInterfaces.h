// The platform's standard interfaces, generated at build time from Code/Platform/Com/idl/*.idl:
// identity and class objects, late binding and type information, error objects, enumerators, connection
// points, streams and persistence, and the runtime's marshalling, message-filter and security interfaces.
#pragma once

#include <Base/Export.h>
#include <Com/StdUnknown.h>
#include <Com/StdAutomation.h>
#include <Com/StdConnection.h>
#include <Com/StdStream.h>
#include <Com/StdRuntime.h>

CV_BEGIN_EXPORTS

CV_END_EXPORTS
