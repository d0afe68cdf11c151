// Apartments: how a thread takes part in COM.
//
// A thread joins either a single-threaded apartment (STA: the thread alone, with its message queue; its
// objects are called only on it, and calls from other apartments reach it as queue items served while it
// dispatches messages, waits in a message-pumping wait or waits for one of its own outgoing calls) or the
// process's multithreaded apartment (MTA: every thread that joined it, plus a runtime pool serving calls
// from other apartments). A thread that never joined uses the MTA implicitly while the MTA exists; otherwise
// COM calls give CO_E_NOTINITIALIZED.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>

CV_BEGIN_EXPORTS

// CoInitializeEx flags.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

enum APTTYPE : LONG { APTTYPE_CURRENT = -1, APTTYPE_STA = 0, APTTYPE_MTA = 1, APTTYPE_NA = 2, APTTYPE_MAINSTA = 3 };
enum APTTYPEQUALIFIER : LONG {
  APTTYPEQUALIFIER_NONE = 0,
  APTTYPEQUALIFIER_IMPLICIT_MTA = 1,
};

extern "C" {
// Joins the caller's thread to an apartment: S_OK the first time, S_FALSE again in the same mode (each
// success needs one CoUninitialize), RPC_E_CHANGED_MODE in the other mode (no CoUninitialize owed).
// E_INVALIDARG for a non-null pvReserved or unknown flags. An STA thread gets its message queue here.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED).
HRESULT CoInitialize(LPVOID pvReserved);
// Undoes one successful CoInitialize(Ex); the last one leaves the apartment (an STA ends: calls still
// queued to it fail with RPC_E_DISCONNECTED). Does nothing on a thread that has not joined.
void CoUninitialize();
// The same for OLE: joins an STA (S_OK, S_FALSE, RPC_E_CHANGED_MODE) and leaves it.
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();
// The caller's apartment kind: STA (MAINSTA for the process's first STA) or MTA (qualified IMPLICIT_MTA
// when the thread never joined it). CO_E_NOTINITIALIZED (with APTTYPE_CURRENT) outside every apartment;
// E_INVALIDARG for null pointers.
HRESULT CoGetApartmentType(APTTYPE* pAptType, APTTYPEQUALIFIER* pAptQualifier);
}

CV_END_EXPORTS
