// Starting a work item's program under its account, and waiting for it.
#pragma once

#include <Scheduler/WorkItemFile.h>

#include <sys/types.h>

// Checks the account's logon and starts the program; *pid on S_OK. Failures: SCHED_E_ACCOUNT_INFORMATION_NOT_SET,
// the logon's error (0x8007052E for a wrong password), E_ACCESSDENIED when this process cannot act as the
// account, 0x80070002 when the program cannot be found or started.
HRESULT StartWorkItemProcess(const CvWorkItem& item, pid_t* pid);
// Waits for pid; its exit status (128 + the signal for a program killed by one).
DWORD WaitWorkItemProcess(pid_t pid);
