#include "AheadWriteStrand.h"

#include <ComRuntime/RemoteHooks.h>

bool AheadWriteStrand::Queue(std::shared_ptr<AheadWriteJob> job, CvApartment* apartment) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    if (draining_) return true;
    draining_ = true;
  }
  auto* posted = new std::shared_ptr<AheadWriteStrand>(shared_from_this());
  if (CvPostToApartment(apartment, &AheadWriteStrand::Drain, posted)) return true;
  delete posted;
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();  // none of them can run: each is answered as refused by its caller
  draining_ = false;
  return false;
}

void AheadWriteStrand::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  // In the strand's order: writes queued before the call (another apartment's of the same peer, say) are still
  // refused after a failure; a null entry marks where the refusal ends.
  if (jobs_.empty() && !draining_) refusal_ = S_OK;
  else jobs_.push_back(nullptr);
}

std::shared_ptr<AheadWriteJob> AheadWriteStrand::Next(HRESULT* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!jobs_.empty() && !jobs_.front()) {
    jobs_.pop_front();
    refusal_ = S_OK;
  }
  if (jobs_.empty()) {
    draining_ = false;
    return nullptr;
  }
  std::shared_ptr<AheadWriteJob> job = std::move(jobs_.front());
  jobs_.pop_front();
  *refusal = refusal_;
  return job;
}

void AheadWriteStrand::Failed(HRESULT hr) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (SUCCEEDED(refusal_)) refusal_ = hr;
}

void AheadWriteStrand::Drain(void* context) {
  std::unique_ptr<std::shared_ptr<AheadWriteStrand>> posted(static_cast<std::shared_ptr<AheadWriteStrand>*>(context));
  AheadWriteStrand& strand = **posted;
  HRESULT refusal = S_OK;
  while (std::shared_ptr<AheadWriteJob> job = strand.Next(&refusal)) {
    if (FAILED(refusal)) job->Refuse(refusal);
    else job->RunHere();
    if (FAILED(job->Result())) strand.Failed(job->Result());
    AheadWriteJob::Finish(std::move(job));
  }
}
