// Serving an exported object: the call is read on the I/O thread, run on the object's apartment, and its
// results written back on the I/O thread once the apartment has finished with them.
#include "ExportedObject.h"

#include "AheadWindow.h"
#include "AheadWriteJob.h"
#include "AheadWriteStrand.h"
#include "CallerNumbers.h"
#include "CallerScope.h"
#include "PeerRecord.h"
#include "RpcLoop.h"
#include "StubDispatch.h"

#include <ComRuntime/RemoteHooks.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

kj::ArrayPtr<const kj::byte> Text(BSTR text) {
  if (!text) return nullptr;
  return kj::arrayPtr(reinterpret_cast<const kj::byte*>(text), SysStringLen(text) * sizeof(OLECHAR));
}

// One call between the I/O thread and the object's apartment.
struct CallJob {
  std::shared_ptr<ExportedRef> ref;
  std::shared_ptr<CvCallerIdentity> peer;
  std::shared_ptr<PeerRecord> record;  // of the peer's connection
  GUID iid{};
  uint16_t method = 0;
  uint64_t caller = 0;  // the peer's calling apartment, by the number the peer gave it (0: not named)
  WireValues args;
  WireValues results;
  WireError error;
  CallOrigin origin;         // of the object called
  PeerFaces::Answers faces;  // the interfaces the objects among the results answer, of those the peer asks for
  HRESULT hr = E_UNEXPECTED;
  // Runs on the object's own apartment (ref->CallApartment()), past the proxy of it that ref holds; else through
  // ref's object on ref's apartment.
  bool direct = true;
  kj::Own<kj::PromiseFulfiller<void>> done;  // I/O thread
  ~CallJob() { WireErrorClear(&error); }
  CvApartment* CallApartment() const { return direct ? ref->CallApartment() : ref->Apartment(); }
};

void RunOnApartment(void* context) {
  std::unique_ptr<std::shared_ptr<CallJob>> job(static_cast<std::shared_ptr<CallJob>*>(context));
  CallJob& call = **job;
  {
    CallerScope scope(call.peer.get());
    // Only what this call leaves goes back; the error object the apartment's thread had pending (a call of its own
    // it serves this one from, while it waits) is its own again afterwards.
    ComPtr<IErrorInfo> pending;
    GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&pending));
    ComPtr<IUnknown> object;
    // A caller whose account was disabled or removed since it connected is refused here, at its next call.
    call.hr = CvAdmitCaller(*call.peer);
    if (SUCCEEDED(call.hr) && call.direct) call.hr = call.ref->CallObject(&object);
    if (SUCCEEDED(call.hr)) {
      call.hr = StubDispatch(call.direct ? object.Get() : call.ref->Object(), call.iid, call.method, call.args,
                             &call.results, &call.error);
    }
    // A reply the peer would not read would end the connection: it answers with the failure instead.
    if (const size_t bytes = SUCCEEDED(call.hr) ? WireByteSize(call.results) : 0; bytes > kWireMostCallBytes) {
      call.results.clear();
      call.hr = WireTooLargeToCarry(bytes, true);
    }
    WireErrorTakeObject(call.hr, &call.error);
    SetErrorInfo(0, pending.Get());
    if (SUCCEEDED(call.hr)) {
      const bool askedInterface = call.iid == IID_IUnknown && call.method == kMethodQueryInterface;
      PeerFaces& faces = call.record->Faces();
      if (askedInterface) faces.Learn(call.origin, call.args[0].guid);
      call.faces = faces.Of(CallOrigin{call.iid, call.method}, call.results);
    }
  }
  call.args.clear();  // the peer's proxies the call received are let go here, as a direct call would
  // Handed back through the loop's own queue: one wake-up of the I/O thread, none when it is awake already.
  RpcLoop::Instance().Post([finished = std::move(*job)] { finished->done->fulfill(); });
}

void WriteError(bool present, const EXCEPINFO& info, cvwire::ErrorRecord::Builder out) {
  out.setPresent(present);
  if (!present) return;
  out.setCode(info.wCode);
  out.setScode(info.scode);
  out.setHelpContext(info.dwHelpContext);
  out.setSource(Text(info.bstrSource));
  out.setDescription(Text(info.bstrDescription));
  out.setHelpFile(Text(info.bstrHelpFile));
}

