// SnapshotEnum: the enumerator shape shared by IEnumVARIANT, IEnumUnknown, IEnumConnections and
// IEnumConnectionPoints: Next/Skip/Reset/Clone over an immutable list of items taken when it was made.
//
// The cursor rules (how many items a Next takes, Skip stopping at the end with S_FALSE) are the free functions
// CvEnumItemsToFetch and CvEnumSkip, shared with the enumerators that keep their list another way (a list
// that grows, records copied out through an error object) so that every enumerator moves its cursor alike.
//
// One cursor per enumerator object (every interface pointer to it shares it); Clone makes a new enumerator
// over the same list, starting at the source's cursor and moving on its own. The cursor is guarded by a mutex,
// so any thread may call. Policy supplies:
//   using Item = ...;   // what the list holds (owns its references)
//   using Out = ...;    // the element type of Next's array
//   static HRESULT CopyOut(const Item&, Out*);  // fills a fresh Out with a copy the caller owns
//   static void ClearOut(Out*);                 // undoes CopyOut
#pragma once

#include <Base/Export.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

CV_BEGIN_EXPORTS

// Items left after cursor (0 when the cursor stands at or past the end).
inline ULONG CvEnumItemsLeft(ULONG cursor, ULONG count) { return cursor < count ? count - cursor : 0; }

// How many of celt items a Next hands out from cursor.
inline ULONG CvEnumItemsToFetch(ULONG cursor, ULONG count, ULONG celt) {
  ULONG left = CvEnumItemsLeft(cursor, count);
  return celt < left ? celt : left;
}

// Moves *cursor celt items on; past the end it stops at the end and answers S_FALSE.
inline HRESULT CvEnumSkip(ULONG* cursor, ULONG count, ULONG celt) {
  if (celt > CvEnumItemsLeft(*cursor, count)) {
    *cursor = count;
    return S_FALSE;
  }
  *cursor += celt;
  return S_OK;
}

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
    ULONG fetch = CvEnumItemsToFetch(cursor_, Count(), celt);
    ULONG n = 0;
    for (; n < fetch; ++n) {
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
    return CvEnumSkip(&cursor_, Count(), celt);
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
  ULONG Count() const { return static_cast<ULONG>(items_->size()); }

  const List items_;
  std::mutex mutex_;
  ULONG cursor_;  // guarded by mutex_
};

// Builds the shared list from `count` raw elements, converting each with Policy::Take(const Raw&) -> Item.
// E_OUTOFMEMORY when Take throws std::bad_alloc; any other exception of Take reaches the caller.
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

CV_END_EXPORTS
