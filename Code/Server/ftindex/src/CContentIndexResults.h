// The IDs one query found, handed out in batches.
#pragma once

#include <ftindex/FullTextIndex.h>

#include <Com/ObjectRoot.h>

#include <mutex>
#include <vector>

class CContentIndexResults final : public CvObjectRoot, public IContentIndexResults {
 public:
  explicit CContentIndexResults(std::vector<GUID> ids) : ids_(std::move(ids)) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // A new enumerator over ids, as IContentIndexResults (owned by the caller).
  static HRESULT Make(std::vector<GUID> ids, IContentIndexResults** results);

  HRESULT Next(ULONG count, GUID* ids, ULONG* got) override;

 private:
  std::mutex mutex_;
  std::vector<GUID> ids_;
  size_t next_ = 0;
};