// The error object of a reply (its record and the GUID of its interface) from error.
void WriteErrorObject(const WireError& error, cvwire::ComObject::CallResults::Builder out) {
  WriteError(error.object, error.objectInfo, out.initErrorObject());
  if (error.object) {
    out.getErrorObject().setGuid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&error.objectGuid), sizeof(GUID)));
  }
}

class ExportedObject;

// The live exports (I/O thread only): one capability per object identity and connection, so the peer sees
// one object as one capability (and so one proxy); and the capabilities' hooks, so that an object of ours
// that comes back is recognised as itself.
struct ExportTables {
  std::map<std::pair<const CvCallerIdentity*, IUnknown*>, ExportedObject*> byObject;
  std::map<const capnp::ClientHook*, ExportedObject*> byHook;
};
std::atomic<size_t> g_exportedObjects{0};
std::atomic<size_t> g_heldCalls{0};

// A call's wait for the releases before it (none: null), counted while it lasts.
kj::Maybe<kj::Promise<void>> Counted(kj::Maybe<kj::Promise<void>> gate) {
  KJ_IF_MAYBE(waiting, gate) {
    ++g_heldCalls;
    return waiting->attach(kj::defer([] { --g_heldCalls; }));
  }
  return nullptr;
}

ExportTables& Exports() {
  static auto* tables = new ExportTables;
  return *tables;
}

const capnp::ClientHook* HookOf(cvwire::ComObject::Client& cap) {
  return capnp::ClientHook::from(cvwire::ComObject::Client(cap)).get();
}

