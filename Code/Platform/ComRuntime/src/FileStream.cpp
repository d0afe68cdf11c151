// The file stream: an IStream over a file handle of the Files area (SHCreateStreamOnFileEx/W).
#include <ComRuntime/FileStream.h>

#include <Com/ComBase.h>
#include <Com/ObjectRoot.h>
#include <Com/StreamCopyTarget.h>
#include <Com/Streams.h>
#include <Files/Files.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr DWORD kAccessBits = 0x3;
constexpr DWORD kShareBits = 0x70;
constexpr ULONGLONG kMaxOffset = LLONG_MAX;

// The stream code of a failed write or size change.
HRESULT WriteFailure(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return STG_E_MEDIUMFULL;
  if (error == ERROR_ACCESS_DENIED) return STG_E_ACCESSDENIED;
  return error == ERROR_SUCCESS ? STG_E_WRITEFAULT : HRESULT_FROM_WIN32(error);
}

OVERLAPPED At(ULONGLONG offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class FileStream final : public CvObjectRoot, public IStream {
 public:
  // The open file that a stream and its clones share (closed with the last of them). Fields are set before
  // the first stream exists and fixed afterwards; calls on the handle, and the positions of all streams over
  // it, are guarded by mutex.
  struct Shared {
    ~Shared() {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    std::mutex mutex;
    HANDLE handle = INVALID_HANDLE_VALUE;  // calls under mutex
    std::u16string name;                   // as the caller wrote it
    DWORD mode = 0;                        // access and share bits
    bool canRead = false;
    bool canWrite = false;
  };

  FileStream(std::shared_ptr<Shared> shared, ULONGLONG position)
      : CvObjectRoot(false), shared_(std::move(shared)), position_(position) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<FileStream, IStream>(),
                                             CvEntryAs<FileStream, IStream>(IID_ISequentialStream), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  static HRESULT Make(std::shared_ptr<Shared> shared, ULONGLONG position, IStream** out) {
    auto* stream = new (std::nothrow) FileStream(std::move(shared), position);
    if (!stream) return E_OUTOFMEMORY;
    return CvFinishCreation(stream, IID_IStream, reinterpret_cast<void**>(out));
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (!shared_->canRead) return STG_E_ACCESSDENIED;
    std::lock_guard lock(shared_->mutex);
    if (cb == 0 || position_ >= kMaxOffset) return S_OK;
    DWORD got = 0;
    OVERLAPPED at = At(position_);
    if (!ReadFile(shared_->handle, pv, static_cast<DWORD>(std::min<ULONGLONG>(cb, kMaxOffset - position_)), &got,
                  &at)) {
      DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED : HRESULT_FROM_WIN32(error);
    }
    position_ += got;
    if (pcbRead) *pcbRead = got;
    return S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (!shared_->canWrite) return STG_E_ACCESSDENIED;
    if (cb == 0) return S_OK;
    std::lock_guard lock(shared_->mutex);
    if (position_ > kMaxOffset - cb) return STG_E_MEDIUMFULL;
    DWORD put = 0;
    OVERLAPPED at = At(position_);
    BOOL ok = WriteFile(shared_->handle, pv, cb, &put, &at);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    position_ += put;
    if (pcbWritten) *pcbWritten = put;
    return ok ? S_OK : WriteFailure(error);
  }

  // A position before the start or an unknown origin: STG_E_INVALIDFUNCTION. Past the end is allowed.
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard lock(shared_->mutex);
    LONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(shared_->handle, &size)) return HResultFromLastError();
        base = size.QuadPart;
        break;
      }
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target;
    if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }

  // Cuts or zero-extends the file; the seek position stays.
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    if (!shared_->canWrite) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxOffset) return STG_E_MEDIUMFULL;
    std::lock_guard lock(shared_->mutex);
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(libNewSize.QuadPart);
    // The handle's own position serves nothing else: every read and write names its offset.
    if (!SetFilePointerEx(shared_->handle, size, nullptr, FILE_BEGIN) || !SetEndOfFile(shared_->handle)) {
      return WriteFailure(GetLastError());
    }
    return S_OK;
  }

  // Copies up to cb of the content present when the call starts, from the position on, to pstm (which may be
  // a clone of this stream). The first failure is returned; the counts say how far it got.
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    if (!shared_->canRead) return STG_E_ACCESSDENIED;
    ULONGLONG left;
    {
      std::lock_guard lock(shared_->mutex);
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(shared_->handle, &size)) return HResultFromLastError();
      ULONGLONG end = static_cast<ULONGLONG>(size.QuadPart);
      left = std::min<ULONGLONG>(cb.QuadPart, position_ < end ? end - position_ : 0);
    }
    if (left == 0) return S_OK;
    return CvComBoundary([&]() -> HRESULT {
      std::vector<char> buffer(static_cast<size_t>(std::min<ULONGLONG>(left, kCvStreamCopyChunk)));
      CvStreamCopyTarget target(pstm);
      HRESULT hr = target.Begin();
      if (FAILED(hr)) return hr;
      while (left > 0) {
        ULONG got = 0;
        hr = Read(buffer.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, buffer.size())), &got);
        if (FAILED(hr)) return hr;
        if (got == 0) break;
        if (pcbRead) pcbRead->QuadPart += got;
        left -= got;
        ULONG put = 0;
        hr = pstm->Write(buffer.data(), got, &put);  // without our lock: pstm may share the file
        if (pcbWritten) pcbWritten->QuadPart += put;
        if (FAILED(hr)) break;
      }
      return target.End(hr, pcbWritten);
    });
  }

  // Writes go straight to the file; Commit asks for them to be on disk (unless the caller settles for the
  // disk cache), Revert has nothing to undo.
  HRESULT Commit(DWORD grfCommitFlags) override {
    if (!shared_->canWrite || (grfCommitFlags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE)) return S_OK;
    std::lock_guard lock(shared_->mutex);
    return FlushFileBuffers(shared_->handle) ? S_OK : WriteFailure(GetLastError());
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = shared_->mode;
    {
      std::lock_guard lock(shared_->mutex);
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(shared_->handle, &size) ||
          !GetFileTime(shared_->handle, &pstatstg->ctime, &pstatstg->atime, &pstatstg->mtime)) {
        HRESULT hr = HResultFromLastError();
        *pstatstg = STATSTG{};
        return hr;
      }
      pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    }
    if (!(grfStatFlag & STATFLAG_NONAME)) {
      const std::u16string& name = shared_->name;
      auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
      if (!text) return STG_E_INSUFFICIENTMEMORY;
      std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
      pstatstg->pwcsName = text;
    }
    return S_OK;
  }

  // A stream over the same file at the same position.
  HRESULT Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    ULONGLONG position;
    {
      std::lock_guard lock(shared_->mutex);
      position = position_;
    }
    return Make(shared_, position, ppstm);
  }

 private:
  const std::shared_ptr<Shared> shared_;
  ULONGLONG position_;  // guarded by shared_->mutex
};

}  // namespace

