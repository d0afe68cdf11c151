// Removing the history of a work package: the older versions kept for its context and the contexts below it (with
// the revisions no context shows any more) and, unless the caller keeps them, its baselines dated before the
// cut-off; kept baselines keep the revisions they show. Both steps run in this package's transaction (the history
// through a section of its context that joins it), so a removal that fails halfway takes nothing away: the object
// layer refuses a caller without every right on the context before it writes, and any failure after the first
// write abandons the transaction.
#include "CKSWorkPackage.h"

#include "KsModelIds.h"
#include "KsWorkContexts.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomHistoryRemoval.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsBaseline.h>

#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr UINT kIdsBaselinePropertySet = 1202;  // "KSBaselinePropertySet"

// The ID text and moment of each baseline of the collection.
HRESULT ReadBaselines(CKSError& error, IKSTableViewCollection* baselines, std::vector<std::pair<BStr, DATE>>& read) {
  LONG count = 0;
  HRESULT hr = baselines->get_Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, baselines);
  for (LONG row = 0; row < count; ++row) {
    VariantValue item;
    if (FAILED(hr = baselines->Item(VariantValue(row).Get(), item.Ptr()))) return error.TakeOver(hr, baselines);
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return error.Raise(E_UNEXPECTED);
    ComPtr<IKSBaseline> baseline;
    if (FAILED(hr = error.Ask(item.Get().pdispVal, IID_IKSBaseline, baseline.ReleaseAndGetAddressOf()))) return hr;
    DATE moment = 0;
    if (FAILED(hr = baseline->get_MomentDate(&moment))) return error.TakeOver(hr, baseline.Get());
    BStr id;
    if (FAILED(hr = baseline->get_ID(&id))) return error.TakeOver(hr, baseline.Get());
    read.emplace_back(std::move(id), moment);
  }
  return S_OK;
}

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
    if (keepBaselines) {
      // A kept baseline still shows the vault at its moment: the revisions it shows stay, however long ago they
      // stopped being current.
      std::vector<DATE> moments;
      if (FAILED(hr = BaselineMoments(moments))) return hr;
      ComPtr<IKSHistoryRemoval> removal;
      if (FAILED(hr = Error().Ask(work.Get(), IID_IKSHistoryRemoval, removal.ReleaseAndGetAddressOf()))) return hr;
      // The object layer abandons the transaction itself when its removal fails after it began to write.
      hr = removal->RemoveHistoryShowing(before, static_cast<LONG>(moments.size()), moments.data());
      return FAILED(hr) ? Error().TakeOver(hr, removal.Get()) : S_OK;
    }
    // Without the baselines dated before the cut-off, what they showed is history like the rest; the object layer
    // abandons the transaction itself when its removal fails after it began to write.
    if (FAILED(hr = work->RemoveHistory(before, 0))) return Error().TakeOver(hr, work.Get());
    if (FAILED(hr = RemoveBaselinesBefore(before))) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackage::RemoveBaselinesBefore(DATE before) {
  ComPtr<IKSTableViewCollection> baselines;
  HRESULT hr = KsOwnedCollection(*this, kKsBaselinesLink, GUID_NULL, IID_IKSBaseline, kIdsBaselinePropertySet,
                                 &baselines);
  if (FAILED(hr)) return hr;
  // The older ones are picked first and removed by ID afterwards: removing shifts the positions.
  std::vector<std::pair<BStr, DATE>> read;
  if (FAILED(hr = ReadBaselines(Error(), baselines.Get(), read))) return hr;
  for (const auto& [id, moment] : read) {
    if (moment >= before) continue;
    if (FAILED(hr = baselines->Remove(VariantValue(id.Get()).Get()))) return Error().TakeOver(hr, baselines.Get());
  }
  return S_OK;
}

HRESULT CKSWorkPackage::BaselineMoments(std::vector<DATE>& moments) {
  ComPtr<IKSTableViewCollection> baselines;
  HRESULT hr = KsOwnedCollection(*this, kKsBaselinesLink, GUID_NULL, IID_IKSBaseline, kIdsBaselinePropertySet,
                                 &baselines);
  if (FAILED(hr)) return hr;
  std::vector<std::pair<BStr, DATE>> read;
  if (FAILED(hr = ReadBaselines(Error(), baselines.Get(), read))) return hr;
  for (const auto& entry : read) moments.push_back(entry.second);
  return S_OK;
}

}  // namespace edm
