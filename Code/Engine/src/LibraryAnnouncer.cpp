#include "LibraryAnnouncer.h"

#include "KeptErrorInfo.h"

#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineServer.h>

namespace {

// {67CB6C81-B4AD-11D0-A75C-002018345407}: the object layer's server class.
constexpr CLSID kObjectLayerServer = {0x67CB6C81, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

struct TableRow {
  const char16_t* name;
  long id;
};
constexpr TableRow kTable[] = {{u"Quorvel.dll", 1}, {u"QuorvelSQL.dll", 2}, {u"QuorvelORA.dll", 3},
                               {u"qs3.dll", 7},     {u"qs3sql.dll", 8},     {u"qs3ora.dll", 9},
                               {u"qs5.dll", 10},    {u"qs5sql.dll", 11},    {u"qs5ora.dll", 12}};

// The sink, or null when the process has no object layer.
ComPtr<IKSQuarrystoreLibraryInfoSink> Sink() {
  ComPtr<IUnknown> server;
  ComPtr<IKSQuarrystoreLibraryInfoSink> sink;
  if (CoCreateInstance(kObjectLayerServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                       reinterpret_cast<void**>(&server)) >= 0) {
    server->QueryInterface(IID_IKSQuarrystoreLibraryInfoSink, reinterpret_cast<void**>(&sink));
  }
  return sink;
}

// Runs call with the sink and the two texts, keeping the caller's error information.
template <class Call>
void Announce(const std::u16string& keyPath, const std::u16string& libraryName, Call call) {
  try {
    KeptErrorInfo kept;
    if (ComPtr<IKSQuarrystoreLibraryInfoSink> sink = Sink()) {
      BSTR key = SysAllocStringLen(keyPath.data(), static_cast<UINT>(keyPath.size()));
      BSTR library = SysAllocStringLen(libraryName.data(), static_cast<UINT>(libraryName.size()));
      if (key && library) call(sink.Get(), key, library);
      SysFreeString(key);
      SysFreeString(library);
    }
  } catch (...) {
    // An announcement never fails the data server.
  }
}

}  // namespace

long LibraryAnnouncer::EngineType(const std::u16string& libraryName) {
  for (const TableRow& row : kTable) {
    if (!CvIEquals(libraryName, row.name)) continue;
    return sizeof(void*) == 8 && row.id <= 3 ? row.id + 6 : row.id;
  }
  return 0;
}

void LibraryAnnouncer::Loaded(const std::u16string& keyPath, const std::u16string& libraryName) {
  long type = EngineType(libraryName);
  if (type == 0) return;
  Announce(keyPath, libraryName, [type](IKSQuarrystoreLibraryInfoSink* sink, BSTR key, BSTR library) {
    sink->LibraryLoaded(key, type, library);
  });
}

void LibraryAnnouncer::Unloaded(const std::u16string& keyPath, const std::u16string& libraryName) {
  if (EngineType(libraryName) == 0) return;
  Announce(keyPath, libraryName, [](IKSQuarrystoreLibraryInfoSink* sink, BSTR key, BSTR library) {
    sink->LibraryUnloaded(key, library);
  });
}
