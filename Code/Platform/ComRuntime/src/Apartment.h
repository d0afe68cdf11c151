// The runtime's internal view of apartments, used by activation and marshalling inside cv_comrt. Not part of
// the library's interface: the few functions marked CV_EXPORT here and in ApartmentState.h are exported only for
// the runtime's own tests, which must use the shared library (the sample server they load links it too, and a
// second copy of the runtime in the test program would be a second set of apartments).
//
// An apartment is either a single-threaded apartment (one thread, serving incoming calls from its message queue)
// or the process's one multithreaded apartment (any number of threads plus a runtime pool that serves incoming
// calls). Objects belong to the apartment that created them; another apartment reaches them through a proxy.
#pragma once

#include <Base/Errors.h>
#include <Base/Export.h>
#include <Base/Guid.h>

struct IUnknown;

// The "ThreadingModel" registration of an in-process class; Main stands for an absent value.
enum class ThreadingModel { Apartment, Free, Both, Main };

class CvApartment;

// The caller's apartment: the one its thread joined, else the MTA when the MTA exists (implicit use), else null
// (the caller must answer CO_E_NOTINITIALIZED). The pointer stays valid while the caller stays in it.
CV_EXPORT CvApartment* CvCurrentApartment();

// Where an in-process object of this threading model lives when the caller creates it:
//   Both: the caller's apartment; Free: the MTA (made alive for the host's lifetime when needed);
//   Apartment: the caller's STA, or for an MTA caller the runtime's host STA (started on first use);
//   Main: the process's first STA (the host STA when no thread has made one).
// Null when the caller has no apartment.
CV_EXPORT CvApartment* CvHostApartmentFor(ThreadingModel model);

// Runs fn(ctx) on a thread of target and returns its result. When target is the caller's apartment, fn runs
// directly. Otherwise the call is queued to the target and the caller pumps its own queue while it waits, so
// calls back into the caller's apartment are served. RPC_E_DISCONNECTED when the target is gone,
// CO_E_NOTINITIALIZED when the caller has no apartment.
HRESULT CvRunInApartment(CvApartment* target, HRESULT (*fn)(void*), void* ctx);

// Hands obj (living in owner) to receiver as iid: the same pointer when the apartments are the same; else, for
// an object with its own marshaler, what its unmarshal class makes of its data in receiver; else a proxy
// bound to receiver. *ppv gets one reference owned by the caller, null on failure (E_NOINTERFACE when the
// object refuses iid or no proxy exists for it).
HRESULT CvMarshalBetween(IUnknown* obj, REFIID iid, CvApartment* owner, CvApartment* receiver, void** ppv);

// For activation: CoCreateInstance / CoGetClassObject of CLSID_StdGlobalInterfaceTable answer with the
// process's table, which lives in no apartment and needs no proxy:
//   CreateInstance -> CvGetGlobalInterfaceTable(iid, ppv)  (declared in <ComRuntime/GlobalInterfaceTable.h>).
