// MemoryStream: the IStream of CreateStreamOnHGlobal. Private to Com's sources.
#pragma once

#include <Com/ObjectRoot.h>

#include <memory>
#include <mutex>

class MemoryStream final : public CvObjectRoot, public IStream {
 public:
  // The block and the content size that every clone shares. Fields guarded by mutex.
  struct Shared {
    ~Shared();
    std::mutex mutex;
    HGLOBAL block = nullptr;  // current block (moves when it grows)
    size_t capacity = 0;      // bytes usable in block
    size_t size = 0;          // bytes of content
    bool deleteOnRelease = false;
  };

  MemoryStream(std::shared_ptr<Shared> shared, ULONGLONG position);
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A new stream handed out as IStream (owned by the caller).
  static HRESULT Make(std::shared_ptr<Shared> shared, ULONGLONG position, IStream** out);

  HGLOBAL Block() const;

  // Read gives what is left up to cb (S_OK also at the end); Write grows the content, zero-filling any gap left
  // by a seek past the end. STG_E_INVALIDPOINTER for a null buffer, STG_E_MEDIUMFULL when the block cannot grow.
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  // A position before the start or an unknown origin: STG_E_INVALIDFUNCTION. Past the end is allowed.
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  // Cuts or zero-extends the content; the seek position stays.
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  // Reads up to cb of the content present when the call starts, from the position on, and writes it to pstm
  // (which may share this block). The first failure of the target is returned; the counts say how far it got.
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  // The stream writes through: nothing to commit or revert (S_OK).
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  // Region locks are not supported: STG_E_INVALIDFUNCTION.
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  // STGTY_STREAM, the content size, STGM_READWRITE; a memory stream has no name (pwcsName null).
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  // A stream over the same block at the same position.
  HRESULT Clone(IStream** ppstm) override;

 private:
  // Makes room for `size` bytes of content (zero-filling new content bytes). Caller holds the mutex.
  HRESULT GrowLocked(size_t size);

  const std::shared_ptr<Shared> shared_;
  ULONGLONG position_;  // guarded by shared_->mutex
};
