// An exported reference is a strong external connection of its object: made on the object's apartment
// (AddConnection there, before the reference leaves), and let go on that apartment (ReleaseConnection with
// last-release-closes, then the reference itself) whenever its holder goes: a released proxy, a dropped
// capability, or a connection whose peer vanished. An STA object never sees its last Release on the I/O thread.
#include "WireValue.h"

#include "DepartureGate.h"

#include <Com/StdInterfaces.h>
#include <ComRuntime/RemoteHooks.h>

namespace {

ComPtr<IExternalConnection> ConnectionOf(IUnknown* identity) {
  ComPtr<IExternalConnection> connection;
  identity->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection));
  return connection;
}

struct Departure {
  IUnknown* object;  // one reference
  bool connected;    // AddConnection was called for this reference
  std::shared_ptr<DepartureGate> gate;  // the peer's calls that wait for this departure, if any
  uint64_t number;
};

void DepartOnApartment(void* context) {
  auto* departure = static_cast<Departure*>(context);
  if (departure->connected) {
    if (auto connection = ConnectionOf(departure->object)) connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  }
  departure->object->Release();
  if (departure->gate) departure->gate->End(departure->number);
  delete departure;
}

}  // namespace

std::shared_ptr<ExportedRef> ExportedRef::Make(IUnknown* object) {
  CvApartment* apartment = CvAcquireCurrentApartment();
  IUnknown* identity = nullptr;
  if (!apartment || !object || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
    CvReleaseApartment(apartment);
    return nullptr;
  }
  auto ref = std::shared_ptr<ExportedRef>(new ExportedRef(identity, apartment));
  if (auto connection = ConnectionOf(identity)) {
    connection->AddConnection(EXTCONN_STRONG, 0);
    ref->connected_ = true;
  }
  ref->CallPastProxy();
  return ref;
}

void ExportedRef::CallPastProxy() {
  IUnknown* object = nullptr;
  CvApartment* owner = nullptr;
  if (!CvProxiedObject(object_, &object, &owner)) return;
  if (owner == apartment_) {
    CvReleaseApartment(owner);
    return;
  }
  target_ = object;
  targetApartment_ = owner;
}

bool ExportedRef::ReachesIdentity() const { return !targetApartment_ || CvProxyConnected(object_); }

bool ExportedRef::Reaches(const CvApartment* here) const { return here == apartment_ || here == targetApartment_; }

HRESULT ExportedRef::CallObject(IUnknown** object) const {
  *object = nullptr;
  if (!targetApartment_) {
    *object = object_;
    object_->AddRef();
    return S_OK;
  }
  // As the call through the proxy would end: its apartment gone, or the object's (a call that was already on its
  // way), or the proxy disconnected. The proxy lets its object go (its apartment ended, the object was
  // disconnected, its last reference went) only on the object's apartment, which is this thread: once the proxy
  // is seen connected here, the reference taken keeps the object for the call whatever the proxy does meanwhile.
  if (!CvApartmentAlive(apartment_) || !CvApartmentAlive(targetApartment_)) return RPC_E_DISCONNECTED;
  if (!CvProxyConnected(object_)) return CO_E_OBJNOTCONNECTED;
  *object = target_;
  target_->AddRef();
  return S_OK;
}

HRESULT ExportedRef::NotPostedCode() const {
  // The object's apartment has ended: it disconnected the proxy first, so a call through the proxy would have
  // been refused as not connected (unless the proxy's own apartment is gone too).
  if (targetApartment_ && CvApartmentAlive(apartment_) && !CvProxyConnected(object_)) return CO_E_OBJNOTCONNECTED;
  return RPC_E_DISCONNECTED;
}

ComPtr<IUnknown> ExportedRef::ObjectIn(const CvApartment* here) const {
  if (targetApartment_ && here == targetApartment_) {
    ComPtr<IUnknown> object;
    CallObject(&object);
    return object;
  }
  return ComPtr<IUnknown>(object_);
}

std::shared_ptr<ExportedRef> ExportedRef::Adopt(IUnknown* object, CvApartment* apartment) {
  return std::shared_ptr<ExportedRef>(new ExportedRef(object, apartment));
}

void ExportedRef::DepartThrough(std::shared_ptr<DepartureGate> gate, const DepartureScope& scope) {
  if (gate_) return;  // one holder serves one peer: the first release is the one that counts
  departure_ = gate->Begin(scope);
  gate_ = std::move(gate);
}

ExportedRef::~ExportedRef() {
  auto* departure = new Departure{object_, connected_.load(), std::move(gate_), departure_};
  // An apartment that has ended released what it owned; its objects are gone or free-threaded.
  if (!CvPostToApartment(apartment_, &DepartOnApartment, departure)) DepartOnApartment(departure);
  CvReleaseApartment(apartment_);
  CvReleaseApartment(targetApartment_);
}
