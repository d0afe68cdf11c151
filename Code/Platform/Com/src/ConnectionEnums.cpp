// The snapshot enumerators of connections and of connection points.
#include <Com/ConnectionPoints.h>
#include <Com/SnapshotEnum.h>

namespace {

struct ConnectionPolicy {
  struct Item {
    ComPtr<IUnknown> sink;
    DWORD cookie;
  };
  using Out = CONNECTDATA;
  static Item Take(const CONNECTDATA& d) { return {ComPtr<IUnknown>(d.pUnk), d.dwCookie}; }
  static HRESULT CopyOut(const Item& item, CONNECTDATA* out) {
    out->pUnk = nullptr;
    out->dwCookie = item.cookie;
    return item.sink.CopyTo(&out->pUnk);
  }
  static void ClearOut(CONNECTDATA* out) {
    if (out->pUnk) out->pUnk->Release();
    out->pUnk = nullptr;
  }
};

struct PointPolicy {
  using Item = ComPtr<IConnectionPoint>;
  using Out = IConnectionPoint*;
  static Item Take(IConnectionPoint* p) { return Item(p); }
  static HRESULT CopyOut(const Item& item, IConnectionPoint** out) {
    *out = nullptr;
    return item.CopyTo(out);
  }
  static void ClearOut(IConnectionPoint** out) {
    if (*out) (*out)->Release();
    *out = nullptr;
  }
};

}  // namespace

HRESULT CvCreateEnumConnections(const CONNECTDATA* items, ULONG count, IEnumConnections** out) {
  return MakeSnapshotEnum<IEnumConnections, ConnectionPolicy>(items, count, out);
}

HRESULT CvCreateEnumConnectionPoints(IConnectionPoint* const* items, ULONG count, IEnumConnectionPoints** out) {
  return MakeSnapshotEnum<IEnumConnectionPoints, PointPolicy>(items, count, out);
}
