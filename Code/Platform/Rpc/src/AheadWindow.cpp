#include "AheadWindow.h"

#include <ComRuntime/RemoteHooks.h>
#include <Com/StdStream.h>
#include <Sync/Sync.h>

#include <deque>
#include <vector>

namespace {


// The calling thread's writes in flight, the oldest first.
std::deque<std::shared_ptr<AheadWindow::Call>>& InFlight() {
  thread_local std::deque<std::shared_ptr<AheadWindow::Call>> calls;
  return calls;
}

// The failures of the proxies the calling thread let go since its last call.
std::vector<std::shared_ptr<AheadFailure>>& Abandoned() {
  thread_local std::vector<std::shared_ptr<AheadFailure>> failures;
  return failures;
}

// Waits for the oldest write in flight and lets it go. A call served meanwhile (the wait serves the thread's
// apartment) may have waited for it already and let it go: the front is read again each time.
void WaitForOldest() {
  auto& calls = InFlight();
  std::shared_ptr<AheadWindow::Call> oldest = calls.front();
  oldest->Wait();
  if (!calls.empty() && calls.front() == oldest) calls.pop_front();
}

}  // namespace

AheadWindow::Call::Call() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AheadWindow::Call::~Call() {
  if (done_) CloseHandle(done_);
}

void AheadWindow::Call::Finish() { SetEvent(done_); }

void AheadWindow::Call::Wait() { CvWaitServingCalls(done_); }

bool AheadWindow::Carries(REFIID iid, unsigned method) {
  return method == kMethodWrite && (iid == IID_ISequentialStream || iid == IID_IStream);
}

void AheadWindow::Settle() {
  while (!InFlight().empty()) WaitForOldest();
}

void AheadWindow::MakeRoom() {
  while (InFlight().size() >= kCalls) WaitForOldest();
}

void AheadWindow::Add(std::shared_ptr<Call> call) { InFlight().push_back(std::move(call)); }

void AheadWindow::Abandon(std::shared_ptr<AheadFailure> failures) { Abandoned().push_back(std::move(failures)); }

HRESULT AheadWindow::ReportAbandoned() {
  auto& abandoned = Abandoned();
  if (abandoned.empty()) return S_OK;
  std::vector<std::shared_ptr<AheadFailure>> let(std::move(abandoned));
  abandoned.clear();
  for (auto& failures : let) {
    const HRESULT hr = failures->Report();
    if (FAILED(hr)) return hr;  // the first is reported; the others belong to the same failed work
  }
  return S_OK;
}

bool AheadWindow::HasAbandoned() { return !Abandoned().empty(); }

bool AheadWindow::Idle() { return InFlight().empty(); }
