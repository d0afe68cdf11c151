// The client side of calls to another process's object.
#include "RemoteObject.h"

#include "AheadWindow.h"
#include "ByRefSlot.h"
#include "CallerNumbers.h"
#include "GeneratedCalls.h"
#include "HeldReplies.h"
#include "LocalActivation.h"
#include "RpcLoop.h"

#include <ComRuntime/Apartments.h>
#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/RemoteHooks.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Com/OleAuto.h>
#include <Sync/Sync.h>

#include <atomic>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// Asked of a proxy to find the proxy object behind an interface pointer; never answered by other objects.
constexpr IID IID_CvRemoteObject = {0x5e4e2f61, 0x8d0b, 0x4c3e, {0x9a, 0x51, 0x21, 0x7b, 0x0c, 0x3d, 0x44, 0x90}};

kj::ArrayPtr<const kj::byte> GuidBytes(const GUID& guid) {
  return kj::arrayPtr(reinterpret_cast<const kj::byte*>(&guid), sizeof guid);
}

BSTR ReadText(capnp::Data::Reader data) {
  if (data.size() == 0 || data.size() % 2) return nullptr;
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(data.begin()), static_cast<UINT>(data.size() / 2));
}

// False when the record is absent.
bool ReadError(cvwire::ErrorRecord::Reader in, EXCEPINFO* out) {
  if (!in.getPresent()) return false;
  out->wCode = static_cast<WORD>(in.getCode());
  out->scode = in.getScode();
  out->dwHelpContext = in.getHelpContext();
  out->bstrSource = ReadText(in.getSource());
  out->bstrDescription = ReadText(in.getDescription());
  out->bstrHelpFile = ReadText(in.getHelpFile());
  return true;
}

// The error object a reply carries (its record and the GUID of its interface) into error.
template <class Response>
void ReadErrorObject(Response& response, WireError* error) {
  error->object = ReadError(response.getErrorObject(), &error->objectInfo);
  auto guid = response.getErrorObject().getGuid();
  if (error->object && guid.size() == sizeof(GUID)) std::memcpy(&error->objectGuid, guid.begin(), sizeof(GUID));
}

// A call in flight: filled on the I/O thread, read by the caller once done is signalled. Signalling done is the
// I/O thread's last touch of the record (the event outlives the signal: SetEvent holds its own reference), so the
// caller may let it go as soon as its wait returns.
struct Pending {
  HANDLE done = nullptr;
  HRESULT hr = RPC_E_DISCONNECTED;
  WireValues* results;
  WireError* error;

  // The caller blocks in its apartment's own wait, which serves the calls that come to it meanwhile: a polling
  // caller would take the processor from the threads that make its answer when the machine is busy.
  void Wait() { CvWaitServingCalls(done); }

  void Take(capnp::Response<cvwire::ComObject::CallResults>& response, const ImportScope& scope) {
    hr = response.getHr();
    auto list = response.getResults();
    results->resize(list.size());
    for (size_t i = 0; i < list.size() && SUCCEEDED(hr); ++i) {
      const HRESULT read = WireRead(list[i], &(*results)[i], scope);
      if (FAILED(read)) hr = read;
    }
    TakeFaces(response.getFaces());
    error->present = ReadError(response.getError(), &error->info);
    ReadErrorObject(response, error);
    Finish();
  }
  // The interfaces the objects among the results answer go to their proxies.
  void TakeFaces(capnp::List<cvwire::Faces>::Reader faces) {
    for (auto entry : faces) {
      const auto iids = entry.getIids();
      if (entry.getResult() >= results->size() || iids.size() % sizeof(GUID)) continue;
      const WireValue& value = (*results)[entry.getResult()];
      RemoteObject* proxy = value.imported ? RemoteObject::From(value.imported.Get()) : nullptr;
      if (!proxy) continue;
      std::vector<GUID> answered(iids.size() / sizeof(GUID));
      std::memcpy(answered.data(), iids.begin(), iids.size());
      proxy->Answers(answered.data(), answered.size());
    }
  }
  void Fail(HRESULT failure) {
    hr = failure;
    Finish();
  }
  void Finish() { SetEvent(done); }
};

