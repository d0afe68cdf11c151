// AttributeEnumerator: IEnumKSAttribute over the attribute rows taken when it was made. Each record handed out
// carries a new task-memory name and a copied VARIANT, both owned by the receiver; offset 32 holds the write
// mode (1.0 for mode 1), offset 40 the level ID (zero = context-free), 56-79 zero. Clone copies rows and position.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ObjectRoot.h>
#include <Engine/EngineCore.h>

#include <memory>
#include <vector>

class AttributeEnumerator : public CvObjectRoot, public IEnumKSAttribute, public EngineErrorSupport {
 public:
  // *out: one reference owned by the caller.
  static HRESULT Create(std::vector<StoreAttribute> rows, size_t cursor, IEnumKSAttribute** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT Next(ULONG count, KSATTRIBUTE* records, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumKSAttribute** clone) override;

 private:
  HRESULT Fill(const StoreAttribute& row, KSATTRIBUTE* record);

  std::vector<StoreAttribute> rows_;
  ULONG cursor_ = 0;  // moved by the cursor rules every enumerator shares (Com/SnapshotEnum.h)
};
