#include "MemoryStream.h"

#include <Base/Boundary.h>
#include <Base/LocalMemory.h>
#include <Com/StreamCopyTarget.h>
#include <Com/Streams.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kMinCapacity = 256;
// Content sizes are kept well inside size_t so that position arithmetic cannot wrap.
constexpr ULONGLONG kMaxSize = ULONGLONG{1} << 46;

char* Bytes(HGLOBAL block) { return static_cast<char*>(GlobalLock(block)); }

}  // namespace

MemoryStream::Shared::~Shared() {
  if (deleteOnRelease && block) GlobalFree(block);
}

MemoryStream::MemoryStream(std::shared_ptr<Shared> shared, ULONGLONG position)
    : CvObjectRoot(false), shared_(std::move(shared)), position_(position) {}

const CvInterfaceEntry* MemoryStream::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<MemoryStream, IStream>(),
                                           CvEntryAs<MemoryStream, IStream>(IID_ISequentialStream),
                                           CvEndEntry()};
  return table;
}

HRESULT MemoryStream::Make(std::shared_ptr<Shared> shared, ULONGLONG position, IStream** out) {
  auto* stream = new (std::nothrow) MemoryStream(std::move(shared), position);
  if (!stream) return E_OUTOFMEMORY;
  return CvFinishCreation(stream, IID_IStream, reinterpret_cast<void**>(out));
}

HGLOBAL MemoryStream::Block() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->block;
}

HRESULT MemoryStream::GrowLocked(size_t size) {
  Shared& s = *shared_;
  if (size > kMaxSize) return STG_E_MEDIUMFULL;
  if (size > s.capacity) {
    size_t capacity = std::max({size, s.capacity * 2, kMinCapacity});
    HGLOBAL grown = GlobalReAlloc(s.block, capacity, GMEM_MOVEABLE);
    if (!grown) return STG_E_MEDIUMFULL;
    s.block = grown;
    s.capacity = capacity;
  }
  if (size > s.size) std::memset(Bytes(s.block) + s.size, 0, size - s.size);
  s.size = std::max(s.size, size);
  return S_OK;
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(shared_->mutex);
  size_t n = position_ < shared_->size ? std::min<size_t>(cb, shared_->size - position_) : 0;
  if (n) std::memcpy(pv, Bytes(shared_->block) + position_, n);
  position_ += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  std::lock_guard lock(shared_->mutex);
  if (position_ > kMaxSize) return STG_E_MEDIUMFULL;
  size_t end = position_ + cb;
  HRESULT hr = GrowLocked(end);
  if (FAILED(hr)) return hr;
  std::memcpy(Bytes(shared_->block) + position_, pv, cb);
  position_ = end;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  std::lock_guard lock(shared_->mutex);
  LONGLONG base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(shared_->size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  LONGLONG target;
  if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<ULONGLONG>(target);
  if (plibNewPosition) plibNewPosition->QuadPart = position_;
  return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
  std::lock_guard lock(shared_->mutex);
  if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
  size_t size = static_cast<size_t>(libNewSize.QuadPart);
  if (size <= shared_->size) {
    shared_->size = size;
    return S_OK;
  }
  return GrowLocked(size);
}

HRESULT MemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                             ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  std::vector<char> buffer;
  size_t chunk = static_cast<size_t>(std::min<ULONGLONG>(cb.QuadPart, kCvStreamCopyChunk));
  HRESULT sized = CvComBoundary([&] {
    buffer.resize(chunk);
    return S_OK;
  });
  if (FAILED(sized)) return sized;
  // Only what is there now: when pstm shares our block, the bytes it appends must not be copied again.
  ULONGLONG left;
  {
    std::lock_guard lock(shared_->mutex);
    left = std::min<ULONGLONG>(cb.QuadPart, position_ < shared_->size ? shared_->size - position_ : 0);
  }
  if (left == 0) return S_OK;
  CvStreamCopyTarget target(pstm);
  HRESULT hr = target.Begin();
  if (FAILED(hr)) return hr;
  while (left > 0 && SUCCEEDED(hr)) {
    ULONG got = 0;
    Read(buffer.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, buffer.size())), &got);
    if (got == 0) break;
    if (pcbRead) pcbRead->QuadPart += got;
    left -= got;
    ULONG put = 0;
    hr = pstm->Write(buffer.data(), got, &put);  // without our lock: pstm may be a clone of us
    if (pcbWritten) pcbWritten->QuadPart += put;
  }
  return target.End(hr, pcbWritten);
}

HRESULT MemoryStream::Commit(DWORD) { return S_OK; }
HRESULT MemoryStream::Revert() { return S_OK; }
HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT MemoryStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->grfMode = STGM_READWRITE;
  std::lock_guard lock(shared_->mutex);
  pstatstg->cbSize.QuadPart = shared_->size;
  return S_OK;
}

HRESULT MemoryStream::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  ULONGLONG position;
  {
    std::lock_guard lock(shared_->mutex);
    position = position_;
  }
  return Make(shared_, position, ppstm);
}
