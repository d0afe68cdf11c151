#include "StreamService.h"

#include "DataServerProgress.h"
#include "EngineErrorSupport.h"
#include "Library.h"
#include "StreamEnumerator.h"
#include "StreamFile.h"
#include "StreamFolder.h"
#include "StreamStaging.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineServer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr char16_t kSource[] = u"Engine stream service";
constexpr long kModeReadWrite = 2;

ULONG Megabytes(unsigned long long blocks, unsigned long long size) {
  unsigned long long mb = blocks * size / (1024ULL * 1024ULL);
  return mb > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<ULONG>(mb);
}

void DiskSizes(const std::string& folder, ULONG* total, ULONG* free) {
  struct statvfs st {};
  bool ok = !folder.empty() && ::statvfs(folder.c_str(), &st) == 0;
  if (total) *total = ok ? Megabytes(st.f_blocks, st.f_frsize) : 0;
  if (free) *free = ok ? Megabytes(st.f_bavail, st.f_frsize) : 0;
}

BSTR AllocBstr(const std::u16string& text) { return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())); }

}  // namespace

class StreamService : public CvObjectRoot,
                      public IKSStreamService,
                      public IKSStreamInfo,
                      public IKSItemCopyService,
                      public EngineErrorSupport {
 public:
  StreamService(const std::string& root, const std::string& dataFolder, StoreTransaction* transaction)
      : folder_(root), dataFolder_(dataFolder), transaction_(transaction) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<StreamService, IKSStreamService>(),
                                             CvEntry<StreamService, IKSStreamInfo>(),
                                             CvEntry<StreamService, IKSItemCopyService>(),
                                             CvEntry<StreamService, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // Mode 2 creates the stream (and its item folder); a frozen item's streams are refused for writing with
  // STG_E_ACCESSDENIED. Other modes open an existing stream for reading.
  HRESULT Open(REFGUID id, LPCOLESTR name, LONG mode, REFIID riid, PVOID* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Counted(CvComBoundary([&] {
      HRESULT hr = CheckName(name);
      if (FAILED(hr)) return hr;
      const bool write = mode == kModeReadWrite;
      if (write && folder_.IsFrozen(id))
        return CvSetErrorInfo(STG_E_ACCESSDENIED, kSource, u"The streams of a frozen version cannot be written.");
      if (write && (hr = RefuseInHistory()) < 0) return hr;
      std::string path = folder_.StreamPath(id, name);
      if (transaction_) {
        StreamStaging& staging = Staging();
        hr = write ? staging.StagedPath(id, name, &path) : staging.ReadPath(id, name, &path);
        if (FAILED(hr)) return hr;
      } else if (write && FAILED(hr = folder_.MakeItemFolder(id))) {
        return hr;
      }
      int fd = ::open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
      if (fd < 0) return StreamFolder::ErrnoResult(errno, path, write);
      hr = StreamFileCreate(fd, write, transaction_ != nullptr, path, Utf8ToWide(folder_.RelativePath(id, name)),
                            riid, out);
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::StreamOpens);
      return hr;
    }));
  }

  HRESULT Compress(REFGUID id, LPCOLESTR name, SHORT value) override {
    return Counted(CvComBoundary([&] {
      HRESULT hr = CheckExists(id, name);
      return SUCCEEDED(hr) ? folder_.SetCompression(id, name, value) : hr;
    }));
  }

  HRESULT IsCompressed(REFGUID id, LPCOLESTR name) override {
    return CvComBoundary([&] {
      HRESULT hr = CheckExists(id, name);
      if (FAILED(hr)) return hr;
      int16_t value = 0;
      return folder_.Compression(id, name, &value) && value != 0 ? S_OK : S_FALSE;
    });
  }

  HRESULT EnumStreams(IKSProgress* progress, IKSEnumStreamEntries** entries) override {
    if (!entries) return E_POINTER;
    *entries = nullptr;
    return CvComBoundary([&] {
      DataServerProgress report(progress);
      std::vector<StreamFolder::Entry> all = folder_.All();
      report.SetTotal(static_cast<long>(all.size()));
      HRESULT hr = report.Step(static_cast<long>(all.size()));
      if (FAILED(hr)) return hr;
      return StreamEnumeratorCreate(folder_, std::move(all), IID_IKSEnumStreamEntries,
                                    reinterpret_cast<void**>(entries));
    });
  }

  HRESULT GetDiskSizes(ULONG* dataTotal, ULONG* dataFree, ULONG* streamTotal, ULONG* streamFree) override {
    DiskSizes(dataFolder_, dataTotal, dataFree);
    DiskSizes(folder_.Root(), streamTotal, streamFree);
    return S_OK;
  }

  HRESULT SetFTIRoot(BSTR formerRoot) override {
    std::lock_guard<std::mutex> lock(mutex_);
    formerFtiRoot_ = formerRoot ? std::u16string(formerRoot) : std::u16string();
    return S_OK;
  }

  HRESULT DeleteStream(REFGUID id, LPCOLESTR name) override {
    return Counted(CvComBoundary([&] {
      HRESULT hr = CheckName(name);
      if (SUCCEEDED(hr)) hr = RefuseInHistory();
      if (FAILED(hr)) return hr;
      return transaction_ ? Staging().Remove(id, name) : folder_.Remove(id, name);
    }));
  }

  HRESULT GetRootPath(BSTR* rootPath) override {
    if (!rootPath) return E_POINTER;
    *rootPath = AllocBstr(Utf8ToWide(folder_.Root()));
    return *rootPath ? S_OK : E_OUTOFMEMORY;
  }

  // flags: bit 0 path, bit 1 compression, bit 2 values (size, frozen versions).
  HRESULT GetInfo(REFGUID id, LPCOLESTR name, LONG kind, KSSTREAMINFO* info) override {
    if (!info) return E_POINTER;
    std::memset(info, 0, sizeof *info);
    return CvComBoundary([&] {
      HRESULT hr = CheckExists(id, name);
      if (FAILED(hr)) return hr;
      info->path = AllocBstr(Utf8ToWide(folder_.RelativePath(id, name)));
      if (!info->path) return E_OUTOFMEMORY;
      info->flags = 1;
      if (kind & 2) {
        int16_t value = 0;
        info->compressed = folder_.Compression(id, name, &value) ? value : 0;
        info->flags |= 2;
      }
      if (kind & 4) {
        struct stat st {};
        std::string path = folder_.StreamPath(id, name);
        if (transaction_) Staging().ReadPath(id, name, &path);
        ::stat(path.c_str(), &st);
        info->value1 = static_cast<LONG>(st.st_size & 0xFFFFFFFF);
        info->value2 = folder_.IsFrozen(id) ? 1 : 0;
        info->flags |= 4;
      }
      return S_OK;
    });
  }

  HRESULT Copy(REFGUID, REFGUID, DATE, LONG, GUID*, DATE, REFGUID) override {
    return CvSetErrorInfo(E_NOTIMPL, kSource, u"The stream service copies no items; ask the transaction.");
  }
  HRESULT RemoveStreams(REFGUID id) override {
    return Counted(CvComBoundary([&] {
      HRESULT hr = RefuseInHistory();
      if (FAILED(hr) || folder_.Root().empty()) return hr;  // no stream root: no streams to remove
      if (!transaction_) return folder_.RemoveAll(id);
      Staging().RemoveAll(id);
      return S_OK;
    }));
  }
  HRESULT TakeVersionItem(REFGUID id) override {
    return Counted(CvComBoundary([&] { return folder_.Freeze(id); }));
  }
  HRESULT RecordVersionPair(REFGUID, REFGUID, DATE, DATE) override { return S_OK; }
  HRESULT SetMoment(DATE moment) override {
    std::lock_guard<std::mutex> lock(mutex_);
    moment_ = moment;
    return S_OK;
  }

 private:
  HRESULT CheckName(LPCOLESTR name) {
    if (!name) return CvSetErrorInfo(E_INVALIDARG, kSource, u"A stream needs a name.");
    if (folder_.Root().empty())
      return CvSetErrorInfo(STG_E_PATHNOTFOUND, kSource, u"The data store has no stream root path.");
    // Refused here, before anything is written: a stream whose file cannot be made would be committed without
    // its content ever reaching its place.
    if (!StreamFolder::NameFits(name))
      return CvSetErrorInfo(kStreamNameInvalid, kSource,
                            u"The stream name is too long: its file would pass the file system's limit for a name.");
    return S_OK;
  }
  StreamStaging& Staging() { return StreamStaging::Of(*transaction_, folder_.Root()); }
  HRESULT RefuseInHistory() {
    if (!transaction_ || !transaction_->IsHistory()) return S_OK;
    return CvSetErrorInfo(E_ACCESSDENIED, kSource, u"A transaction at a past moment cannot change streams.");
  }
  HRESULT CheckExists(REFGUID id, LPCOLESTR name) {
    HRESULT hr = CheckName(name);
    if (FAILED(hr)) return hr;
    std::string path = folder_.StreamPath(id, name);
    if (transaction_) return Staging().ReadPath(id, name, &path);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? S_OK : StreamFolder::ErrnoResult(errno, path, false);
  }
  static HRESULT Counted(HRESULT hr) {
    if (FAILED(hr)) LibraryCount(LibraryCounter::Failures);
    return hr;
  }

  const StreamFolder folder_;
  const std::string dataFolder_;
  StoreTransaction* const transaction_;
  std::mutex mutex_;
  std::u16string formerFtiRoot_;  // guarded by mutex_
  DATE moment_ = 0;               // guarded by mutex_
};

HRESULT StreamServiceCreate(const std::string& streamRoot, const std::string& dataFolder, REFIID iid, void** ppv,
                            StoreTransaction* transaction) {
  return CvComBoundary(
      [&] { return CvFinishCreation(new StreamService(streamRoot, dataFolder, transaction), iid, ppv); });
}
