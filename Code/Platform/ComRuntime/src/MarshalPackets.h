// The standard marshal packet (a process-local token for an object waiting in the runtime's packet table) and
// the header that names a custom unmarshal class; shared by CoMarshalInterface and the standard marshaler.
//
// A stream holds either a standard packet or a custom header (kCvCustomMagic, the unmarshal class) followed
// by what that class's marshaler wrote.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

struct IUnknown;
struct IStream;
class CvApartment;

constexpr DWORD kCvCustomMagic = 0x434D5643;  // "CVMC"
constexpr ULONG kCvStandardPacketSize = 16;
constexpr ULONG kCvCustomHeaderSize = 24;

// Reads exactly size bytes: STG_E_READFAULT when the stream ends first, the stream's failure as it is.
HRESULT CvReadExact(IStream* stm, void* buffer, ULONG size);

// A standard packet for riid of pUnk (an object of the caller's apartment), at the stream's position.
HRESULT CvStdMarshalInterface(IStream* stm, REFIID riid, IUnknown* pUnk, DWORD mshlflags);
// Reads a standard packet and gives the caller's apartment riid of its object (the caller owns *ppv).
HRESULT CvStdUnmarshalInterface(IStream* stm, REFIID riid, void** ppv);
// Reads a standard packet and releases it unread.
HRESULT CvStdReleaseMarshalData(IStream* stm);

// Hands obj (an object of the caller's apartment) to receiver through the object's own marshaler, when it has
// one whose unmarshal class is neither the standard nor the free-threaded marshaler: the marshaler writes its
// data here (GetMarshalSizeMax, then MarshalInterface for MSHCTX_INPROC, MSHLFLAGS_NORMAL) and the unmarshal
// class reads it on receiver, as CoUnmarshalInterface does. False when obj has no such marshaler (nothing is
// done); otherwise *hr is the outcome and *ppv (owned by the caller, null on failure) the result.
bool CvHandOverCustom(IUnknown* obj, REFIID iid, CvApartment* receiver, void** ppv, HRESULT* hr);
