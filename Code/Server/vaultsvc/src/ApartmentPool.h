// The pool of single-threaded apartments in which the server creates every object a client activates. A
// creation goes to the first apartment that holds no live object and no other request; when every apartment is
// busy the pool grows by one apartment, up to kMaxApartments; only then are apartments shared, each round
// admitting one more object per apartment. An apartment whose thread ended is started again by the request that
// picks it. The object is made in the chosen apartment and handed to the asking thread marshalled, so it is
// always called in its own apartment.
//
// The apartments the pool starts with are its floor and serve until the pool ends. One the pool grew by gives
// its thread back when it has been idle (no load, no message) for the idle time: it marks its load as retiring
// with one compare-and-swap from 0, which a request's claim (a compare-and-swap from the load it saw) excludes,
// so a request never lands in a leaving apartment; the leaving apartment counts as ended, and the request that
// picks it starts it again. Its record keeps its place, so the choice by index order is as before. A thread
// that left is joined by the next creation (or the pool's end), which returns its stack.
#pragma once

#include <Com/ClassFactory.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ApartmentPool {
 public:
  static constexpr size_t kMaxApartments = 2048;
  // How long the pool's end waits for each apartment that was asked to quit (the server's stop waited before).
  static constexpr DWORD kEndWait = 1000;
  // How long an apartment beyond the floor stays idle before its thread leaves.
  static constexpr DWORD kIdleEnd = 60000;

  // Starts `count` apartments (the floor); each runs `onStart` once it has joined its apartment (the server
  // registers its in-process classes there) and `onEnd` before it leaves it. `limit` bounds the growth;
  // apartments beyond the floor leave after `idleEnd` milliseconds idle (INFINITE: never).
  ApartmentPool(size_t count, std::function<void()> onStart, std::function<void()> onEnd,
                size_t limit = kMaxApartments, DWORD idleEnd = kIdleEnd);
  ~ApartmentPool();
  ApartmentPool(const ApartmentPool&) = delete;
  ApartmentPool& operator=(const ApartmentPool&) = delete;

  // Makes an object with `create` in the chosen apartment and hands it to the caller's apartment.
  HRESULT CreateInstance(CvCreateFunction create, REFIID iid, void** out);
  // Runs `work` in the first apartment and waits for it.
  HRESULT RunInApartment(const std::function<HRESULT()>& work);

  // Asks every apartment to leave its message loop.
  void QuitApartments();
  // Waits until every apartment thread has ended or `milliseconds` have passed; true when all ended.
  bool WaitForApartments(DWORD milliseconds);

  size_t Size() const;
  // Apartments whose thread runs (or starts).
  size_t Running() const;
  // The load counter of the calling thread's apartment (null outside the pool): objects made in an apartment
  // count themselves in while they live.
  static std::atomic<LONG>* CurrentLoad();

 private:
  struct Apartment;
  void StartThread(const std::shared_ptr<Apartment>& apartment);
  // The thread of one apartment; it holds its record and callbacks itself, so a thread left running at the
  // pool's end touches nothing of the pool.
  static void Serve(std::shared_ptr<Apartment> apartment, std::function<void()> onStart, std::function<void()> onEnd);
  // Chooses an apartment for one request and counts the request on it; null when none can serve.
  Apartment* Choose();
  // With the mutex held: claims apartment for one request when its load admits it (starting its thread again
  // when it has ended or is leaving); false when its load is above threshold.
  bool Claim(const std::shared_ptr<Apartment>& apartment, LONG threshold);
  // With the mutex held: joins the threads of apartments that have left.
  void JoinLeftThreads();

  mutable std::mutex mutex_;  // guards the vector and the restarts; never held across a creation
  std::vector<std::shared_ptr<Apartment>> apartments_;
  std::function<void()> onStart_;
  std::function<void()> onEnd_;
  size_t limit_;
  DWORD idleEnd_;
};
