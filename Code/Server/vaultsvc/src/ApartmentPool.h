// The pool of single-threaded apartments in which the server creates every object a client activates: each
// creation goes to the apartment holding the fewest live objects, is made there, and comes back to the asking
// thread marshalled, so the object is always called in its own apartment.
#pragma once

#include <Com/ClassFactory.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ApartmentPool {
 public:
  // Starts `count` apartments; each runs `onStart` once it has joined its apartment (the server registers its
  // in-process classes there) and `onEnd` before it leaves it.
  ApartmentPool(size_t count, std::function<void()> onStart, std::function<void()> onEnd);
  ~ApartmentPool();
  ApartmentPool(const ApartmentPool&) = delete;
  ApartmentPool& operator=(const ApartmentPool&) = delete;

  // Makes an object with `create` in the least loaded apartment and hands it to the caller's apartment.
  HRESULT CreateInstance(CvCreateFunction create, REFIID iid, void** out);
  // Runs `work` in the first apartment and waits for it.
  HRESULT RunInApartment(const std::function<HRESULT()>& work);

  // Asks every apartment to leave its message loop.
  void QuitApartments();
  // Waits until every apartment thread has ended or `milliseconds` have passed; true when all ended.
  bool WaitForApartments(DWORD milliseconds);

  size_t Size() const { return apartments_.size(); }
  // The load counter of the calling thread's apartment (null outside the pool): objects made in an apartment
  // count themselves in while they live.
  static std::atomic<int>* CurrentLoad();

 private:
  struct Apartment;
  static void Serve(Apartment* apartment, const std::function<void()>& onStart, const std::function<void()>& onEnd);
  Apartment* LeastLoaded();

  std::vector<std::unique_ptr<Apartment>> apartments_;
  std::function<void()> onStart_;
  std::function<void()> onEnd_;
};
