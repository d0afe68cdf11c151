#include "StreamFile.h"

#include "EngineErrorSupport.h"
#include "Library.h"
#include "StreamFolder.h"

#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineServer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr char16_t kSource[] = u"Engine stream";

// The open file, shared by a stream and its clones.
struct OpenFile {
  int fd = -1;
  bool writable = false;
  bool staged = false;  // a transaction's commit flushes it
  std::string path;
  std::u16string name;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

FILETIME ToFileTime(const struct timespec& ts) {
  // 100-ns ticks since 1601: seconds since 1970 plus the 369 years between.
  ULONGLONG ticks = (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL + ts.tv_nsec / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

}  // namespace

class StreamFile : public CvObjectRoot, public IStream, public IKSStreamFile, public EngineErrorSupport {
 public:
  explicit StreamFile(std::shared_ptr<OpenFile> file) : file_(std::move(file)) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<StreamFile, IStream>(),
                                             CvEntryAs<StreamFile, IStream>(IID_ISequentialStream),
                                             CvEntry<StreamFile, IKSStreamFile>(),
                                             CvEntry<StreamFile, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    while (done < cb) {
      ssize_t n = ::pread(file_->fd, static_cast<char*>(pv) + done, cb - done, static_cast<off_t>(pos_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return StreamFolder::ErrnoResult(errno, file_->path, false);
      if (n == 0) break;
      done += static_cast<ULONG>(n);
    }
    pos_ += done;
    if (pcbRead) *pcbRead = done;
    LibraryCount(LibraryCounter::StreamBytesRead, done);
    return done < cb ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!file_->writable) return Denied();
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    while (done < cb) {
      ssize_t n = ::pwrite(file_->fd, static_cast<const char*>(pv) + done, cb - done, static_cast<off_t>(pos_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        pos_ += done;
        if (pcbWritten) *pcbWritten = done;
        return StreamFolder::ErrnoResult(n < 0 ? errno : ENOSPC, file_->path, true);
      }
      done += static_cast<ULONG>(n);
    }
    pos_ += done;
    if (pcbWritten) *pcbWritten = done;
    LibraryCount(LibraryCounter::StreamBytesWritten, done);
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR) {
      base = static_cast<LONGLONG>(pos_);
    } else if (origin == STREAM_SEEK_END) {
      base = static_cast<LONGLONG>(Size());
    } else if (origin != STREAM_SEEK_SET) {
      return CvSetErrorInfo(STG_E_INVALIDFUNCTION, kSource, u"Unknown seek origin.");
    }
    LONGLONG target = base + move.QuadPart;
    if (target < 0) return CvSetErrorInfo(STG_E_INVALIDFUNCTION, kSource, u"Seek before the start of the stream.");
    pos_ = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!file_->writable) return Denied();
    if (::ftruncate(file_->fd, static_cast<off_t>(size.QuadPart)) != 0)
      return StreamFolder::ErrnoResult(errno, file_->path, true);
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    std::vector<char> buffer(64 * 1024);
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    HRESULT hr = S_OK;
    while (left > 0 && SUCCEEDED(hr)) {
      ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(left, buffer.size())), got = 0, put = 0;
      hr = Read(buffer.data(), chunk, &got);
      if (FAILED(hr) || got == 0) break;
      read += got;
      hr = target->Write(buffer.data(), got, &put);
      written += put;
      left -= got;
      if (got < chunk) break;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT Commit(DWORD) override {
    const bool flush = file_->writable && !file_->staged;
    if (flush && ::fdatasync(file_->fd) != 0) return StreamFolder::ErrnoResult(errno, file_->path, true);
    return S_OK;
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    struct stat st {};
    if (::fstat(file_->fd, &st) != 0) return StreamFolder::ErrnoResult(errno, file_->path, false);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
    stat->mtime = ToFileTime(st.st_mtim);
    stat->ctime = ToFileTime(st.st_ctim);
    stat->atime = ToFileTime(st.st_atim);
    stat->grfMode = file_->writable ? STGM_READWRITE : STGM_READ;
    if (!(flags & STATFLAG_NONAME)) {
      stat->pwcsName = CopyToTaskMemory(file_->name);
      if (!stat->pwcsName) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    return CvComBoundary([&] {
      auto* clone = new StreamFile(file_);
      clone->pos_ = pos_;
      return CvFinishCreation(clone, IID_IStream, reinterpret_cast<void**>(ppstm));
    });
  }

  HRESULT GetFilePath(LPOLESTR* path, LONG, LONG) override {
    if (!path) return E_POINTER;
    *path = CopyToTaskMemory(Utf8ToWide(file_->path));
    return *path ? S_OK : E_OUTOFMEMORY;
  }

 private:
  HRESULT Denied() {
    return CvSetErrorInfo(STG_E_ACCESSDENIED, kSource, u"The stream was opened for reading only.");
  }
  ULONGLONG Size() const {
    struct stat st {};
    return ::fstat(file_->fd, &st) == 0 ? static_cast<ULONGLONG>(st.st_size) : 0;
  }
  static LPOLESTR CopyToTaskMemory(const std::u16string& text) {
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return out;
  }

  std::shared_ptr<OpenFile> file_;
  ULONGLONG pos_ = 0;
};

HRESULT StreamFileCreate(int fd, bool writable, bool staged, const std::string& path, const std::u16string& name,
                         REFIID iid, void** ppv) {
  return CvComBoundary([&] {
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->writable = writable;
    file->staged = staged;
    file->path = path;
    file->name = name;
    return CvFinishCreation(new StreamFile(std::move(file)), iid, ppv);
  });
}
