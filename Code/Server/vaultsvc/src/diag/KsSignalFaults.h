// The exception code under which a fatal signal is reported. Pure computation on the signal's own data, so it
// may run inside a signal handler.
#pragma once

#include "KsFaultDescription.h"

#include <csignal>
#include <ucontext.h>

// The code abort() ends a process with; the crash report names it as an unknown code, as the table has no row.
constexpr DWORD KS_FAULT_FATAL_APP_EXIT = 0x40000015;

KsFaultRecord KsFaultForSignal(int signo, const siginfo_t* info, const ucontext_t* context);
