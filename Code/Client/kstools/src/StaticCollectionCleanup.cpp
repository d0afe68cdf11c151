// The clean-up of the documents left as members of deleted static collections, run by the vault server in
// batches: each batch is committed on its own, so a run that stops keeps what it did, and the pause between
// batches leaves the vault to its clients.
#include "ServerFace.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <chrono>
#include <thread>

namespace {

// The caller's progress object as the batches go: its total set once, from the first batch and what it left; a
// failing answer ends the reporting, a success code other than S_OK (the caller asking to stop) the run.
class CleanupProgress {
 public:
  explicit CleanupProgress(IKSProgress* progress) : progress_(progress) {}
  // Whether the run goes on.
  bool Report(LONG handled, LONG total, LONG remaining) {
    if (!progress_) return true;
    if (first_) {
      first_ = false;
      if (FAILED(progress_->SetTotal(remaining + handled))) {
        progress_ = nullptr;
        return true;
      }
    }
    const HRESULT answer = progress_->SetPosition(total);
    if (FAILED(answer)) progress_ = nullptr;
    return answer == S_OK || FAILED(answer);
  }

 private:
  IKSProgress* progress_;
  bool first_ = true;
};

}  // namespace

HRESULT KsToolsCleanDeletedStaticCollections(LPCWSTR computer, LPCWSTR dataStore, LONG perBatch, LONG pause,
                                             IKSProgress* progress, LONG* total, IErrorInfo** error) {
  if (total) *total = 0;
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  ComPtr<DKSServer4> server;
  HRESULT hr = KsToolsConnectToServerFace(computer, &server);
  if (FAILED(hr)) return hr;
  const BStr name(dataStore);
  CleanupProgress reporter(progress);
  LONG sum = 0;
  for (;;) {
    LONG handled = 0, remaining = 0;
    hr = server->CleanupDocuments(name.Get(), perBatch, &handled);
    if (FAILED(hr) || handled == 0) break;
    sum += handled;
    if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    hr = server->CountDocumentsToCleanup(name.Get(), &remaining);
    if (FAILED(hr)) break;
    if (!reporter.Report(handled, sum, remaining)) {
      hr = S_FALSE;
      break;
    }
    if (remaining <= 0) break;
  }
  KsToolsCheckError(server.Get(), IID_DKSServer4, hr, error);
  if (total) *total = sum;
  return hr == HRESULT_FROM_WIN32(ERROR_CANCELLED) ? S_FALSE : hr;
}
