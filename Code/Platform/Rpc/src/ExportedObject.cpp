// Serving an exported object: the call is read on the I/O thread, run on the object's apartment, and its
// results written back on the I/O thread once the apartment has finished with them.
#include "ExportedObject.h"

#include "CallerScope.h"
#include "StubDispatch.h"

#include <ComRuntime/RemoteHooks.h>
#include <Com/OleAuto.h>

#include <cstring>

namespace {

kj::ArrayPtr<const kj::byte> Text(BSTR text) {
  if (!text) return nullptr;
  return kj::arrayPtr(reinterpret_cast<const kj::byte*>(text), SysStringLen(text) * sizeof(OLECHAR));
}

// One call between the I/O thread and the object's apartment.
struct CallJob {
  std::shared_ptr<ExportedRef> ref;
  std::shared_ptr<CvCallerIdentity> peer;
  GUID iid{};
  uint16_t method = 0;
  WireValues args;
  WireValues results;
  WireError error;
  HRESULT hr = E_UNEXPECTED;
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> done;
  ~CallJob() { WireErrorClear(&error); }
};

void RunOnApartment(void* context) {
  auto* job = static_cast<std::shared_ptr<CallJob>*>(context);
  CallJob& call = **job;
  {
    CallerScope scope(call.peer.get());
    call.hr = StubDispatch(call.ref->Object(), call.iid, call.method, call.args, &call.results, &call.error);
  }
  call.args.clear();  // the peer's proxies the call received are let go here, as a direct call would
  auto done = kj::mv(call.done);
  delete job;
  done->fulfill();
}

void WriteError(const WireError& error, cvwire::ErrorRecord::Builder out) {
  out.setPresent(error.present);
  if (!error.present) return;
  out.setCode(error.info.wCode);
  out.setScode(error.info.scode);
  out.setHelpContext(error.info.dwHelpContext);
  out.setSource(Text(error.info.bstrSource));
  out.setDescription(Text(error.info.bstrDescription));
  out.setHelpFile(Text(error.info.bstrHelpFile));
}

class ExportedObject final : public cvwire::ComObject::Server {
 public:
  ExportedObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer)
      : ref_(std::move(ref)), peer_(std::move(peer)) {}

  kj::Promise<void> call(CallContext context) override {
    auto job = std::make_shared<CallJob>();
    job->ref = ref_;
    job->peer = peer_;
    HRESULT hr = ReadCall(context.getParams(), job.get(), peer_);
    if (FAILED(hr)) {
      context.getResults().setHr(hr);
      return kj::READY_NOW;
    }
    auto paf = kj::newPromiseAndCrossThreadFulfiller<void>();
    job->done = kj::mv(paf.fulfiller);
    auto* posted = new std::shared_ptr<CallJob>(job);
    if (!CvPostToApartment(ref_->Apartment(), &RunOnApartment, posted)) {
      delete posted;
      context.getResults().setHr(RPC_E_DISCONNECTED);
      return kj::READY_NOW;
    }
    return paf.promise.then([this, context = kj::mv(context), job]() mutable {
      WriteResults(*job, context.getResults());
    });
  }

 private:
  static HRESULT ReadCall(cvwire::ComObject::CallParams::Reader params, CallJob* job,
                          const std::shared_ptr<CvCallerIdentity>& peer) {
    if (params.getIid().size() != sizeof(GUID)) return RPC_X_BAD_STUB_DATA;
    std::memcpy(&job->iid, params.getIid().begin(), sizeof(GUID));
    job->method = params.getMethod();
    auto args = params.getArgs();
    job->args.resize(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      HRESULT hr = WireRead(args[i], &job->args[i], peer);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  void WriteResults(const CallJob& job, cvwire::ComObject::CallResults::Builder out) {
    out.setHr(job.hr);
    auto results = out.initResults(static_cast<unsigned>(job.results.size()));
    for (size_t i = 0; i < job.results.size(); ++i) WireWrite(job.results[i], results[i], peer_);
    WriteError(job.error, out.initError());
  }

  std::shared_ptr<ExportedRef> ref_;
  std::shared_ptr<CvCallerIdentity> peer_;
};

}  // namespace

cvwire::ComObject::Client ExportObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer) {
  return kj::heap<ExportedObject>(std::move(ref), std::move(peer));
}
