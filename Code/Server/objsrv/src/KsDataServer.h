// The storage engine's data server as the library reaches it: created in process from the CLSID that the data
// store's "DataServer" key names, asked for {CD277A21-A062-21D3-8697-00004B2068BC}. The library calls only the
// second operation, which binds the server to a data store's key path (below HKLM) and opens its database; the
// first slot is the engine's transaction start, which the library never calls through this view.
#pragma once

#include <Com/StdInterfaces.h>

inline constexpr IID IID_KsDataServer = {0xCD277A21, 0xA062, 0x21D3, {0x86, 0x97, 0x00, 0x00, 0x4B, 0x20, 0x68, 0xBC}};

struct IKSDataServerOpen : IUnknown {
  virtual HRESULT BeginTransaction(VARIANT* moment, GUID* kindId, GUID* sectionId, long levelCount, GUID* levelIds,
                                   long openMode, IUnknown** transaction) = 0;
  virtual HRESULT Open(BSTR keyPath, BSTR dataStoreName) = 0;
};
