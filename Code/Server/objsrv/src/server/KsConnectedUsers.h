// The process-wide list of connected users: one entry per account ("DOMAIN\account", compared without regard to
// case) with the threads that run calls for it (each with its nesting count), the CPU time of its finished
// calls and a count of its open sections.
//
// Invariants (under the server's connected-user critical section, which every function here takes):
//   1. An entry has at least one thread record; the entry goes with its last record, whatever its section count.
//   2. A thread appears at most once per entry; its nesting count is at least 1.
//   3. cpuTime + the current CPU time of every listed thread = the CPU time of the account's calls since they
//      were entered (a thread's time at entry is subtracted, its time at leave added).
#pragma once

#include <Com/BStr.h>

#include <vector>

class CKSError;

// Enters the calling thread under *account; an empty account is first filled in with the caller's account
// (KsGetCallerAccountName) and stays filled in on success only. E_OUTOFMEMORY, the system's HRESULT of a
// thread handle that cannot be duplicated, or the caller-account failure; on failure nothing is added.
HRESULT KsConnectedUserEnter(BStr& account);
// Counts the calling thread's nesting down; at 0 its record goes, and with the last record the entry.
void KsConnectedUserLeave(const BStr& account);
// Counts the account's open sections up (an empty account: the caller's, filled in); no entry, no change.
HRESULT KsConnectedUserAddRef(BStr& account);
void KsConnectedUserRelease(const BStr& account);

struct KsConnectedUser {
  BStr account;
  LONG runningCalls = 0;  // the sum of the nesting counts of its threads
  LONG sectionCount = 0;
  double cpuMilliseconds = 0;
};
// A snapshot of the list in its order. A thread whose times cannot be read ends it with the system's HRESULT.
HRESULT KsConnectedUserSnapshot(std::vector<KsConnectedUser>* users);
// The account's CPU time in whole milliseconds; S_FALSE (and 0) when the account has no entry.
HRESULT KsConnectedUserCpuTime(const BStr& account, double* milliseconds);
