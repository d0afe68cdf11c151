@0xb58e5fb117eb3573;
# The wire form of COM calls between processes. A capability of type ComObject stands for one object
# identity of the process that exported it: holding the capability holds one strong reference to the object,
# and dropping it (or losing the connection) releases that reference at once.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("cvwire");

struct Value {
  # One argument or result: the automation types by value, interface pointers as capabilities of the message
  # (a null capability is a null pointer).
  union {
    empty @0 :Void;
    null @1 :Void;
    i2 @2 :Int16;
    i4 @3 :Int32;
    r4 @4 :Float32;
    r8 @5 :Float64;
    cy @6 :Int64;
    date @7 :Float64;
    bstr @8 :Data;        # UTF-16 code units, little-endian
    error @9 :Int32;
    bool @10 :Bool;
    i1 @11 :Int8;
    ui1 @12 :UInt8;
    ui2 @13 :UInt16;
    ui4 @14 :UInt32;
    i8 @15 :Int64;
    ui8 @16 :UInt64;
    int @17 :Int32;
    uint @18 :UInt32;
    unknown @19 :ComObject;
    dispatch @20 :ComObject;
    guid @21 :Data;       # 16 bytes
    nullBstr @22 :Void;
    nullUnknown @23 :Void;
    nullDispatch @24 :Void;
    decimal @25 :Data;    # 16 bytes: the DECIMAL as laid out in memory
    array @26 :ValueArray;
    byRef @27 :Value;          # a by-reference argument of a late-bound call: the value it refers to
    byRefVariant @28 :Value;   # the same, referring to a VARIANT that holds the value
  }
}

struct ValueArray {
  # A SAFEARRAY: its element type (a VARTYPE), its dimensions (the first dimension first) and its elements in
  # memory order (the first dimension varies fastest). No dimensions: a null array. An array of bytes (VT_UI1:
  # GUIDs, untyped buffers, streams' data) carries its elements in `bytes` instead, one byte each.
  elementType @0 :UInt16;
  bounds @1 :List(ArrayBound);
  elements @2 :List(Value);
  bytes @3 :Data;
}

struct ArrayBound {
  lower @0 :Int32;
  count @1 :UInt32;
}

struct ErrorRecord {
  # EXCEPINFO, or the error object the callee left on its thread, carried back to the caller.
  present @0 :Bool;
  code @1 :Int32;
  source @2 :Data;
  description @3 :Data;
  helpFile @4 :Data;
  helpContext @5 :UInt32;
  scode @6 :Int32;
  guid @7 :Data;        # the error object's interface
}

interface ComObject {
  call @0 (iid :Data, method :UInt16, args :List(Value), ahead :Bool, caller :UInt64, callerProcess :Int32)
      -> (hr :Int32, results :List(Value), error :ErrorRecord, errorObject :ErrorRecord, faces :List(Faces));
  # Method number `method` (its vtable slot) of interface iid of the object, with the arguments in order.
  # ahead: a stream's Write that the caller did not wait for (it sends the next piece meanwhile); such calls run
  # one after the other in the order they came, and once one fails those that follow it are refused with its code
  # until a call that is not sent ahead comes (the caller has learnt of the failure by then).
  # caller: the calling apartment, by a number the process callerProcess (its process ID) gives each of its
  # apartments; 0 when the process cannot name the apartment the call is ordered after. A release waits for
  # nothing, but the calls that come after it wait until it has run on the callee's side: the calls of the
  # apartments that called the released object or received it in a reply (of any apartment when the object came
  # another way), and every call not named. A number counts only from the process at the other end of a local
  # connection: a call from another computer, or one a process passes on for another process, counts as not
  # named.
  # faces: for objects among the results, interfaces they are known to answer, so that the caller's proxy need
  # not ask for them (the interfaces this peer asked of the server's objects before).
}

struct Faces {
  result @0 :UInt32;   # the index of the result (an interface value) in results
  iids @1 :Data;       # 16 bytes per interface the object answers
}

interface Broker {
  # What a server process offers on its socket: the class objects it registered for local servers.
  getClassObject @0 (clsid :Data) -> (hr :Int32, object :ComObject);
}