// The live proxies by their capability's hook and apartment (I/O thread only).
using ProxyKey = std::pair<const void*, const CvApartment*>;
std::map<ProxyKey, RemoteObject*>& LiveProxies() {
  static auto* proxies = new std::map<ProxyKey, RemoteObject*>;
  return *proxies;
}

// True when the calling thread is in apartment (the reference taken to ask is given back at once).
bool CallerIsIn(const CvApartment* apartment) {
  CvApartment* here = CvAcquireCurrentApartment();
  CvReleaseApartment(here);
  return here == apartment;
}

// The final releases of proxies made for another apartment in this process so far (see CallerNumbers).
std::atomic<uint64_t> g_releasesForOthers{0};

// The calling thread's record of the numbers its calls name it by.
CallerNumbers& ThisThreadsNumbers() {
  thread_local CallerNumbers numbers;
  return numbers;
}

// This process's ID, by which the peer tells the apartment numbers this process gives from those of a process a
// call is passed on for. A forked child keeps its parent's: its calls then count as not named.
int32_t ThisProcess() {
  static const int32_t self = static_cast<int32_t>(getpid());
  return self;
}

// Names the calling apartment on a request: its number (0: not named) with this process, which the peer checks the
// number against (CallerNumbers::FromPeer): a number sent without it counts as not named.
template <class Request>
void NameCaller(Request& request, uint64_t caller) {
  request.setCaller(caller);
  request.setCallerProcess(ThisProcess());
}

// True when the calling thread is in a single-threaded apartment.
bool CallerIsSingleThreaded() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}

// An answer to a question about the object that the connection gave rather than the object: the connection is
// gone, or the server refused the caller (an account disabled or removed since it connected). The next question
// may be answered otherwise.
bool IsTheConnectionsAnswer(HRESULT hr) { return hr == RPC_E_DISCONNECTED || hr == E_ACCESSDENIED; }

}  // namespace

RemoteObject::RemoteObject(cvwire::ComObject::Client cap, std::shared_ptr<CvCallerIdentity> peer, CvApartment* home)
    : cap_(kj::mv(cap)), home_(home), peer_(std::move(peer)) {
  CvAddRefApartment(home_);
}

ComPtr<IUnknown> RemoteObject::Import(cvwire::ComObject::Client cap, std::shared_ptr<CvCallerIdentity> peer,
                                      CvApartment* home) {
  const void* hook = capnp::ClientHook::from(cvwire::ComObject::Client(cap)).get();
  auto& live = LiveProxies();
  ComPtr<IUnknown> proxy;
  auto found = live.find({hook, home});
  if (found != live.end() && found->second->AddRefIfAlive()) {
    proxy.Attach(static_cast<IClassFactory*>(found->second));
    return proxy;
  }
  auto* made = new RemoteObject(kj::mv(cap), std::move(peer), home);
  made->hook_ = hook;
  live[{hook, home}] = made;
  proxy.Attach(static_cast<IClassFactory*>(made));
  return proxy;
}

RemoteObject::~RemoteObject() {
  HeldReplies::Instance().Release(peer_.get());  // the peer sees the finish of a kept reply before the release
  for (const Generated& g : generated_) g.destroy(g.proxy);
  auto& live = LiveProxies();
  auto found = live.find({hook_, home_});
  if (found != live.end() && found->second == this) live.erase(found);
  CvReleaseApartment(home_);
}

bool RemoteObject::AddRefIfAlive() {
  ULONG refs = refs_.load();
  while (refs != 0) {
    if (refs_.compare_exchange_weak(refs, refs + 1)) return true;
  }
  return false;
}

RemoteObject* RemoteObject::From(IUnknown* p) {
  RemoteObject* remote = nullptr;
  if (!p || FAILED(p->QueryInterface(IID_CvRemoteObject, reinterpret_cast<void**>(&remote)))) return nullptr;
  return remote;  // no reference: QueryInterface for this IID adds none
}

cvwire::ComObject::Client RemoteObject::CapabilityOf(IUnknown* proxy) { return From(proxy)->cap_; }

ComPtr<IUnknown> RemoteObject::Identity() { return ComPtr<IUnknown>(static_cast<IClassFactory*>(this)); }

