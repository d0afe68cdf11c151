// The Sollux address configuration, outside the system: it finds the Sollux server that belongs to an
// Enterprise Server address. The server object creates it wherever it is registered (in process, or as a local
// or remote server) and asks it once per lookup.
#pragma once

#include <objsrv/KsomServer.h>

struct ITWSolluxAddressConfiguration : IUnknown {
  // The Sollux server address for enterpriseAddress (as stored, password parts included) into *solluxAddress
  // (the caller's). A failure may come with the component's error information.
  virtual HRESULT GetSolluxServerAddress(BSTR enterpriseAddress, BSTR* solluxAddress) = 0;
};

inline constexpr IID IID_ITWSolluxAddressConfiguration = {
    0xE230F226, 0x0F48, 0x4411, {0xB2, 0xD5, 0xA4, 0x21, 0x44, 0xE2, 0xC3, 0x0B}};
inline constexpr CLSID CLSID_TWSolluxAddressConfiguration = {
    0x9891EDC3, 0xB24F, 0x4B62, {0x90, 0x30, 0xB6, 0x11, 0x70, 0x3B, 0xCD, 0xE6}};
