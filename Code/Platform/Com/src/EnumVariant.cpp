// The snapshot enumerators of VARIANTs and of IUnknown pointers.
#include <Com/EnumVariant.h>
#include <Com/SnapshotEnum.h>
#include <Com/VariantValue.h>

#include <stdexcept>

namespace {

struct VariantPolicy {
  using Item = VariantValue;
  using Out = VARIANT;
  static Item Take(const VARIANT& v) {
    Item item;
    HRESULT hr = VariantCopy(item.Ptr(), &v);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) throw hr;
    return item;
  }
  static HRESULT CopyOut(const Item& item, VARIANT* out) {
    VariantInit(out);
    return VariantCopy(out, &item.Get());
  }
  static void ClearOut(VARIANT* out) { VariantClear(out); }
};

struct UnknownPolicy {
  using Item = ComPtr<IUnknown>;
  using Out = IUnknown*;
  static Item Take(IUnknown* p) { return Item(p); }
  static HRESULT CopyOut(const Item& item, IUnknown** out) {
    *out = nullptr;
    return item.CopyTo(out);
  }
  static void ClearOut(IUnknown** out) {
    if (*out) (*out)->Release();
    *out = nullptr;
  }
};

}  // namespace

HRESULT CvCreateEnumVariant(const VARIANT* items, ULONG count, IEnumVARIANT** out) {
  try {
    return MakeSnapshotEnum<IEnumVARIANT, VariantPolicy>(items, count, out);
  } catch (HRESULT hr) {
    return hr;
  }
}

HRESULT CvCreateEnumUnknown(IUnknown* const* items, ULONG count, IEnumUnknown** out) {
  return MakeSnapshotEnum<IEnumUnknown, UnknownPolicy>(items, count, out);
}