HRESULT RemoteObject::Call(REFIID iid, uint16_t method, const WireValues& args, WireValues* results,
                           WireError* error) {
  if (!CallerIsIn(home_)) return RPC_E_WRONG_THREAD;
  // A message the peer would not read would end the connection: such a call is refused here and never goes.
  if (const size_t bytes = WireByteSize(args); bytes > kWireMostCallBytes) return WireTooLargeToCarry(bytes);
  AheadWindow::Settle();  // no call overtakes the writes this thread sent ahead
  Pending pending{CreateEventW(nullptr, TRUE, FALSE, nullptr), RPC_E_DISCONNECTED, results, error};
  if (!pending.done) return E_OUTOFMEMORY;
  // The caller's arguments stay where they are until the reply has come: the caller waits for it.
  RpcLoop& loop = RpcLoop::Instance();
  const uint64_t releases = g_releasesForOthers.load(std::memory_order_acquire);
  const uint64_t caller = ThisThreadsNumbers().ForCall(CvApartmentSerial(home_), peer_.get(), releases);
  loop.Post([&] {
    try {
      auto request = cap_.callRequest();
      request.setIid(GuidBytes(iid));
      request.setMethod(method);
      NameCaller(request, caller);
      auto list = request.initArgs(static_cast<unsigned>(args.size()));
      for (size_t i = 0; i < args.size(); ++i) WireWrite(args[i], list[i], peer_);
      loop.Detach(request.send().then(
          [&pending, scope = ImportScope{peer_, home_}](auto&& response) {
            pending.Take(response, scope);
            HeldReplies::Instance().Hold(scope.peer.get(), kj::mv(response));
          },
          [&pending](kj::Exception&&) { pending.Fail(RPC_E_DISCONNECTED); }));
      HeldReplies::Instance().Release(peer_.get());  // the last reply's finish goes right behind this request
    } catch (...) {
      pending.Fail(RPC_E_DISCONNECTED);
      throw;
    }
  });
  pending.Wait();
  CloseHandle(pending.done);
  if (pending.hr != RPC_E_DISCONNECTED) ThisThreadsNumbers().Answered(peer_.get(), releases);
  WireErrorPublishObject(pending.hr, *error);  // on the caller's thread, as a direct call leaves it
  return pending.hr;
}

const HRESULT* RemoteObject::Known(REFIID iid) const {
  for (const auto& answer : answers_) {
    if (answer.first == iid) return &answer.second;
  }
  return nullptr;
}

void RemoteObject::Remember(REFIID iid, HRESULT hr) {
  if (!Known(iid)) answers_.emplace_back(iid, hr);
}

HRESULT RemoteObject::Supports(REFIID iid) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const HRESULT* known = Known(iid)) return *known;
  }
  WireValues results;
  WireError error;
  const HRESULT hr = Call(IID_IUnknown, kMethodQueryInterface, {WireGuid(iid)}, &results, &error);
  WireErrorClear(&error);
  if (IsTheConnectionsAnswer(hr)) return hr;  // not remembered: it is not the object's
  std::lock_guard<std::mutex> lock(mutex_);
  Remember(iid, hr);
  return hr;
}

void RemoteObject::Answers(const GUID* iids, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < count; ++i) Remember(iids[i], S_OK);
}

HRESULT RemoteObject::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_CvRemoteObject) {
    *ppv = this;
    return S_OK;
  }
  void* itf = nullptr;
  if (iid == IID_IUnknown) itf = static_cast<IClassFactory*>(this);
  else if (iid == IID_IMultiQI) itf = static_cast<IMultiQI*>(this);
  else if (iid == IID_IClientSecurity) itf = static_cast<IClientSecurity*>(this);
  else if (iid == IID_IClassFactory || iid == IID_IDispatch) {
    const HRESULT hr = Supports(iid);
    if (FAILED(hr)) return IsTheConnectionsAnswer(hr) ? hr : E_NOINTERFACE;
    itf = iid == IID_IDispatch ? static_cast<void*>(static_cast<IDispatch*>(this))
                               : static_cast<void*>(static_cast<IClassFactory*>(this));
  }
  else {
    CvWxEntry entry;
    if (!CvWxFind(iid, &entry)) return E_NOINTERFACE;  // no module of this process can carry its calls
    const HRESULT hr = Supports(iid);
    if (FAILED(hr)) return IsTheConnectionsAnswer(hr) ? hr : E_NOINTERFACE;
    itf = GeneratedProxy(iid);
    if (!itf) return E_OUTOFMEMORY;
  }
  AddRef();
  *ppv = itf;
  return S_OK;
}

