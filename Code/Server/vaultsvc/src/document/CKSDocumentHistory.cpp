// Removing a document's old history: its versions and revisions that stopped being current before a cut-off,
// given as a date, as the number of newest revisions to keep, or (nothing given) the section's present moment.
// The object layer takes only the versions that the section's context or a context below it keeps, leaves a
// version another context keeps or shows whole, never touches the current revision or the one a working copy was
// made from, refuses a caller without the right to destroy the document before it writes, and abandons the
// transaction when it fails after it began to write. Option bit 0 removes only the content of that history: the
// revisions stay listed with their properties, and reading their content fails.
#include "document/CKSDocument.h"

#include "versionable/CKSVersionable.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsVersionable.h>

namespace edm {

namespace {

constexpr DATE kOneMillisecond = 1.0 / 86400000.0;
constexpr LONG kContentOnly = 0x1;  // the option that keeps the revisions and removes their content

}  // namespace

HRESULT CKSDocument::RemoveDocumentHistory(VARIANT keep, LONG options) {
  return Error().Guard([&]() -> HRESULT {
    if (!PersistentObject() || !GetSection()) return Error().Raise(E_UNEXPECTED);
    DATE cutOff = 0;  // the object layer reads 0 as the section's present moment
    HRESULT hr = S_OK;
    switch (keep.vt) {
      case VT_EMPTY:
        break;
      case VT_DATE:
        cutOff = keep.date;
        break;
      case VT_I4:
        hr = CutOffKeeping(keep.lVal, &cutOff);
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) return S_OK;  // every revision kept: nothing to remove
        break;
      default:
        return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IKSObjectHistory> history;
    if (FAILED(hr = Error().Ask(GetSection(), IID_IKSObjectHistory, history.ReleaseAndGetAddressOf()))) return hr;
    GUID id{};
    if (FAILED(hr = PersistentObject()->GetID(&id))) return Error().TakeOver(hr, PersistentObject());
    hr = history->RemoveObjectHistory(id, cutOff, static_cast<SHORT>(options & kContentOnly));
    return FAILED(hr) ? Error().TakeOver(hr, history.Get()) : S_OK;
  });
}

// S_FALSE when every revision is kept. Keeping none (or fewer) would name no revision at all: the current
// version always stays, so a count below one is refused like one above the number of revisions.
HRESULT CKSDocument::CutOffKeeping(LONG keep, DATE* cutOff) {
  if (!versionable_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IDispatch> made;
  HRESULT hr = versionable_->Revisions(&made);
  if (FAILED(hr)) return FromVersionable(hr);
  ComPtr<IKSTableViewCollectionBase> revisions;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSTableViewCollectionBase, revisions.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  LONG count = 0;
  if (FAILED(hr = revisions->get_Count(&count))) return Error().TakeOver(hr, revisions.Get());
  if (keep == count) return S_FALSE;
  if (keep < 1 || keep > count) return Error().Raise(E_INVALIDARG);
  VariantValue item;
  if (FAILED(hr = revisions->Item(VariantValue(count - keep).Get(), item.Ptr()))) {
    return Error().TakeOver(hr, revisions.Get());
  }
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSVersionable> revision;
  if (FAILED(hr = Error().Ask(item.Get().pdispVal, IID_IKSVersionable, revision.ReleaseAndGetAddressOf()))) return hr;
  DATE date = 0;
  if (FAILED(hr = revision->get_VersionDate(&date))) return Error().TakeOver(hr, revision.Get());
  *cutOff = date + kOneMillisecond;
  return S_OK;
}

}  // namespace edm
