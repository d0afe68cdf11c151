// The memory another process of a test holds, as its status in /proc tells it: what a server keeps resident now,
// and the most it held since its peak was last set back, so that a test or a benchmark can show that a server's
// memory stays flat while it serves a large request.
#pragma once

#include <sys/types.h>

// The process's resident size (its status's VmRSS) in kilobytes; -1 when it cannot be read.
long CvResidentKilobytes(pid_t pid);

// The process's peak resident size (VmHWM) in kilobytes; -1 when it cannot be read.
long CvPeakResidentKilobytes(pid_t pid);

// Sets the process's peak resident size back to its resident size now; false when the system does not let this
// process do it (the process belongs to another account, or the kernel has no such control).
bool CvResetPeakResident(pid_t pid);
