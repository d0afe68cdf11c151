#include "FtIndexServer.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

namespace {
std::unique_ptr<FtsIndexStore> gIndex;
}  // namespace

HRESULT FtIndexServer::OpenIndex() {
  std::string dir;
  if (const DWORD error = CvStateDir("ftindex", &dir); error != 0) return HRESULT_FROM_WIN32(error);
  auto index = std::make_unique<FtsIndexStore>();
  if (HRESULT hr = index->Open(dir + "/index.db"); FAILED(hr)) return hr;
  gIndex = std::move(index);
  return S_OK;
}

FtsIndexStore* FtIndexServer::Index() { return gIndex.get(); }

void FtIndexServer::CloseIndex() { gIndex.reset(); }