class ExportedObject final : public cvwire::ComObject::Server {
 public:
  ExportedObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer)
      : ref_(std::move(ref)),
        peer_(std::move(peer)),
        record_(PeerRecord::Of(peer_)),
        key_{peer_.get(), ref_->Identity()} {
    Exports().byObject[key_] = this;
    ++g_exportedObjects;
  }
  // The peer let the capability go (or its connection ended): the calls its apartments that had the object make
  // after this wait until the object's reference has been let go on its apartment.
  ~ExportedObject() {
    if (ref_) ref_->DepartThrough(record_->Gate(), holdsUp_);
    Forget();
    --g_exportedObjects;
  }
  // The object was disconnected: its reference goes (in-flight calls keep theirs until they end).
  void Disconnect() {
    Forget();
    ref_->ForgetConnection();
    ref_.reset();
  }
  // The first capability made for this server: its hook is the one every later capability shares.
  void Remember(cvwire::ComObject::Client& cap) {
    hook_ = HookOf(cap);
    Exports().byHook[hook_] = this;
  }
  cvwire::ComObject::Client Capability() { return thisCap().castAs<cvwire::ComObject>(); }
  const std::shared_ptr<ExportedRef>& Ref() const { return ref_; }
  // Whether the object the server is keyed by is still the one its reference reaches.
  bool ReachesItsObject() const { return ref_ && ref_->ReachesIdentity(); }
  // The object came to the peer in a reply of origin's method: kept unless an earlier reply brought it.
  void NoteOrigin(const CallOrigin& origin) {
    if (origin_.iid == IID_NULL) origin_ = origin;
  }
  // The object was handed to the peer's apartment numbered caller (0: not named, or not in a reply).
  void NoteReceiver(uint64_t caller) { holdsUp_.Note(caller); }

  kj::Promise<void> call(CallContext context) override {
    auto params = context.getParams();
    const uint64_t caller = CallerNumbers::FromPeer(peer_->pid, params.getCallerProcess(), params.getCaller());
    holdsUp_.Note(caller);
    kj::Maybe<kj::Promise<void>> gate = Counted(record_->Gate()->Pending(caller));
    if (params.getAhead() && params.getIid().size() == sizeof(GUID)) {
      GUID iid;
      std::memcpy(&iid, params.getIid().begin(), sizeof(GUID));
      if (AheadWindow::Carries(iid, params.getMethod())) return ServeAhead(kj::mv(context), kj::mv(gate));
    }
    KJ_IF_MAYBE(released, gate) {
      return released->then(
          [this, caller, context = kj::mv(context)]() mutable { return Serve(kj::mv(context), caller); });
    }
    return Serve(kj::mv(context), caller);
  }

 private:
  // A write sent ahead goes to the object's strand (AheadWriteStrand) in the order it came: at once, or once the
  // releases that came before it have run (then the later writes wait their turn behind it).
  kj::Promise<void> ServeAhead(CallContext context, kj::Maybe<kj::Promise<void>> gate) {
    std::shared_ptr<AheadWriteJob> job;
    const HRESULT read = ref_ ? AheadWriteJob::Read(context.getParams(), ref_, peer_, &job) : CO_E_OBJNOTCONNECTED;
    if (FAILED(read)) {
      context.getResults().setHr(read);
      return kj::READY_NOW;
    }
    if (!strand_) strand_ = std::make_shared<AheadWriteStrand>();
    auto paf = kj::newPromiseAndFulfiller<void>();
    job->SetDone(kj::mv(paf.fulfiller));
    auto queue = [strand = strand_, job] {
      if (!strand->Queue(job, job->Apartment())) {
        job->Refuse(RPC_E_DISCONNECTED);
        AheadWriteJob::Finish(job);
      }
    };
    if (gate == nullptr && aheadGate_ == nullptr) {
      queue();
    } else {
      kj::Promise<void> ready = kj::READY_NOW;
      KJ_IF_MAYBE(before, aheadGate_) { ready = before->addBranch(); }
      KJ_IF_MAYBE(released, gate) {
        ready = ready.then([released = kj::mv(*released)]() mutable { return kj::mv(released); });
      }
      aheadGate_ = ready.then(kj::mv(queue)).fork();
    }
    return paf.promise.then([job, context = kj::mv(context)]() mutable {
      auto out = context.getResults();
      out.setHr(job->Code());
      out.initResults(1)[0].setUi4(job->Written());
      WriteErrorObject(job->Error(), out);
    });
  }

  kj::Promise<void> Serve(CallContext context, uint64_t caller) {
    // The caller waited for its writes' replies before this call: it knows their failures.
    if (strand_) strand_->Resume();
    if (!ref_) {
      context.getResults().setHr(CO_E_OBJNOTCONNECTED);
      return kj::READY_NOW;
    }
    auto job = std::make_shared<CallJob>();
    job->ref = ref_;
    job->peer = peer_;
    job->record = record_;
    job->origin = origin_;
    job->caller = caller;
    HRESULT hr = ReadCall(context.getParams(), job.get(), peer_);
    if (SUCCEEDED(hr) && job->ref->CallsPastProxy() &&
        !ArgumentsReach(job->args, job->ref->CallApartment())) {
      // An object of this process among the arguments that the object's apartment cannot be handed: the call goes
      // through the proxy, from the proxy's apartment, which can. (A reference that is no proxy has no other way.)
      job->direct = false;
      hr = ReadCall(context.getParams(), job.get(), peer_);
    }
    if (FAILED(hr)) {
      context.getResults().setHr(hr);
      return kj::READY_NOW;
    }
    auto paf = kj::newPromiseAndFulfiller<void>();
    job->done = kj::mv(paf.fulfiller);
    // TODO(robustness): an STA whose thread ends without leaving its apartment drops the item unrun (one that
    // leaves it runs every item posted before its end), and the peer's call then waits until its connection ends;
    // the runtime's queue needs a way to report dropped items.
    auto* posted = new std::shared_ptr<CallJob>(job);
    if (!CvPostToApartment(job->CallApartment(), &RunOnApartment, posted)) {
      delete posted;
      context.getResults().setHr(job->direct ? ref_->NotPostedCode() : RPC_E_DISCONNECTED);
      return kj::READY_NOW;
    }
    return paf.promise.then([this, context = kj::mv(context), job]() mutable {
      WriteResults(*job, context.getResults());
      job.reset();  // what the call held goes now, not when the peer finishes with the answer
    });
  }

  static HRESULT ReadCall(cvwire::ComObject::CallParams::Reader params, CallJob* job,
                          const std::shared_ptr<CvCallerIdentity>& peer) {
    if (params.getIid().size() != sizeof(GUID)) return kBadStubData;
    std::memcpy(&job->iid, params.getIid().begin(), sizeof(GUID));
    job->method = params.getMethod();
    auto args = params.getArgs();
    job->args.clear();
    job->args.resize(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      HRESULT hr = WireRead(args[i], &job->args[i], ImportScope{peer, job->CallApartment()});
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Whether every object of this process among values (at any depth) can be handed to a call running on where.
  static bool ArgumentsReach(const WireValues& values, const CvApartment* where) {
    for (const WireValue& value : values) {
      if (value.exported && !value.imported && !value.exported->Reaches(where)) return false;
      if (!ArgumentsReach(value.elements, where)) return false;
    }
    return true;
  }

  void WriteResults(const CallJob& job, cvwire::ComObject::CallResults::Builder out) {
    out.setHr(job.hr);
    auto results = out.initResults(static_cast<unsigned>(job.results.size()));
    const CallOrigin origin{job.iid, job.method, job.caller};
    for (size_t i = 0; i < job.results.size(); ++i) WireWrite(job.results[i], results[i], peer_, &origin);
    WriteError(job.error.present, job.error.info, out.initError());
    WriteErrorObject(job.error, out);
    WriteFaces(job.faces, out);
  }

  static void WriteFaces(const PeerFaces::Answers& faces, cvwire::ComObject::CallResults::Builder out) {
    if (faces.empty()) return;
    auto list = out.initFaces(static_cast<unsigned>(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) {
      list[i].setResult(faces[i].first);
      const std::vector<GUID>& iids = faces[i].second;
      list[i].setIids(kj::arrayPtr(reinterpret_cast<const kj::byte*>(iids.data()), iids.size() * sizeof(GUID)));
    }
  }

  // Out of the tables (once): no later export or returning capability finds this one.
  void Forget() {
    auto& exports = Exports();
    auto object = exports.byObject.find(key_);
    if (object != exports.byObject.end() && object->second == this) exports.byObject.erase(object);
    auto hook = hook_ ? exports.byHook.find(hook_) : exports.byHook.end();
    if (hook != exports.byHook.end() && hook->second == this) exports.byHook.erase(hook);
  }

  std::shared_ptr<ExportedRef> ref_;  // null once disconnected
  std::shared_ptr<CvCallerIdentity> peer_;
  std::shared_ptr<PeerRecord> record_;
  std::pair<const CvCallerIdentity*, IUnknown*> key_;
  const capnp::ClientHook* hook_ = nullptr;
  // The method whose reply first brought the object to the peer (I/O thread); none while the iid is null.
  CallOrigin origin_;
  // The peer's apartments whose later calls wait for the release of this capability (I/O thread).
  DepartureScope holdsUp_;
  // The writes sent ahead (I/O thread): their strand, made with the first; and once one had to wait for a release,
  // the moment the last of them was queued, which the later ones wait for.
  std::shared_ptr<AheadWriteStrand> strand_;
  kj::Maybe<kj::ForkedPromise<void>> aheadGate_;
};

}  // namespace

cvwire::ComObject::Client ExportObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer,
                                       const CallOrigin* origin) {
  auto& exports = Exports();
  auto found = exports.byObject.find({peer.get(), ref->Identity()});
  ExportedObject* server = found != exports.byObject.end() ? found->second : nullptr;
  if (server && !server->ReachesItsObject()) {
    // The object that server was made for is gone (its apartment ended) and this one took its address: it gets a
    // capability of its own. The old one keeps its hook (the peer may still send it back) and answers as before.
    exports.byObject.erase(found);
    server = nullptr;
  }
  // A capability the peer holds already: ref is let go on its apartment.
  cvwire::ComObject::Client cap = server ? server->Capability() : nullptr;
  if (!server) {
    auto made = kj::heap<ExportedObject>(std::move(ref), std::move(peer));
    server = made.get();
    cap = kj::mv(made);
    server->Remember(cap);
  }
  if (origin) server->NoteOrigin(*origin);
  server->NoteReceiver(origin ? origin->caller : 0);
  return cap;
}

void DisconnectExportsOf(IUnknown* identity) {
  RpcLoop::Instance().Run([identity] {
    auto& exports = Exports();
    std::vector<ExportedObject*> serving;
    for (auto& [key, object] : exports.byObject) {
      if (key.second == identity) serving.push_back(object);
    }
    for (ExportedObject* object : serving) object->Disconnect();
  });
}

std::shared_ptr<ExportedRef> OwnExportBehind(cvwire::ComObject::Client& cap) {
  auto& exports = Exports();
  auto found = exports.byHook.find(HookOf(cap));
  return found == exports.byHook.end() ? nullptr : found->second->Ref();
}

size_t ExportedObjectCount() { return g_exportedObjects; }

size_t HeldCallCount() { return g_heldCalls; }
