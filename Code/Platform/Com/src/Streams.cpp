// CreateStreamOnHGlobal and GetHGlobalFromStream.
#include <Com/Streams.h>

#include <Base/Boundary.h>
#include <Base/LocalMemory.h>

#include "MemoryStream.h"

extern "C" {

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  std::shared_ptr<MemoryStream::Shared> shared;
  HRESULT made = CvComBoundary([&] {
    shared = std::make_shared<MemoryStream::Shared>();
    return S_OK;
  });
  if (FAILED(made)) return made;
  if (hGlobal) {
    shared->block = hGlobal;
    shared->capacity = shared->size = GlobalSize(hGlobal);
  } else {
    shared->block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!shared->block) return E_OUTOFMEMORY;
    shared->capacity = GlobalSize(shared->block);
  }
  shared->deleteOnRelease = fDeleteOnRelease != FALSE;
  HGLOBAL ours = (hGlobal || shared->deleteOnRelease) ? nullptr : shared->block;
  HRESULT hr = MemoryStream::Make(std::move(shared), 0, ppstm);
  if (FAILED(hr) && ours) GlobalFree(ours);  // nobody else knows of the block made here
  return hr;
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  auto* stream = dynamic_cast<MemoryStream*>(pstm);
  if (!stream) return E_INVALIDARG;
  *phglobal = stream->Block();
  return S_OK;
}

}  // extern "C"
