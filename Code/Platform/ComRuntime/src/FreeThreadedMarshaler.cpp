// CvFreeThreadedMarshaler: the IMarshal an object aggregates to be used from every apartment of the process
// without a proxy. In process its packet is the object's own pointer (with a reference for strong packets);
// toward other processes it marshals as the standard marshaler does.
#include "FreeThreadedMarshaler.h"

#include "MarshalPackets.h"

#include <ComRuntime/Activation.h>
#include <ComRuntime/Marshal.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>

#include <cstdint>

namespace {

// What the in-process packet holds: the marshal flags and the interface pointer (one reference unless
// table-weak).
struct FreePacket {
  DWORD flags;
  DWORD reserved;
  std::uint64_t pointer;
};

bool InProcess(DWORD context) { return context == MSHCTX_INPROC || context == MSHCTX_CROSSCTX; }

bool HoldsReference(DWORD flags) { return flags != MSHLFLAGS_TABLEWEAK; }

class CvFreeThreadedMarshaler : public CvObjectRoot, public IMarshal {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<CvFreeThreadedMarshaler, IMarshal>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD context, void*, DWORD, CLSID* pCid) override {
    if (!pCid) return E_POINTER;
    *pCid = InProcess(context) ? CLSID_InProcFreeMarshaler : CLSID_StdMarshal;
    return S_OK;
  }
  HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD context, void* pvContext, DWORD flags,
                            DWORD* pSize) override {
    if (!pSize) return E_POINTER;
    *pSize = sizeof(FreePacket);
    if (InProcess(context)) return S_OK;
    ULONG size = 0;
    HRESULT hr = CoGetMarshalSizeMax(&size, riid, static_cast<IUnknown*>(pv), context, pvContext, flags);
    *pSize = size;
    return hr;
  }
  HRESULT MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD context, void*, DWORD flags) override {
    return CvComBoundary([&]() -> HRESULT {
      if (!pStm || !pv) return E_INVALIDARG;
      auto* itf = static_cast<IUnknown*>(pv);
      if (!InProcess(context)) return CvStdMarshalInterface(pStm, riid, itf, flags);
      FreePacket packet{flags, 0, reinterpret_cast<std::uintptr_t>(itf)};
      if (HoldsReference(flags)) itf->AddRef();
      HRESULT hr = pStm->Write(&packet, sizeof packet, nullptr);
      if (FAILED(hr) && HoldsReference(flags)) itf->Release();
      return hr;
    });
  }
  // The packet's pointer as riid; a normal packet's reference is used up.
  HRESULT UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) override {
    return CvComBoundary([&]() -> HRESULT {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      FreePacket packet{};
      HRESULT hr = CvReadExact(pStm, &packet, sizeof packet);
      if (FAILED(hr)) return hr;
      auto* itf = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(packet.pointer));
      if (!itf) return E_INVALIDARG;
      hr = itf->QueryInterface(riid, ppv);
      if (packet.flags == MSHLFLAGS_NORMAL) itf->Release();
      return hr;
    });
  }
  HRESULT ReleaseMarshalData(IStream* pStm) override {
    return CvComBoundary([&]() -> HRESULT {
      FreePacket packet{};
      HRESULT hr = CvReadExact(pStm, &packet, sizeof packet);
      if (FAILED(hr)) return hr;
      auto* itf = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(packet.pointer));
      if (itf && HoldsReference(packet.flags)) itf->Release();
      return S_OK;
    });
  }
  HRESULT DisconnectObject(DWORD) override { return S_OK; }
};

// The class object of CLSID_InProcFreeMarshaler: one for the process, so reference counts are not kept.
class FreeMarshalerFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    return CvAggregatableCreator<CvFreeThreadedMarshaler>::CreateInstance(outer, iid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

FreeMarshalerFactory gFactory;

}  // namespace

bool CvIsFreeThreaded(IUnknown* obj, REFIID iid) {
  ComPtr<IMarshal> marshal;
  if (FAILED(obj->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)))) return false;
  CLSID clsid{};
  return SUCCEEDED(marshal->GetUnmarshalClass(iid, obj, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &clsid)) &&
         clsid == CLSID_InProcFreeMarshaler;
}

HRESULT CvGetFreeMarshalerClassObject(REFIID iid, void** ppv) { return gFactory.QueryInterface(iid, ppv); }

extern "C" HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal) {
  if (!ppunkMarshal) return E_INVALIDARG;
  *ppunkMarshal = nullptr;
  return CvComBoundary([&] {
    return CvAggregatableCreator<CvFreeThreadedMarshaler>::CreateInstance(punkOuter, IID_IUnknown,
                                                                         reinterpret_cast<void**>(ppunkMarshal));
  });
}