extern "C" {

HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD grfMode, DWORD attributes, BOOL create, IStream* templ,
                               IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  const DWORD access = grfMode & kAccessBits;
  if (!file || templ || access == kAccessBits || (grfMode & ~(kAccessBits | kShareBits | STGM_CREATE))) {
    return E_INVALIDARG;
  }
  return CvComBoundary([&]() -> HRESULT {
    auto shared = std::make_shared<FileStream::Shared>();
    shared->name = file;
    shared->mode = grfMode & (kAccessBits | kShareBits);
    shared->canRead = access != STGM_WRITE;
    shared->canWrite = access != STGM_READ;
    DWORD desired = (shared->canRead ? GENERIC_READ : 0) | (shared->canWrite ? GENERIC_WRITE : 0);
    DWORD disposition = (grfMode & STGM_CREATE) ? CREATE_ALWAYS : (create ? CREATE_NEW : OPEN_EXISTING);
    shared->handle = CreateFileW(file, desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, attributes, nullptr);
    if (shared->handle == INVALID_HANDLE_VALUE) return HResultFromLastError();
    return FileStream::Make(std::move(shared), 0, stream);
  });
}

HRESULT SHCreateStreamOnFileW(LPCWSTR file, DWORD grfMode, IStream** stream) {
  return SHCreateStreamOnFileEx(file, grfMode, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream);
}

}  // extern "C"
