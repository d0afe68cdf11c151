// CvStandardMarshaler: the runtime's own marshaling as an IMarshal (CoGetStandardMarshal), for objects that
// marshal some contexts themselves and leave the rest to the standard packets and proxies.
#include "MarshalPackets.h"

#include <ComRuntime/Marshal.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>

namespace {

class CvStandardMarshaler : public CvObjectRoot, public IMarshal {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<CvStandardMarshaler, IMarshal>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  void SetObject(IUnknown* object) { object_ = object; }

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* pCid) override {
    if (!pCid) return E_POINTER;
    *pCid = CLSID_StdMarshal;
    return S_OK;
  }
  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* pSize) override {
    if (!pSize) return E_POINTER;
    *pSize = kCvStandardPacketSize;
    return S_OK;
  }
  // pv: the interface to marshal, else the object the marshaler was made for.
  HRESULT MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD, void*, DWORD flags) override {
    IUnknown* itf = pv ? static_cast<IUnknown*>(pv) : object_.Get();
    return CvComBoundary([&] { return CvStdMarshalInterface(pStm, riid, itf, flags); });
  }
  HRESULT UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) override {
    return CvComBoundary([&] { return CvStdUnmarshalInterface(pStm, riid, ppv); });
  }
  HRESULT ReleaseMarshalData(IStream* pStm) override {
    return CvComBoundary([&] { return CvStdReleaseMarshalData(pStm); });
  }
  HRESULT DisconnectObject(DWORD reserved) override {
    return object_ ? CoDisconnectObject(object_.Get(), reserved) : S_OK;
  }

 private:
  ComPtr<IUnknown> object_;  // the object marshalled (owned), null for a marshaler made to unmarshal
};

}  // namespace

extern "C" HRESULT CoGetStandardMarshal(REFIID, IUnknown* pUnk, DWORD, LPVOID, DWORD, IMarshal** ppMarshal) {
  if (!ppMarshal) return E_INVALIDARG;
  *ppMarshal = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IMarshal> marshal;
    HRESULT hr = CvCreator<CvStandardMarshaler>::CreateInstance(nullptr, IID_IMarshal,
                                                                 reinterpret_cast<void**>(&marshal));
    if (FAILED(hr)) return hr;
    static_cast<CvStandardMarshaler*>(marshal.Get())->SetObject(pUnk);
    *ppMarshal = marshal.Detach();
    return S_OK;
  });
}
