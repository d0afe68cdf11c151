#include "StreamEnumerator.h"

#include "EngineErrorSupport.h"
#include "StreamFile.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineServer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr ULONG kMaxBatch = 42;

LPOLESTR TaskText(const std::u16string& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return out;
}

}  // namespace

class StreamEnumerator : public CvObjectRoot, public IKSEnumStreamEntries, public EngineErrorSupport {
 public:
  StreamEnumerator(const StreamFolder& folder, std::vector<StreamFolder::Entry> entries)
      : folder_(folder), entries_(std::move(entries)) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<StreamEnumerator, IKSEnumStreamEntries>(),
                                             CvEntry<StreamEnumerator, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT Next(ULONG count, KSSTREAMENTRY* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out && count) return E_POINTER;
    return CvComBoundary([&] {
      ULONG n = std::min<ULONG>(std::min<ULONG>(count, kMaxBatch), static_cast<ULONG>(entries_.size() - next_));
      for (ULONG i = 0; i < n; ++i) Fill(entries_[next_ + i], &out[i]);
      next_ += n;
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    });
  }

 private:
  void Fill(const StreamFolder::Entry& entry, KSSTREAMENTRY* out) {
    out->contentId = entry.id;
    out->name = TaskText(entry.name);
    out->stream = nullptr;
    const std::string path = folder_.StreamPath(entry.id, entry.name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* stream = nullptr;
    if (SUCCEEDED(StreamFileCreate(fd, false, false, path, Utf8ToWide(folder_.RelativePath(entry.id, entry.name)),
                                   IID_IUnknown, &stream)))
      out->stream = static_cast<IUnknown*>(stream);
  }

  StreamFolder folder_;
  std::vector<StreamFolder::Entry> entries_;
  size_t next_ = 0;
};

HRESULT StreamEnumeratorCreate(const StreamFolder& folder, std::vector<StreamFolder::Entry> entries, REFIID iid,
                               void** ppv) {
  return CvComBoundary(
      [&] { return CvFinishCreation(new StreamEnumerator(folder, std::move(entries)), iid, ppv); });
}
