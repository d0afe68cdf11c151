// CKSTableViewCollectionEnumerator: IEnumVARIANT over the items of a table view. It reads through the view's
// Item by position, so it sees the view as it is at each Next (rows added or removed meanwhile included). It
// holds a reference on the view; its position is its own (a Clone starts where its source stands).
#include "CKSTableViewCollection.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

class CKSTableViewCollectionEnumerator final : public CKSObjectCounter, public IEnumVARIANT {
 public:
  CKSTableViewCollectionEnumerator(CKSTableViewCollection* view, LONG position)
      : CKSObjectCounter(nullptr), view_(view), position_(position) {
    Error().SetInterfaceId(IID_IEnumVARIANT);
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // S_FALSE when fewer than celt items remained; a failing Item clears what was given and is returned.
  HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
    if (pCeltFetched) *pCeltFetched = 0;
    if (!rgVar) return Error().Raise(E_INVALIDARG);
    LONG count = 0;
    HRESULT hr = view_->get_Count(&count);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSTableViewROCollection*>(view_.Get()), KsLogging::Never);
    ULONG i = 0;
    for (; i < celt && position_ < count; ++i, ++position_) {
      VARIANT index;
      index.vt = VT_I4;
      index.lVal = position_;
      hr = view_->Item(index, &rgVar[i]);
      if (FAILED(hr)) {
        for (ULONG j = 0; j < i; ++j) {
          VariantValue taken;
          taken.Attach(&rgVar[j]);  // given back: freed here, the slot left empty
        }
        return Error().TakeOver(hr, static_cast<IKSTableViewROCollection*>(view_.Get()), KsLogging::Never);
      }
    }
    if (pCeltFetched) *pCeltFetched = i;
    return i < celt ? S_FALSE : S_OK;
  }

  HRESULT Skip(ULONG celt) override {
    LONG count = 0;
    HRESULT hr = view_->get_Count(&count);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSTableViewROCollection*>(view_.Get()), KsLogging::Never);
    if (static_cast<long long>(position_) + celt > count) {
      position_ = count;
      return S_FALSE;
    }
    position_ += static_cast<LONG>(celt);
    return S_OK;
  }

  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumVARIANT** ppEnum) override {
    if (!ppEnum) return Error().Raise(E_INVALIDARG);
    *ppEnum = nullptr;
    HRESULT hr = KsNewTableViewEnumerator(view_.Get(), position_, ppEnum);
    return FAILED(hr) ? Error().Raise(hr) : hr;
  }

 protected:
  ~CKSTableViewCollectionEnumerator() override = default;

  void* GetInterface(REFIID iid) override {
    if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(this);
    return nullptr;
  }

 private:
  ComPtr<CKSTableViewCollection> view_;
  LONG position_;
};

}  // namespace

HRESULT KsNewTableViewEnumerator(CKSTableViewCollection* view, LONG position, IEnumVARIANT** out) {
  if (!out || !view) return E_INVALIDARG;
  *out = nullptr;
  return CvComBoundary(
      [&] {
        *out = new CKSTableViewCollectionEnumerator(view, position);
        return S_OK;
      },
      E_OUTOFMEMORY);
}
