// The apartment objects behind CvApartment* (runtime-internal).
//
// States of an STA: joined (its thread called CoInitialize(Ex)) -> ended (last CoUninitialize or thread end).
// Invariants: an ended apartment holds no object through the runtime (its objects' references that proxies
// and marshal packets kept were released on its thread as it ended); an ended apartment accepts no call; an
// STA's calls run only on its thread. The MTA never ends: it stops "existing" for implicit use when no thread
// has joined it and nothing is hosted in it, and when its last member leaves (CoUninitialize or thread end)
// while nothing is hosted in it, the runtime releases what it held for it as for an ending STA.
// Apartments are reference counted: the joined thread, proxies, marshal packets and global-table entries
// each hold one, so a pointer they keep stays valid after the apartment ends.
#pragma once

#include <ComRuntime/RemoteHooks.h>

#include "Apartment.h"

#include <Base/Types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CvApartment {
 public:
  // The process's MTA (made on first use, never destroyed).
  static CvApartment* Mta();
  // A new STA for the calling thread (one reference, the thread's).
  static CvApartment* NewSta();

  bool IsMta() const { return mta_; }
  // Unique among the process's apartments, also over time (a pointer may be reused once one is freed).
  uint64_t Serial() const { return serial_; }
  DWORD ThreadId() const { return threadId_; }
  // The STA thread's handle (signalled when it ends); null for the MTA.
  HANDLE ThreadHandle() const { return thread_; }
  bool Alive() const { return alive_.load(std::memory_order_acquire); }
  // STA only (the MTA never ends). Every Post that succeeded was queued before this returns, so the queue drained
  // after it runs them all.
  void End() {
    std::lock_guard<std::mutex> lock(postMutex_);
    alive_.store(false, std::memory_order_release);
  }

  // Queues fn(ctx) to run on the apartment (STA: its queue; MTA: the pool). False when it cannot be queued
  // (STA ended or its thread gone); fn then never runs.
  bool Post(void (*fn)(void*), void* ctx);

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  CV_EXPORT void Release();

  // MTA membership: threads that joined explicitly, and a permanent hold once an object is hosted there.
  void Join() { members_.fetch_add(1); }
  // The members left after this one leaves.
  long Leave() { return members_.fetch_sub(1) - 1; }
  void Hold() { held_.store(true); }
  bool Held() const { return held_.load(); }
  bool Exists() const { return held_.load() || members_.load() > 0; }

 private:
  CvApartment(bool mta, DWORD threadId, HANDLE thread);
  ~CvApartment();

  const bool mta_;
  const uint64_t serial_;
  const DWORD threadId_;
  const HANDLE thread_;
  std::atomic<bool> alive_{true};
  // An STA's posts and its end exclude each other: a post that saw it alive is queued before it ends. Held only
  // while an item is queued, never while one runs or a thread waits.
  std::mutex postMutex_;
  std::atomic<long> refs_{1};
  std::atomic<long> members_{0};  // MTA only
  std::atomic<bool> held_{false};  // MTA only
};

// Small owning handle for apartment references.
class CvApartmentRef {
 public:
  CvApartmentRef() = default;
  explicit CvApartmentRef(CvApartment* a) : a_(a) {
    if (a_) a_->AddRef();
  }
  CvApartmentRef(const CvApartmentRef& o) : CvApartmentRef(o.a_) {}
  CvApartmentRef& operator=(const CvApartmentRef& o) {
    CvApartmentRef copy(o);
    std::swap(a_, copy.a_);
    return *this;
  }
  ~CvApartmentRef() {
    if (a_) a_->Release();
  }
  CvApartment* Get() const { return a_; }
  CvApartment* operator->() const { return a_; }

 private:
  CvApartment* a_ = nullptr;
};

// Runs fn(ctx) on target from any thread (even one outside apartments): directly when the caller is in
// target, else queued there while the caller waits, pumping incoming calls when it is an STA.
// RPC_E_DISCONNECTED when target has ended or its thread goes before running fn.
CV_EXPORT HRESULT CvRunOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx);

// CvRunOn for a COM call: message filters apply (the callee's may refuse it, the caller's decides retries
// and cancellation, see <ComRuntime/MessageFilters.h>).
HRESULT CvRunCallOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx);

// Runs any body on target (see CvRunOn).
template <class F>
HRESULT CvRunOnApartment(CvApartment* target, F& body) {
  return CvRunOn(target, [](void* c) -> HRESULT { return (*static_cast<F*>(c))(); }, &body);
}

// Runs a COM call's body on target (see CvRunCallOn).
template <class F>
HRESULT CvRunCallOnApartment(CvApartment* target, F& body) {
  return CvRunCallOn(target, [](void* c) -> HRESULT { return (*static_cast<F*>(c))(); }, &body);
}

// The calling thread's explicit apartment (null when it joined none; pool threads are in the MTA).
CV_EXPORT CvApartment* CvThreadApartment();
// Makes the calling runtime pool thread a member of the MTA (it never leaves).
void CvMarkPoolThread();
// Serves the COM call items queued to the calling thread; true when at least one ran.
CV_EXPORT bool CvPumpIncomingCalls();
// The call items callers may cancel that are still held (waited for, or canceled and not yet freed): for tests.
CV_EXPORT long CvCallItemsHeld();
// True while the thread runs a COM call made from another apartment of this process; *callerToken is the
// caller's impersonation token when it made the call, null when it had none (its identity is the process's).
// The handle stays the call's.
bool CvServingCallFromAnotherApartment(HANDLE* callerToken);
// True while the thread runs a COM call made from another apartment by a thread that served a call from another
// process and impersonated no one: *caller is that process's caller, whom this call serves as well.
bool CvServingRemoteCallerFromAnotherApartment(CvCallerIdentity* caller);
// Makes the calling thread's per-thread state for outgoing calls now (so it outlives what is made after it).
void CvPrepareOutgoingCalls();
// Arms the calling thread's end: when it ends inside an apartment, CvLeaveApartmentAtThreadEnd runs before the
// thread-local state made until now (outgoing calls, message queue, thread record) goes. Called by
// CoInitialize(Ex) once that state exists.
void CvWatchThreadEnd();
// At the end of a thread still in an apartment (not a runtime pool thread): leaves it as the last
// CoUninitialize does.
void CvLeaveApartmentAtThreadEnd();
// On the thread of an STA that is ending: releases every reference the runtime holds to its objects (proxy
// managers, marshal packets, external locks) and disconnects the proxies that other apartments hold to them or that it holds
// to objects elsewhere.
void CvReleaseApartmentObjects(CvApartment* ending);
