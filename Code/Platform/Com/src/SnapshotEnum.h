// SnapshotEnum: the enumerator shape shared by IEnumVARIANT, IEnumUnknown, IEnumConnections and
// IEnumConnectionPoints: Next/Skip/Reset/Clone over an immutable list of items taken when it was made.
// Private to Com's sources.
//
// One cursor per enumerator object (every interface pointer to it shares it); Clone makes a new enumerator
// over the same list, starting at the source's cursor and moving on its own. The cursor is guarded by a mutex,
// so any thread may call. Policy supplies:
//   using Item = ...;   // what the list holds (owns its references)
//   using Out = ...;    // the element type of Next's array
//   static HRESULT CopyOut(const Item&, Out*);  // fills a fresh Out with a copy the caller owns
//   static void ClearOut(Out*);                 // undoes CopyOut
#pragma once

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <class Interface, class Policy>
class SnapshotEnum final : public CvObjectRoot, public Interface {
 public:
  using Item = typename Policy::Item;
  using Out = typename Policy::Out;
  using List = std::shared_ptr<const std::vector<Item>>;

  SnapshotEnum(List items, ULONG cursor) : CvObjectRoot(false), items_(std::move(items)), cursor_(cursor) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SnapshotEnum, Interface>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // A new enumerator over `items` handed out in *out (owned by the caller).
  static HRESULT Make(List items, ULONG cursor, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* e = new (std::nothrow) SnapshotEnum(std::move(items), cursor);
    if (!e) return E_OUTOFMEMORY;
    return CvFinishCreation(e, CvIidOf<Interface>(), reinterpret_cast<void**>(out));
  }

  // Copies up to celt items from the cursor into rgelt. S_OK when celt were copied, S_FALSE when fewer were
  // left. E_POINTER for a null array, E_INVALIDARG when more than one is asked without pceltFetched. A failed
  // copy undoes the copies of this call, leaves the cursor and returns the failure.
  HRESULT Next(ULONG celt, Out* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (celt == 0) return S_OK;
    if (!rgelt) return E_POINTER;
    if (celt > 1 && !pceltFetched) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    ULONG n = 0;
    for (; n < celt && cursor_ + n < items_->size(); ++n) {
      HRESULT hr = Policy::CopyOut((*items_)[cursor_ + n], &rgelt[n]);
      if (FAILED(hr)) {
        while (n > 0) Policy::ClearOut(&rgelt[--n]);
        return hr;
      }
    }
    cursor_ += n;
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }

  // Moves the cursor on by celt; past the end it stops at the end and the result is S_FALSE.
  HRESULT Skip(ULONG celt) override {
    std::lock_guard lock(mutex_);
    ULONG left = static_cast<ULONG>(items_->size()) - cursor_;
    if (celt > left) {
      cursor_ = static_cast<ULONG>(items_->size());
      return S_FALSE;
    }
    cursor_ += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    std::lock_guard lock(mutex_);
    cursor_ = 0;
    return S_OK;
  }

  HRESULT Clone(Interface** ppenum) override {
    ULONG cursor;
    {
      std::lock_guard lock(mutex_);
      cursor = cursor_;
    }
    return Make(items_, cursor, ppenum);
  }

 private:
  const List items_;
  std::mutex mutex_;
  ULONG cursor_;  // guarded by mutex_
};

// Builds the shared list from `count` raw elements, converting each with Policy::Take(const Raw&) -> Item.
template <class Interface, class Policy, class Raw>
HRESULT MakeSnapshotEnum(const Raw* raw, ULONG count, Interface** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!raw && count) return E_POINTER;
  try {
    auto items = std::make_shared<std::vector<typename Policy::Item>>();
    items->reserve(count);
    for (ULONG i = 0; i < count; ++i) items->push_back(Policy::Take(raw[i]));
    return SnapshotEnum<Interface, Policy>::Make(std::move(items), 0, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
