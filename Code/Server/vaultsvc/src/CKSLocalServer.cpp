#include "CKSLocalServer.h"

#include "ApartmentPool.h"

#include <ComRuntime/Activation.h>

#include <iterator>

namespace {

constexpr GUID Guid(uint32_t a, uint16_t b, uint16_t c, uint16_t d, uint64_t e) {
  return {a, b, c, {static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d), static_cast<uint8_t>(e >> 40),
                    static_cast<uint8_t>(e >> 32), static_cast<uint8_t>(e >> 24), static_cast<uint8_t>(e >> 16),
                    static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e)}};
}

// The server chain (but its newest face), the server information faces, the automation faces, the layer's own
// server faces, error support and the engine library sink. The newest server face and the server's object
// counter stay inside the process.
constexpr IID kForwarded[] = {
    Guid(0x67CB6C87, 0xB4AD, 0x11D0, 0xA75C, 0x002018345407), Guid(0x67CB6C87, 0xB4AD, 0x11D1, 0xA75C, 0x002018345407),
    Guid(0x67CB6C87, 0xB4AD, 0x11D2, 0xA75C, 0x002018345407), Guid(0x67CB6C87, 0xB4AD, 0x11D3, 0xA75C, 0x002018345407),
    Guid(0xE0F324D6, 0x3690, 0x429E, 0x9F59, 0x31F1260A3088), Guid(0x8C7EDEE1, 0x8E61, 0x4303, 0xAECE, 0x8BE8B893E4AE),
    Guid(0xB709F555, 0x3463, 0x4520, 0xB810, 0xF87F0BCCABA9), Guid(0x92D2F854, 0x368B, 0x446E, 0x9372, 0xC6EB9303EC66),
    Guid(0xB1D06A81, 0xC5F3, 0x4770, 0x9673, 0x6F078EF02EF1), Guid(0x294E67B4, 0xF440, 0x4243, 0x9036, 0x5BB698CBA862),
    Guid(0xE10075B2, 0x1CBA, 0x43D7, 0x8F8B, 0xF77245ED7825), Guid(0x20249E34, 0xABFA, 0x4968, 0x8C57, 0x4C95ED2ACDD5),
    Guid(0x4378CC0E, 0x26F9, 0x44D9, 0x95C9, 0xD873EE393164), Guid(0xE0B26EE3, 0x8385, 0x4B89, 0x85B1, 0xCCFC10878F05),
    Guid(0xE8667056, 0x51ED, 0x49B2, 0x994F, 0x63D71807D0A6), Guid(0x1E0A7BBD, 0xD5BF, 0x4756, 0xA1FA, 0x70A060FF9ABE),
    Guid(0x77CB6B10, 0xB4AD, 0x21D0, 0xA75C, 0x002018345407), Guid(0x1DFF06F7, 0x7AF1, 0x416D, 0x99A9, 0xB0AEF5B652A6),
    Guid(0x67CB6C84, 0xB4AD, 0x11D0, 0xA75C, 0x002018345407), Guid(0x67CB6C84, 0xB4AD, 0x11D1, 0xA75C, 0x002018345407),
    Guid(0x67CB6C0F, 0xB4AD, 0x11D0, 0xA75C, 0x002018345407), Guid(0x77CB6B18, 0xB4AD, 0x21D0, 0xA75C, 0x002018345407),
    Guid(0x77CB6B19, 0xB4AD, 0x21D0, 0xA75C, 0x002018345407), Guid(0xDF0B3D60, 0x548F, 0x101B, 0x8E65, 0x08002B2BD119),
    Guid(0x83680641, 0x1B2A, 0x4318, 0x861E, 0x315228B6D9F0),
    // The automation server faces after the second, so that activation hands out any of them directly.
    Guid(0x2F0E731E, 0x3E13, 0x4F45, 0xB883, 0x36541F5672D3), Guid(0x6A0E93C4, 0x1F58, 0x4B7D, 0xA2E6, 0x3C9D81F05B27),
    Guid(0x86C78ECE, 0x2CFA, 0x4A17, 0x909E, 0x5BAF9E1E0EA0), Guid(0x16AE4FD4, 0x8388, 0x47F7, 0xA14C, 0x78DD37088227),
    Guid(0x3C5B2E7A, 0x8D41, 0x4F6B, 0x9E2C, 0x71A0D45B8C19), Guid(0x0F40B6F4, 0x2915, 0x4EEF, 0x8DC5, 0x2A684B1F7EF9),
    Guid(0x5D8A1C3E, 0x7B24, 0x4E96, 0xA0F1, 0x93C6E2B74D58), Guid(0xC4A1E7D2, 0x5B38, 0x4F96, 0x8D0C, 0x2E7B91A6F354),
    Guid(0x7B3E9A52, 0x4C1D, 0x4E8F, 0xA6B0, 0xD95F2C3E8A17),
    // Late-bound clients reach the server's automation face through IDispatch.
    Guid(0x00020400, 0x0000, 0x0000, 0xC000, 0x000000000046),
};


}  // namespace

CKSLocalServer::CKSLocalServer() : load_(ApartmentPool::CurrentLoad()) {
  if (load_) load_->fetch_add(1);
}

CKSLocalServer::~CKSLocalServer() {
  if (load_) load_->fetch_sub(1);
}

bool CKSLocalServer::IsForwarded(REFIID iid) {
  for (const IID& candidate : kForwarded) {
    if (candidate == iid) return true;
  }
  return false;
}

const CvInterfaceEntry* CKSLocalServer::Table() {
  static const CvInterfaceEntry* table = [] {
    static CvInterfaceEntry entries[std::size(kForwarded) + 2];
    size_t n = 0;
    entries[n++] = CvEntry<CKSLocalServer, IUnknown>();
    for (const IID& iid : kForwarded) entries[n++] = CvDelegateEntry(&iid, &CKSLocalServer::server_);
    entries[n] = CvEndEntry();
    return entries;
  }();
  return table;
}

// The object layer's aggregated server counts its own references on its outer object, the creation reference
// this object keeps in server_ too: that one is given back here, or this object would hold itself for ever (and
// with it its apartment's load). Its release in FinalRelease comes while this object is already going.
HRESULT CKSLocalServer::FinalConstruct() {
  const HRESULT hr = CoCreateInstance(CLSID_KSObjectLayerServer, GetControllingUnknown(), CLSCTX_INPROC_SERVER,
                                      IID_IUnknown, reinterpret_cast<void**>(&server_));
  if (SUCCEEDED(hr)) InternalRelease();
  return hr;
}

void CKSLocalServer::FinalRelease() {
  if (server_) server_->Release();
  server_ = nullptr;
}
