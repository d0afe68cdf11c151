// CoMarshalInterface and its kin: the choice between an object's own marshaler (it answers IMarshal) and the
// standard packets, the unmarshal class named in the stream, and the marshalled form of an HRESULT.
#include "ApartmentState.h"
#include "MarshalPackets.h"

#include <ComRuntime/Activation.h>
#include <ComRuntime/Marshal.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Com/Streams.h>

#include <utility>

namespace {

// The header in front of a custom marshaler's data.
struct CustomHeader {
  DWORD magic;
  DWORD reserved;
  CLSID clsid;
};
static_assert(sizeof(CustomHeader) == kCvCustomHeaderSize);

// pUnk's own marshaler and its unmarshal class for this hand-over; null when it has none or names the
// standard marshaler (whose packets need no header). A proxy answers no IMarshal.
ComPtr<IMarshal> CustomMarshaler(IUnknown* pUnk, REFIID riid, void* itf, DWORD context, void* pvContext,
                                 DWORD flags, CLSID* clsid, HRESULT* hr) {
  ComPtr<IMarshal> marshal;
  *hr = S_OK;
  if (FAILED(pUnk->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)))) return nullptr;
  *hr = marshal->GetUnmarshalClass(riid, itf, context, pvContext, flags, clsid);
  if (FAILED(*hr) || *clsid == CLSID_StdMarshal) return nullptr;
  return marshal;
}

HRESULT MarshalBody(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD context, void* pvContext, DWORD flags) {
  if (!pStm || !pUnk || flags > MSHLFLAGS_TABLEWEAK) return E_INVALIDARG;
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> itf;
  HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&itf));
  if (FAILED(hr)) return hr;
  CustomHeader header{kCvCustomMagic, 0, CLSID_NULL};
  ComPtr<IMarshal> custom = CustomMarshaler(pUnk, riid, itf.Get(), context, pvContext, flags, &header.clsid, &hr);
  if (FAILED(hr)) return hr;
  if (!custom) return CvStdMarshalInterface(pStm, riid, itf.Get(), flags);
  hr = pStm->Write(&header, sizeof header, nullptr);
  if (FAILED(hr)) return hr;
  return custom->MarshalInterface(pStm, riid, itf.Get(), context, pvContext, flags);
}

// Reads what starts the packet: *unmarshaler gets the custom class's marshaler (the stream then stands at its
// data), else stays null and the stream stands at the standard packet.
HRESULT OpenPacket(IStream* pStm, ComPtr<IMarshal>& unmarshaler) {
  DWORD magic = 0;
  HRESULT hr = CvReadExact(pStm, &magic, sizeof magic);
  if (FAILED(hr)) return hr;
  if (magic != kCvCustomMagic) {
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(sizeof magic);
    return pStm->Seek(back, STREAM_SEEK_CUR, nullptr);
  }
  CustomHeader header{};
  hr = CvReadExact(pStm, &header.reserved, sizeof header - sizeof magic);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(header.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal,
                          reinterpret_cast<void**>(&unmarshaler));
}

HRESULT UnmarshalBody(IStream* pStm, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!pStm) return E_INVALIDARG;
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  ComPtr<IMarshal> unmarshaler;
  HRESULT hr = OpenPacket(pStm, unmarshaler);
  if (FAILED(hr)) return hr;
  if (!unmarshaler) return CvStdUnmarshalInterface(pStm, riid, ppv);
  return unmarshaler->UnmarshalInterface(pStm, riid, ppv);
}

HRESULT ReleaseBody(IStream* pStm) {
  if (!pStm) return E_INVALIDARG;
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  ComPtr<IMarshal> unmarshaler;
  HRESULT hr = OpenPacket(pStm, unmarshaler);
  if (FAILED(hr)) return hr;
  if (!unmarshaler) return CvStdReleaseMarshalData(pStm);
  return unmarshaler->ReleaseMarshalData(pStm);
}

HRESULT SizeBody(ULONG* pulSize, REFIID riid, IUnknown* pUnk, DWORD context, void* pvContext, DWORD flags) {
  if (!pulSize) return E_INVALIDARG;
  *pulSize = 0;
  if (!pUnk) return E_INVALIDARG;
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  CLSID clsid{};
  HRESULT hr = S_OK;
  ComPtr<IMarshal> custom = CustomMarshaler(pUnk, riid, pUnk, context, pvContext, flags, &clsid, &hr);
  if (FAILED(hr)) return hr;
  if (!custom) {
    *pulSize = kCvStandardPacketSize;
    return S_OK;
  }
  DWORD size = 0;
  hr = custom->GetMarshalSizeMax(riid, pUnk, context, pvContext, flags, &size);
  if (SUCCEEDED(hr)) *pulSize = size + kCvCustomHeaderSize;
  return hr;
}

