// The writes a peer sent ahead to one exported object: run on the object's apartment one after the other, in the
// order they came, by one work item that takes each as soon as the one before has run (the apartment is not asked
// anew for every piece, and whatever pool thread serves the object, two never run at once). After one fails, the
// writes that follow are refused with its code, so that nothing is written past a missing piece, until a call not
// sent ahead comes (its caller has learnt of the failure by then).
#pragma once

#include "AheadWriteJob.h"

#include <deque>
#include <memory>
#include <mutex>

class AheadWriteStrand : public std::enable_shared_from_this<AheadWriteStrand> {
 public:
  // I/O thread: queues job (its done fulfiller set) to run on apartment; false when the apartment takes no more
  // work (the job is then not run).
  bool Queue(std::shared_ptr<AheadWriteJob> job, class CvApartment* apartment);
  // I/O thread: a call not sent ahead came: writes are taken again.
  void Resume();

 private:
  static void Drain(void* context);
  // Apartment: the next write to run (null when none is left), and the code to refuse it with.
  std::shared_ptr<AheadWriteJob> Next(HRESULT* refusal);
  void Failed(HRESULT hr);

  std::mutex mutex_;
  // guarded by mutex_; a null entry: a call not sent ahead came there, the refusal ends
  std::deque<std::shared_ptr<AheadWriteJob>> jobs_;
  bool draining_ = false;                             // guarded by mutex_: a work item is queued or running
  HRESULT refusal_ = S_OK;                            // guarded by mutex_
};
