// The command line of a service program (one that registers itself, runs as a service or in the foreground): its
// switches, its own path for the service's command line, and the exit status of a registration.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>

CV_BEGIN_EXPORTS

// The switch an argument names, lower-case and without its "-" or "/"; empty for an argument that is no switch.
std::string CvServiceProgramSwitch(const char* argument);

// The running program's own path (for the command line the service manager starts), or fallback when the
// system cannot tell it.
std::u16string CvServiceProgramPath(const char16_t* fallback);

// Prints "<program>: 0x<hr>" and gives the exit status of a registration step: 0 for S_OK, 1 for another
// success, 2 for a failure.
int CvServiceProgramStatus(const char* program, HRESULT hr);

CV_END_EXPORTS
