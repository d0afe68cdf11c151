// CKSEnumKSAttribute: the library's attribute enumerator (IEnumKSAttribute) over records it holds. Next and
// Clone hand out deep copies: each name a new task-memory string, each value a VariantCopy; the trailing 48
// bytes are copied as they are. The receiver owns what it gets (CoTaskMemFree the name, VariantClear the
// value). Apartment-bound, no locks.
//
// Not a Com SnapshotEnum: the list grows after creation (Add), Clone copies the records rather than sharing
// them, Next refuses a null array or count with E_INVALIDARG raised on the error object whatever celt is. The
// cursor moves by the same rules (CvEnumItemsToFetch, CvEnumSkip).
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

#include <vector>

static_assert(sizeof(KSATTRIBUTE) == 80, "KSATTRIBUTE is the engine's 80-byte record");

class CKSEnumKSAttribute final : public CKSBase, public IEnumKSAttribute {
 public:
  // creator: counted (may be null). capacity: records to make room for at once.
  CKSEnumKSAttribute(IUnknown* creator, ULONG capacity);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // Appends a deep copy of attribute. E_INVALIDARG raised for null; E_OUTOFMEMORY or VariantCopy's failure
  // raised (nothing stored).
  HRESULT Add(const KSATTRIBUTE* attribute);

  // IEnumKSAttribute
  HRESULT Next(ULONG celt, KSATTRIBUTE* attributes, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumKSAttribute** ppEnum) override;

  ULONG Count() const { return static_cast<ULONG>(records_.size()); }

 protected:
  ~CKSEnumKSAttribute() override;
  void* GetInterface(REFIID iid) override;

 private:
  ComPtr<IUnknown> creator_;
  ULONG capacity_;
  ULONG cursor_ = 0;
  std::vector<KSATTRIBUTE> records_;  // owns every name and value
};