// Writes the custom header and obj's marshaler's data for iid into a new memory stream, sized by the
// marshaler's bound and positioned at its start.
HRESULT WriteCustom(IMarshal* custom, const CLSID& clsid, REFIID iid, IUnknown* itf, ComPtr<IStream>& out) {
  DWORD size = 0;
  HRESULT hr = custom->GetMarshalSizeMax(iid, itf, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &size);
  if (FAILED(hr)) return hr;
  ComPtr<IStream> stm;
  hr = CreateStreamOnHGlobal(nullptr, TRUE, &stm);
  if (FAILED(hr)) return hr;
  ULARGE_INTEGER bound{};
  bound.QuadPart = ULONGLONG{size} + kCvCustomHeaderSize;
  stm->SetSize(bound);
  const CustomHeader header{kCvCustomMagic, 0, clsid};
  hr = stm->Write(&header, sizeof header, nullptr);
  if (SUCCEEDED(hr)) hr = custom->MarshalInterface(stm.Get(), iid, itf, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  LARGE_INTEGER start{};
  stm->Seek(start, STREAM_SEEK_SET, nullptr);
  out = std::move(stm);
  return S_OK;
}

}  // namespace

bool CvHandOverCustom(IUnknown* obj, REFIID iid, CvApartment* receiver, void** ppv, HRESULT* hr) {
  *hr = S_OK;
  ComPtr<IUnknown> itf;
  if (FAILED(obj->QueryInterface(iid, reinterpret_cast<void**>(&itf)))) return false;
  CLSID clsid{};
  ComPtr<IMarshal> custom =
      CustomMarshaler(obj, iid, itf.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &clsid, hr);
  if (FAILED(*hr)) return true;
  if (!custom || clsid == CLSID_InProcFreeMarshaler) return false;
  ComPtr<IStream> data;
  *hr = WriteCustom(custom.Get(), clsid, iid, itf.Get(), data);
  if (FAILED(*hr)) return true;
  bool read = false;
  auto body = [&]() -> HRESULT {
    read = true;
    return UnmarshalBody(data.Get(), iid, ppv);
  };
  *hr = CvRunOnApartment(receiver, body);
  if (!read) ReleaseBody(data.Get());  // the receiver is gone: the data is released unread
  return true;
}

HRESULT CvReadExact(IStream* stm, void* buffer, ULONG size) {
  if (!stm) return E_INVALIDARG;
  ULONG read = 0;
  HRESULT hr = stm->Read(buffer, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : STG_E_READFAULT;
}

extern "C" HRESULT CoMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD dwDestContext,
                                      LPVOID pvDestContext, DWORD mshlflags) {
  return CvComBoundary([&] { return MarshalBody(pStm, riid, pUnk, dwDestContext, pvDestContext, mshlflags); });
}

extern "C" HRESULT CoUnmarshalInterface(IStream* pStm, REFIID riid, LPVOID* ppv) {
  return CvComBoundary([&] { return UnmarshalBody(pStm, riid, ppv); });
}

extern "C" HRESULT CoReleaseMarshalData(IStream* pStm) {
  return CvComBoundary([&] { return ReleaseBody(pStm); });
}

extern "C" HRESULT CoGetMarshalSizeMax(ULONG* pulSize, REFIID riid, IUnknown* pUnk, DWORD dwDestContext,
                                       LPVOID pvDestContext, DWORD mshlflags) {
  return CvComBoundary([&] { return SizeBody(pulSize, riid, pUnk, dwDestContext, pvDestContext, mshlflags); });
}

extern "C" HRESULT CoMarshalHresult(IStream* pstm, HRESULT hresult) {
  if (!pstm) return E_INVALIDARG;
  return pstm->Write(&hresult, sizeof hresult, nullptr);
}

extern "C" HRESULT CoUnmarshalHresult(IStream* pstm, HRESULT* phresult) {
  if (!pstm || !phresult) return E_INVALIDARG;
  HRESULT value = S_OK;
  HRESULT hr = CvReadExact(pstm, &value, sizeof value);
  if (SUCCEEDED(hr)) *phresult = value;
  return hr;
}