void* RemoteObject::GeneratedProxy(REFIID iid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Generated& g : generated_) {
    if (g.iid == iid) return g.proxy;
  }
  CvWxEntry entry;
  if (!CvWxFind(iid, &entry)) return nullptr;
  void* proxy = entry.make(this);
  if (proxy) generated_.push_back({iid, proxy, entry.destroy});
  return proxy;
}

HRESULT RemoteObject::WxCall(REFIID iid, unsigned method, const VARIANT* args, unsigned count,
                             CvWxValues* results) {
  if (AheadWindow::Carries(iid, method) && IsWriteOfManyPieces(args, count)) {
    return WriteInPieces(iid, method, args, results);
  }
  if (AheadWindow::Carries(iid, method)) {
    bool sent = false;
    const HRESULT ahead = WriteAhead(iid, args, count, results, &sent);
    if (sent) return ahead;
  }
  // A write sent ahead that failed is this call's answer: the caller learns of it before anything else.
  HRESULT failed = ReportAheadFailures();
  if (FAILED(failed)) return failed;
  WireValues in;
  HRESULT hr = ValuesToWire(args, count, &in);
  if (FAILED(hr)) return hr;
  WireValues out;
  WireError error;
  hr = Call(iid, static_cast<uint16_t>(method), in, &out, &error);
  WireErrorClear(&error);
  const HRESULT read = WireToValues(out, results);
  if (FAILED(read)) {
    results->Clear();
    return read;
  }
  return hr;
}

// A stream's Write (the generated proxy's [in] values: the bytes as an array, then their count) of more than one
// piece carries.
bool RemoteObject::IsWriteOfManyPieces(const VARIANT* args, unsigned count) {
  return count == 2 && args[0].vt == (VT_ARRAY | VT_UI1) && args[1].vt == VT_UI4 && args[0].parray &&
         args[0].parray->cDims == 1 && args[0].parray->rgsabound[0].cElements == args[1].ulVal &&
         args[1].ulVal > kWireWritePieceBytes;
}

// The write as one write per piece, in order, each as any write goes (sent ahead where the thread may): the stream
// takes the same bytes. It ends at the first piece that fails or is taken short; its count is what was written.
HRESULT RemoteObject::WriteInPieces(REFIID iid, unsigned method, const VARIANT* args, CvWxValues* results) {
  const auto* bytes = static_cast<const uint8_t*>(args[0].parray->pvData);
  const ULONG length = args[1].ulVal;
  ULONG written = 0;
  HRESULT hr = S_OK;
  while (written < length && SUCCEEDED(hr)) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(kWireWritePieceBytes, length - written));
    VARIANT pieceArgs[2];
    pieceArgs[0].vt = VT_ARRAY | VT_UI1;
    pieceArgs[0].parray = SafeArrayCreateVector(VT_UI1, 0, piece);
    if (!pieceArgs[0].parray) return E_OUTOFMEMORY;
    std::memcpy(pieceArgs[0].parray->pvData, bytes + written, piece);
    pieceArgs[1].vt = VT_UI4;
    pieceArgs[1].ulVal = piece;
    CvWxValues pieceResults;
    hr = WxCall(iid, method, pieceArgs, 2, &pieceResults);
    VariantClear(&pieceArgs[0]);  // empty when the write took the array over
    const ULONG took = SUCCEEDED(hr) && pieceResults.Is(0, VT_UI4) ? pieceResults.v[0].ulVal : 0;
    written += took;
    if (SUCCEEDED(hr) && took < piece) break;
  }
  results->Clear();
  VARIANT count;
  count.vt = VT_UI4;
  count.ulVal = written;
  results->Put(&count);
  return hr;
}

HRESULT RemoteObject::ReportAheadFailures() {
  if (!CallerIsIn(home_)) return S_OK;  // the call itself fails with RPC_E_WRONG_THREAD
  AheadWindow::Settle();
  HRESULT hr = AheadWindow::ReportAbandoned();
  if (FAILED(hr)) return hr;
  std::shared_ptr<AheadFailure> failures;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failures = ahead_;
  }
  return failures ? failures->Report() : S_OK;
}

