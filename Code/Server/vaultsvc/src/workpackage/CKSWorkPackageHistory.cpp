// Removing the history of a work package: the older versions kept for its context and the contexts below it and,
// unless the caller keeps them, its baselines dated before the cut-off. Both steps run in this package's
// transaction (the history through a section of its context that joins it), so a removal that fails halfway
// takes nothing away: the object layer refuses a caller without every right on the context before it writes, and
// any failure after the first write abandons the transaction.
#include "CKSWorkPackage.h"

#include "KsModelIds.h"
#include "KsWorkContexts.h"
#include "KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsBaseline.h>

#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsBaselinePropertySet = 1202;  // "KSBaselinePropertySet"

}  // namespace

HRESULT CKSWorkPackage::JoinedContextSection(IKSSection** work) {
  *work = nullptr;
  bool same = false;
  HRESULT hr = KsIsCurrentContext(Error(), GetSection(), context_.Get(), &same);
  if (FAILED(hr)) return hr;
  if (same) {
    GetSection()->AddRef();
    *work = GetSection();
    return S_OK;
  }
  hr = GetSection()->CloneSectionInTransaction(context_.Get(), work);
  if (SUCCEEDED(hr) && !*work) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSWorkPackage::RemoveHistory(DATE before, VARIANT_BOOL keepBaselines) {
  return Error().Guard([&]() -> HRESULT {
    if (!context_) return NotBound();
    ComPtr<IKSSection> work;
    HRESULT hr = JoinedContextSection(&work);
    if (FAILED(hr)) return hr;
    // One cut-off for versions and baselines: the date 0 stands for the section's moment, as the object layer
    // reads it, so that no baseline outlives the history it would show.
    if (before == 0 && FAILED(hr = work->get_Moment(&before))) return Error().TakeOver(hr, work.Get());
    // The object layer abandons the transaction itself when its removal fails after it began to write.
    if (FAILED(hr = work->RemoveHistory(before, 0))) return Error().TakeOver(hr, work.Get());
    if (keepBaselines) return S_OK;
    if (FAILED(hr = RemoveBaselinesBefore(before))) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackage::RemoveBaselinesBefore(DATE before) {
  ComPtr<IKSTableViewCollection> baselines;
  HRESULT hr = KsOwnedCollection(*this, kKsBaselinesLink, GUID_NULL, IID_IKSBaseline, kIdsBaselinePropertySet,
                                 &baselines);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = baselines->get_Count(&count))) return Error().TakeOver(hr, baselines.Get());
  // The older ones are picked first and removed by ID afterwards: removing shifts the positions.
  std::vector<BStr> older;
  for (LONG row = 0; row < count; ++row) {
    VariantValue item;
    if (FAILED(hr = baselines->Item(VariantValue(row).Get(), item.Ptr()))) {
      return Error().TakeOver(hr, baselines.Get());
    }
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSBaseline> baseline;
    if (FAILED(hr = Error().Ask(item.Get().pdispVal, IID_IKSBaseline, baseline.ReleaseAndGetAddressOf()))) return hr;
    DATE moment = 0;
    if (FAILED(hr = baseline->get_MomentDate(&moment))) return Error().TakeOver(hr, baseline.Get());
    if (moment >= before) continue;
    BStr id;
    if (FAILED(hr = baseline->get_ID(&id))) return Error().TakeOver(hr, baseline.Get());
    older.push_back(std::move(id));
  }
  for (const BStr& id : older) {
    if (FAILED(hr = baselines->Remove(VariantValue(id.Get()).Get()))) return Error().TakeOver(hr, baselines.Get());
  }
  return S_OK;
}

}  // namespace edm
