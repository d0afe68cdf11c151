// The COM runtime in one include: apartments, activation and class registration, marshalling and the global
// interface table, type-library registration and the registrar.
#pragma once

#include <Base/Export.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/FileStream.h>
#include <ComRuntime/GlobalInterfaceTable.h>
#include <ComRuntime/Marshal.h>
#include <ComRuntime/Registrar.h>
#include <ComRuntime/TypeLibRegistry.h>

CV_BEGIN_EXPORTS

CV_END_EXPORTS