std::shared_ptr<AheadFailure> RemoteObject::AheadFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ahead_) ahead_ = std::make_shared<AheadFailure>();
  return ahead_;
}

HRESULT RemoteObject::WriteAhead(REFIID iid, const VARIANT* args, unsigned count, CvWxValues* results,
                                 bool* sent) {
  *sent = false;
  // The generated proxy's [in] values: the piece as an array of bytes, then its length.
  if (count != 2 || args[0].vt != (VT_ARRAY | VT_UI1) || args[1].vt != VT_UI4 || !CallerIsIn(home_)) return S_OK;
  // Only from a single-threaded apartment: the proxy's kept failure is one for all its callers, so in the
  // multithreaded apartment another thread's call could be told of it and this thread's work committed whole.
  if (!CallerIsSingleThreaded()) return S_OK;
  const SAFEARRAY* piece = args[0].parray;
  const ULONG length = args[1].ulVal;
  if (!piece || piece->cDims != 1 || piece->rgsabound[0].cElements != length || (length && !piece->pvData)) {
    return S_OK;
  }
  std::shared_ptr<AheadFailure> failures = AheadFailures();
  // After a failure was reported the next write waits for its reply: the server takes writes again then.
  if (failures->TakeResend()) return S_OK;
  *sent = true;
  AheadWindow::MakeRoom();
  if (failures->Failed() || AheadWindow::HasAbandoned()) {
    const HRESULT failed = ReportAheadFailures();
    if (FAILED(failed)) return failed;
  }
  auto call = std::make_shared<AheadWindow::Call>();
  if (!call->Made()) return E_OUTOFMEMORY;
  // The generated proxy's array of the piece is taken over (its [in] value left empty, which the proxy only
  // clears), so the piece is not copied again: the message refers to it, and it lives until the reply has come (so
  // also until the message has been written).
  auto& value = const_cast<VARIANT&>(args[0]);
  std::shared_ptr<SAFEARRAY> bytes(value.parray, [](SAFEARRAY* array) { SafeArrayDestroy(array); });
  value.parray = nullptr;
  value.vt = VT_EMPTY;
  RpcLoop& loop = RpcLoop::Instance();
  const uint64_t caller = ThisThreadsNumbers().ForCall(CvApartmentSerial(home_), peer_.get(),
                                                       g_releasesForOthers.load(std::memory_order_acquire));
  // The proxy outlives this work item: the caller holds it now, and its deletion is queued after.
  loop.Post([this, &loop, iid, call, failures, length, bytes, caller] {
    try {
      auto request = cap_.callRequest();
      request.setIid(GuidBytes(iid));
      request.setMethod(AheadWindow::kMethodWrite);
      request.setAhead(true);
      NameCaller(request, caller);
      auto list = request.initArgs(2);
      auto array = list[0].initArray();
      array.setElementType(VT_UI1);
      auto bound = array.initBounds(1)[0];
      bound.setLower(0);
      bound.setCount(length);
      if (length) {
        auto orphanage = capnp::Orphanage::getForMessageContaining(array);
        array.adoptBytes(orphanage.referenceExternalData(
            capnp::Data::Reader(static_cast<const kj::byte*>(bytes->pvData), length)));
      } else {
        array.setBytes(nullptr);
      }
      list[1].setUi4(length);
      loop.Detach(request.send().then(
          [call, failures, length, bytes](auto&& response) {
            HRESULT hr = response.getHr();
            auto values = response.getResults();
            const bool counted = values.size() == 1 && values[0].isUi4();
            if (SUCCEEDED(hr) && (!counted || values[0].getUi4() != length)) hr = counted ? STG_E_WRITEFAULT
                                                                                          : kBadStubData;
            WireError error;
            ReadErrorObject(response, &error);
            failures->Note(hr, &error);
            call->Finish();
          },
          [call, failures](kj::Exception&&) {
            WireError none;
            failures->Note(RPC_E_DISCONNECTED, &none);
            call->Finish();
          }));
    } catch (...) {
      WireError none;
      failures->Note(RPC_E_DISCONNECTED, &none);
      call->Finish();
      throw;
    }
  });
  AheadWindow::Add(std::move(call));
  results->Clear();
  VARIANT taken;
  taken.vt = VT_UI4;
  taken.ulVal = length;
  results->Put(&taken);
  return S_OK;
}

