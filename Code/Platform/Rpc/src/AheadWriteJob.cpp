#include "AheadWriteJob.h"

#include "CallerScope.h"
#include "RpcLoop.h"

#include <ComRuntime/RemoteHooks.h>
#include <Com/ErrorInfo.h>
#include <Com/StdStream.h>

#include <cstring>

HRESULT AheadWriteJob::Read(cvwire::ComObject::CallParams::Reader params, std::shared_ptr<ExportedRef> ref,
                            std::shared_ptr<CvCallerIdentity> peer, std::shared_ptr<AheadWriteJob>* job) {
  auto iid = params.getIid();
  auto args = params.getArgs();
  if (iid.size() != sizeof(GUID) || args.size() != 2 || !args[0].isArray() || !args[1].isUi4()) return kBadStubData;
  auto array = args[0].getArray();
  auto bounds = array.getBounds();
  auto piece = array.getBytes();
  if (array.getElementType() != VT_UI1 || bounds.size() != 1 || bounds[0].getCount() != piece.size() ||
      array.getElements().size() != 0 || args[1].getUi4() != piece.size()) {
    return kBadStubData;
  }
  auto made = std::shared_ptr<AheadWriteJob>(new AheadWriteJob);
  std::memcpy(&made->iid_, iid.begin(), sizeof(GUID));
  made->ref_ = std::move(ref);
  made->peer_ = std::move(peer);
  made->piece_ = piece;
  *job = std::move(made);
  return S_OK;
}

void AheadWriteJob::RunHere() {
  CallerScope scope(peer_.get());
  SetErrorInfo(0, nullptr);  // only what this write leaves goes back
  ComPtr<IUnknown> stream;
  hr_ = CvAdmitCaller(*peer_);
  if (SUCCEEDED(hr_)) hr_ = ref_->Object()->QueryInterface(iid_, reinterpret_cast<void**>(&stream));
  if (SUCCEEDED(hr_)) {
    // ISequentialStream and IStream alike hold Write in the same place.
    auto* sequential = static_cast<ISequentialStream*>(stream.Get());
    hr_ = sequential->Write(piece_.begin(), static_cast<ULONG>(piece_.size()), &written_);
  }
  WireErrorTakeObject(hr_, &error_);
}

void AheadWriteJob::Finish(std::shared_ptr<AheadWriteJob> job) {
  RpcLoop::Instance().Post([finished = std::move(job)] { finished->done_->fulfill(); });
}
