// What an STA thread does with other messages while it waits: message filters and the pumping wait.
//
// A filter registered by an STA thread is asked, for that thread:
//   - HandleInComingCall(call type, caller thread, tick count, interface info) before a COM call from another
//     apartment runs on it: SERVERCALL_ISHANDLED runs it, SERVERCALL_REJECTED and SERVERCALL_RETRYLATER refuse
//     it (the call does not run). Call type CALLTYPE_TOPLEVEL_CALLPENDING while the thread waits for a call of
//     its own, else CALLTYPE_TOPLEVEL; the interface info names no interface (pUnk null, IID_NULL).
//   - RetryRejectedCall(callee thread, ms since the call began, rejection) when its own call was refused:
//     (DWORD)-1 fails the call with RPC_E_CALL_REJECTED, 0-99 retries at once, more retries after that many
//     milliseconds (served like a pumping wait). Without a filter a refused call fails with
//     RPC_E_CALL_REJECTED (SERVERCALL_REJECTED) or RPC_E_SERVERCALL_RETRYLATER (SERVERCALL_RETRYLATER).
//   - MessagePending(callee thread, ms since the call began, PENDINGTYPE_TOPLEVEL or _NESTED) when a message
//     other than a COM call arrives while it waits for its own call: PENDINGMSG_CANCELCALL fails the call with
//     RPC_E_CALL_CANCELED if it has not started (a started call is waited for), anything else keeps waiting.
//     The filter may take and dispatch messages itself; without a filter they stay queued.
#pragma once

#include <Base/Export.h>

#include <Base/Errors.h>

CV_BEGIN_EXPORTS

struct IMessageFilter;

// CoWaitForMultipleHandles flags.
constexpr DWORD COWAIT_WAITALL = 0x1;
constexpr DWORD COWAIT_ALERTABLE = 0x2;
constexpr DWORD COWAIT_INPUTAVAILABLE = 0x4;

extern "C" {
// Makes lpMessageFilter (may be null: none) the calling STA thread's filter (a reference is kept until it
// is replaced or the STA ends). *lplpMessageFilter (when given) gets the previous one, owned by the caller.
// CO_E_NOT_SUPPORTED in the MTA, CO_E_NOTINITIALIZED outside apartments.
HRESULT CoRegisterMessageFilter(IMessageFilter* lpMessageFilter, IMessageFilter** lplpMessageFilter);
// Waits for one (COWAIT_WAITALL: all) of the handles, for at most dwTimeout ms. On an STA thread the wait
// serves COM calls to the thread and messages sent to it; posted messages stay queued for the thread's own
// loop, and the thread's filter, when it has one, is told of each (MessagePending; PENDINGMSG_CANCELCALL ends
// the wait with RPC_E_CALL_CANCELED). Elsewhere it is a plain wait. S_OK with *lpdwindex the
// signalled handle's index (0 for wait-all), RPC_S_CALLPENDING on timeout, E_INVALIDARG for null or no
// handles or a null lpdwindex, the wait's failure as an HRESULT. COWAIT_INPUTAVAILABLE is accepted and ignored.
HRESULT CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, HANDLE* pHandles,
                                 DWORD* lpdwindex);
}

CV_END_EXPORTS