HRESULT RemoteObject::QueryMultipleInterfaces(ULONG cMQIs, MULTI_QI* pMQIs) {
  if (!cMQIs || !pMQIs) return E_INVALIDARG;
  ULONG answered = 0;
  for (ULONG i = 0; i < cMQIs; ++i) {
    pMQIs[i].pItf = nullptr;
    pMQIs[i].hr = pMQIs[i].pIID ? QueryInterface(*pMQIs[i].pIID, reinterpret_cast<void**>(&pMQIs[i].pItf))
                                : E_INVALIDARG;
    if (SUCCEEDED(pMQIs[i].hr)) ++answered;
  }
  if (answered == cMQIs) return S_OK;
  return answered ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT RemoteObject::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                                   DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites) {
  if (pAuthnSvc) *pAuthnSvc = RPC_C_AUTHN_WINNT;
  if (pAuthzSvc) *pAuthzSvc = RPC_C_AUTHZ_NONE;
  if (pServerPrincName) *pServerPrincName = nullptr;
  if (pAuthnLevel) *pAuthnLevel = authnLevel_.load();
  if (pImpLevel) *pImpLevel = impLevel_.load();
  if (pAuthInfo) *pAuthInfo = nullptr;  // the login's identity stays with the connection
  if (pCapabilites) *pCapabilites = EOAC_NONE;
  return S_OK;
}

HRESULT RemoteObject::SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD dwAuthnLevel, DWORD dwImpLevel, void*,
                                 DWORD) {
  if (dwAuthnLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY || dwImpLevel > RPC_C_IMP_LEVEL_DELEGATE) return E_INVALIDARG;
  if (dwAuthnLevel != RPC_C_AUTHN_LEVEL_DEFAULT) authnLevel_ = dwAuthnLevel;
  if (dwImpLevel != RPC_C_IMP_LEVEL_DEFAULT) impLevel_ = dwImpLevel;
  return S_OK;
}

HRESULT RemoteObject::CopyProxy(IUnknown*, IUnknown** ppCopy) {
  if (ppCopy) *ppCopy = nullptr;
  return E_NOTIMPL;  // one proxy per object and apartment: a copy with a blanket of its own has no place
}

ULONG RemoteObject::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG RemoteObject::Release() {
  const ULONG left = refs_.fetch_sub(1) - 1;
  if (left != 0) return left;
  const bool atHome = CallerIsIn(home_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failure not reported yet (or one a write still in flight may bring) goes to the next call of the thread
    // that let the proxy go.
    if (ahead_ && atHome && (ahead_->Failed() || !AheadWindow::Idle())) AheadWindow::Abandon(ahead_);
  }
  if (!atHome || CvRunningForAnotherApartment()) g_releasesForOthers.fetch_add(1, std::memory_order_release);
  RpcLoop::Instance().Post([this] { delete this; });  // the capability belongs to the I/O thread
  return left;
}

void RemoteObject::MarkActivation(REFCLSID clsid) {
  activation_ = true;
  clsid_ = clsid;
}

HRESULT RemoteObject::CreateInstance(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = CreateOnce(iid, ppv);
  if (hr != RPC_E_DISCONNECTED || !activation_) return hr;
  ComPtr<IUnknown> fresh;
  hr = LocalActivation::GetClassObject(clsid_, IID_IUnknown, reinterpret_cast<void**>(&fresh));
  if (FAILED(hr)) return hr;
  return From(fresh.Get())->CreateOnce(iid, ppv);
}

HRESULT RemoteObject::CreateOnce(REFIID iid, void** ppv) {
  WireValues results;
  WireError error;
  HRESULT hr = Call(IID_IClassFactory, kMethodCreateInstance, {WireGuid(iid)}, &results, &error);
  WireErrorClear(&error);
  if (FAILED(hr)) return hr;
  if (results.size() != 1 || !results[0].imported) return kBadStubData;
  return results[0].imported->QueryInterface(iid, ppv);
}

HRESULT RemoteObject::LockServer(BOOL lock) {
  WireValue value;
  value.vt = VT_BOOL;
  value.integer = lock ? 1 : 0;
  WireValues results;
  WireError error;
  const HRESULT hr = Call(IID_IClassFactory, kMethodLockServer, {value}, &results, &error);
  WireErrorClear(&error);
  return hr;
}

