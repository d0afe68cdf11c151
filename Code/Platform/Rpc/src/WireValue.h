// One argument or result between the apartments of a call and the I/O thread. Values made from VARIANTs on
// an apartment thread carry the interfaces they hold as exported references (released on their own apartment);
// values read from a message carry proxies of the peer's objects.
#pragma once

#include "ComWire.capnp.h"

#include <Com/AutomationTypes.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct CvCallerIdentity;
class DepartureGate;
class DepartureScope;

// Damaged or ill-fitting call data, as the caller sees it.
constexpr HRESULT kBadStubData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);

// An interface pointer of this process that leaves it: one reference to the object's identity (IUnknown),
// held by the apartment that exported it and released there when the last holder lets go. A reference made
// by Make is a strong external connection of the object (IExternalConnection) while it lives.
class ExportedRef {
 public:
  // The caller's thread, in the object's apartment: counts one strong external connection of the object.
  // Null when the caller has no apartment.
  static std::shared_ptr<ExportedRef> Make(IUnknown* object);
  // Takes over one reference to object, living in apartment (whose reference it takes over too).
  static std::shared_ptr<ExportedRef> Adopt(IUnknown* object, class CvApartment* apartment);
  ~ExportedRef();
  IUnknown* Object() const { return object_; }
  // The object the reference reaches: when the reference is a proxy of another apartment of this process, the
  // object behind it, which the peer's calls go to on its own apartment (a call through the proxy would only take
  // the call over to that apartment and back); else Object(). One object, one identity for the peer.
  IUnknown* Identity() const { return target_; }
  // The apartment the peer's calls run on: the object's own.
  class CvApartment* CallApartment() const { return targetApartment_ ? targetApartment_ : apartment_; }
  // Whether the reference is a proxy of another apartment of this process, called past (CallApartment is then not
  // the reference's own apartment).
  bool CallsPastProxy() const { return targetApartment_ != nullptr; }
  // Whether Identity() is still the object the reference reaches: a proxy's object is not kept alive by the proxy's
  // reference, so once its apartment has ended (disconnecting the proxy) another object may have its address.
  bool ReachesIdentity() const;
  // Whether the object can be handed to a call running on here: its reference's own apartment, or the object's.
  bool Reaches(const class CvApartment* here) const;
  // On CallApartment's thread: the object a call goes to (one reference for the caller); else the failure a
  // call through the proxy would have had (its apartment or the object's ended, the proxy was disconnected).
  HRESULT CallObject(IUnknown** object) const;
  // The failure of a call that could not be queued to CallApartment (it ended), as through the proxy.
  HRESULT NotPostedCode() const;
  // On apartment here's thread (one the reference Reaches): the object as an argument of a call running there
  // (the object itself on its own apartment, the proxy on the proxy's); one reference for the caller, null when
  // the object is not reachable any more.
  ComPtr<IUnknown> ObjectIn(const class CvApartment* here) const;
  // The object was disconnected (CoDisconnectObject): its strong connection is forgotten, not released, when
  // the reference goes.
  void ForgetConnection() { connected_ = false; }
  class CvApartment* Apartment() const { return apartment_; }
  // I/O thread, as the peer lets the reference go: the peer's later calls that scope holds up wait, through gate,
  // until the reference has been let go on its apartment (which happens once its last holder goes).
  void DepartThrough(std::shared_ptr<DepartureGate> gate, const DepartureScope& scope);

 private:
  ExportedRef(IUnknown* identity, class CvApartment* apartment)
      : object_(identity), apartment_(apartment), target_(identity) {}
  // A proxy of another apartment of this process is called past: its object and that apartment go to target_.
  void CallPastProxy();
  IUnknown* object_;  // one reference, released on apartment_
  class CvApartment* apartment_;  // one reference
  IUnknown* target_;  // object_, or the object object_ is a proxy of (no reference: object_ keeps it)
  class CvApartment* targetApartment_ = nullptr;  // one reference: target_'s apartment when it is not apartment_
  std::atomic<bool> connected_{false};  // AddConnection was called (Make), and not forgotten since
  std::shared_ptr<DepartureGate> gate_;  // set on the I/O thread before the last holder goes
  uint64_t departure_ = 0;               // the departure gate_ waits for
};

