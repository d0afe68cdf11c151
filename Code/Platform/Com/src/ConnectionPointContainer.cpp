#include <Base/Boundary.h>
#include <Com/ConnectionPoints.h>

HRESULT CvConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    std::vector<IConnectionPoint*> points(points_.begin(), points_.end());
    return CvCreateEnumConnectionPoints(points.data(), static_cast<ULONG>(points.size()), ppEnum);
  });
}

HRESULT CvConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (CvConnectionPoint* point : points_) {
    if (point->EventIid() != riid) continue;
    point->AddRef();
    *ppCP = point;
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}