HRESULT RemoteObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  WireValues results;
  WireError error;
  const HRESULT hr = Call(IID_IDispatch, kMethodGetTypeInfoCount, {}, &results, &error);
  WireErrorClear(&error);
  if (SUCCEEDED(hr) && results.size() == 1) *count = static_cast<UINT>(results[0].integer);
  return hr;
}

HRESULT RemoteObject::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  WireValues results;
  WireError error;
  HRESULT hr = Call(IID_IDispatch, kMethodGetTypeInfo, {WireInt(index), WireInt(lcid)}, &results, &error);
  WireErrorClear(&error);
  if (FAILED(hr)) return hr;
  // The library's ID, versions and locale, then the type's GUID: the library as this computer registered it.
  if (results.size() != 5 || results[0].vt != VT_CLSID || results[4].vt != VT_CLSID) return kBadStubData;
  for (size_t i = 1; i < 4; ++i) {
    if (results[i].vt != VT_I4) return kBadStubData;
  }
  for (size_t i = 1; i < 3; ++i) {
    if (results[i].integer < 0 || results[i].integer > 0xFFFF) return kBadStubData;  // versions are WORDs
  }
  ComPtr<ITypeLib> library;
  hr = LoadRegTypeLib(results[0].guid, static_cast<WORD>(results[1].integer), static_cast<WORD>(results[2].integer),
                      static_cast<LCID>(results[3].integer), reinterpret_cast<ITypeLib**>(&library));
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(results[4].guid, info);
}

HRESULT RemoteObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  WireValues args{WireInt(lcid)};
  for (UINT i = 0; i < count; ++i) {
    WireValue name;
    name.vt = VT_BSTR;
    name.text = BStr(names[i] ? names[i] : u"");
    args.push_back(std::move(name));
  }
  WireValues results;
  WireError error;
  const HRESULT hr = Call(IID_IDispatch, kMethodGetIDsOfNames, args, &results, &error);
  WireErrorClear(&error);
  for (UINT i = 0; i < count; ++i) ids[i] = i < results.size() ? static_cast<DISPID>(results[i].integer) : -1;
  return hr;
}

HRESULT RemoteObject::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr) {
  if (result) VariantInit(result);
  const HRESULT failed = ReportAheadFailures();
  if (FAILED(failed)) return failed;
  const UINT named = params ? params->cNamedArgs : 0;
  const UINT count = params ? params->cArgs : 0;
  WireValues args;
  args.reserve(4 + named + count);  // the values are made in place, in one allocation
  for (int64_t header : {int64_t{id}, int64_t{lcid}, int64_t{flags}, int64_t{named}}) args.push_back(WireInt(header));
  for (UINT i = 0; i < named; ++i) args.push_back(WireInt(params->rgdispidNamedArgs[i]));
  std::vector<UINT> byRef;  // the by-reference arguments, whose values come back
  for (UINT i = 0; i < count; ++i) {
    const VARIANT& arg = params->rgvarg[i];
    const bool reference = (arg.vt & VT_BYREF) != 0;
    WireValue& value = args.emplace_back();
    if (FAILED(reference ? WireFromByRef(arg, &value) : WireFromVariant(arg, &value))) {
      if (argErr) *argErr = i;
      return DISP_E_TYPEMISMATCH;
    }
    if (reference) byRef.push_back(i);
  }
  WireValues results;
  WireError error;
  HRESULT hr = Call(IID_IDispatch, kMethodInvoke, args, &results, &error);
  if (results.size() == 2 + byRef.size()) {
    if (result && SUCCEEDED(hr)) WireTakeVariant(&results[0], result);
    if (argErr) *argErr = static_cast<UINT>(results[1].integer);
    for (size_t k = 0; k < byRef.size() && SUCCEEDED(hr); ++k) {
      if (!WriteBackByRef(results[2 + k], params->rgvarg[byRef[k]])) hr = kBadStubData;
    }
  }
  if (error.present && excep) {
    *excep = error.info;
    error.info = EXCEPINFO{};  // the caller owns the strings now
  }
  WireErrorClear(&error);
  return hr;
}