struct WireValue {
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY, VT_NULL, the integer types (VT_I1 to VT_UI8, VT_INT, VT_UINT), VT_CY,
                          // VT_R4, VT_R8, VT_DATE, VT_DECIMAL, VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN,
                          // VT_DISPATCH, arrays of these and of VT_VARIANT (VT_ARRAY | type),
                          // VT_CLSID (a GUID argument of the runtime's own methods and of generated calls)
  int64_t integer = 0;    // the integer types, VT_CY (its 64-bit count), VT_BOOL, VT_ERROR
  double real = 0;        // VT_R4, VT_R8, VT_DATE
  bool nullText = false;  // VT_BSTR: a null BSTR
  BStr text;              // VT_BSTR: the string; none holds the empty string (unless nullText)
  GUID guid{};
  DECIMAL decimal{};      // VT_DECIMAL
  // VT_BYREF (late-bound arguments only): the value referred to is described by vt without VT_BYREF;
  // refVariant when the reference is to a VARIANT holding it.
  bool refVariant = false;
  std::shared_ptr<ExportedRef> exported;  // VT_UNKNOWN/VT_DISPATCH leaving this process
  ComPtr<IUnknown> imported;              // VT_UNKNOWN/VT_DISPATCH that came from the peer
  // VT_ARRAY | element type: the dimensions (first first; none for a null array) and the elements in memory
  // order. An array of a scalar type (the integer types, VT_CY, VT_R4, VT_R8, VT_DATE, VT_BOOL, VT_ERROR)
  // holds its elements' memory in bytes, each element the size of its type, as the SAFEARRAY does: a long
  // array of numbers costs one copy, not a value per element. An array of strings, interfaces or VARIANTs
  // holds a value per element, each of the element type (any type but an array for VT_VARIANT elements).
  std::vector<SAFEARRAYBOUND> bounds;
  std::vector<WireValue> elements;
  std::vector<uint8_t> bytes;
};
using WireValues = std::vector<WireValue>;

// Apartment thread: v as a wire value (interfaces exported from the caller's apartment). DISP_E_BADVARTYPE for
// a type the wire does not carry.
HRESULT WireFromVariant(const VARIANT& v, WireValue* out);
// Apartment thread: v as a wire value, as WireFromVariant, taking v's string instead of copying it; v is left
// cleared either way.
HRESULT WireTakeFromVariant(VARIANT* v, WireValue* out);
// Apartment thread: a new VARIANT (owned by the caller) from w; imported interfaces get one more reference.
HRESULT WireToVariant(const WireValue& w, VARIANT* out);
// As WireToVariant, moving w's strings (its own and its array elements') into the VARIANT instead of copying
// them: for a value that is not used after.
HRESULT WireTakeVariant(WireValue* w, VARIANT* out);
WireValue WireInt(int64_t value);
WireValue WireGuid(const GUID& guid);
WireValue WireInterface(IUnknown* object);

// How much one call or reply may carry: the peer's reader ends the connection at a message of more than 128 MiB
// (PeerMessageLimits), so a call whose values come to more than this is refused before it goes (a stream's write goes
// in pieces of kWireWritePieceBytes instead), and a reply that would is answered with kWireTooLarge.
constexpr size_t kWireMostCallBytes = size_t{96} << 20;
constexpr size_t kWireWritePieceBytes = size_t{16} << 20;
constexpr HRESULT kWireTooLarge = E_INVALIDARG;
// The bytes values take in a message, near enough to keep below kWireMostCallBytes (each value counted with the
// room its fixed part takes).
size_t WireByteSize(const WireValues& values);
// kWireTooLarge, with an error object (on the calling thread) that says how much a call's values (or, for a reply,
// its results) came to and how much a call carries.
HRESULT WireTooLargeToCarry(size_t bytes, bool reply = false);

// The method (interface and number) whose reply brought the peer an object; none (all zero) for class objects.
// caller: the peer's apartment the reply goes to, by the number the peer gave it (0: not named); not part of the
// order, which is the method's.
struct CallOrigin {
  GUID iid{};
  uint16_t method = 0;
  uint64_t caller = 0;
  bool operator<(const CallOrigin& other) const;
};
// True when w is an object of this process a reply hands the peer (by value or by reference): the results whose
// origin is noted and whose interfaces travel with them.
bool WireIsExportedObject(const WireValue& w);
// I/O thread: builds the message form; exported interfaces become capabilities served for `peer`. A reply's
// results give their origin: an exported object among them (WireIsExportedObject) notes it.
void WireWrite(const WireValue& w, cvwire::Value::Builder out, const std::shared_ptr<CvCallerIdentity>& peer,
               const CallOrigin* origin = nullptr);
// Where the interfaces read from a message go: proxies of objects of `peer`, for apartment `home` (the only one
// that may call through them).
struct ImportScope {
  std::shared_ptr<CvCallerIdentity> peer;
  class CvApartment* home = nullptr;  // not owned: the reader's caller keeps it alive
};
// I/O thread: reads the message form (capabilities become proxies). kBadStubData for malformed data.
HRESULT WireRead(cvwire::Value::Reader in, WireValue* out, const ImportScope& scope);
