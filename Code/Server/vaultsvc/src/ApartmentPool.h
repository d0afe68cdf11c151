// The pool of single-threaded apartments in which the server creates every object a client activates. A
// creation goes to the first apartment that holds no live object and no other request; when every apartment is
// busy the pool grows by one apartment, up to kMaxApartments; only then are apartments shared, each round
// admitting one more object per apartment. An apartment whose thread ended is started again by the request that
// picks it. The object is made in the chosen apartment and handed to the asking thread marshalled, so it is
// always called in its own apartment.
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

  // Starts `count` apartments; each runs `onStart` once it has joined its apartment (the server registers its
  // in-process classes there) and `onEnd` before it leaves it. `limit` bounds the growth.
  ApartmentPool(size_t count, std::function<void()> onStart, std::function<void()> onEnd,
                size_t limit = kMaxApartments);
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

  mutable std::mutex mutex_;  // guards the vector and the restarts; never held across a creation
  std::vector<std::shared_ptr<Apartment>> apartments_;
  std::function<void()> onStart_;
  std::function<void()> onEnd_;
  size_t limit_;
};
