// LinkEnumerator: IEnumKSLINK over a fixed list of link records taken when it was made (the rows stay stable
// while it is open). Clone copies the records and the position. Not thread-safe: one caller at a time.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ObjectRoot.h>
#include <Engine/EngineCore.h>

#include <vector>

class LinkEnumerator : public CvObjectRoot, public IEnumKSLINK, public EngineErrorSupport {
 public:
  // *out: one reference owned by the caller.
  static HRESULT Create(const std::vector<StoreLink>& links, IEnumKSLINK** out);
  static HRESULT CreateFromRecords(std::vector<KSLINK> records, size_t cursor, IEnumKSLINK** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT Next(ULONG count, KSLINK* records, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumKSLINK** clone) override;

 private:
  std::vector<KSLINK> records_;
  ULONG cursor_ = 0;  // moved by the cursor rules every enumerator shares (Com/SnapshotEnum.h)
};
