#include <Base/Boundary.h>
#include <Com/ConnectionPoints.h>

CvConnectionPoint::CvConnectionPoint(REFIID eventIid, CvConnectionPointContainer* container)
    : eventIid_(eventIid), container_(container) {
  container_->points_.push_back(this);
}

CvConnectionPoint::~CvConnectionPoint() { UnadviseAll(); }

HRESULT CvConnectionPoint::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  AddRef();
  *ppv = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

ULONG CvConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG CvConnectionPoint::Release() { return container_->Release(); }

HRESULT CvConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = eventIid_;
  return S_OK;
}

HRESULT CvConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  container_->AddRef();
  *ppCPC = container_;
  return S_OK;
}

HRESULT CvConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  ComPtr<IUnknown> sink;
  if (FAILED(pUnkSink->QueryInterface(eventIid_, reinterpret_cast<void**>(&sink))) || !sink) {
    return CONNECT_E_CANNOTCONNECT;
  }
  return CvComBoundary([&]() -> HRESULT {
    std::lock_guard lock(mutex_);
    if (nextCookie_ == 0) return CONNECT_E_ADVISELIMIT;  // every cookie has been given out once
    sinks_.emplace_back(nextCookie_, std::move(sink));
    *pdwCookie = nextCookie_++;
    return S_OK;
  });
}

HRESULT CvConnectionPoint::Unadvise(DWORD dwCookie) {
  ComPtr<IUnknown> gone;  // released after the lock is dropped: the sink may call back
  {
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first != dwCookie) continue;
      gone = std::move(it->second);
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT CvConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    std::vector<CONNECTDATA> data;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [cookie, sink] : sinks_) data.push_back({sink.Get(), cookie});
      // The enumerator takes its references while the lock still keeps the sinks alive.
      return CvCreateEnumConnections(data.data(), static_cast<ULONG>(data.size()), ppEnum);
    }
  });
}

size_t CvConnectionPoint::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

std::vector<ComPtr<IUnknown>> CvConnectionPoint::Sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> out;
  out.reserve(sinks_.size());
  for (const auto& entry : sinks_) out.push_back(entry.second);
  return out;
}

HRESULT CvConnectionPoint::Fire(const std::function<HRESULT(IUnknown* sink)>& call) const {
  std::vector<ComPtr<IUnknown>> sinks;
  // Only taking the list is the boundary's: what `call` throws is its caller's to handle.
  HRESULT taken = CvComBoundary([&] {
    sinks = Sinks();
    return S_OK;
  });
  if (FAILED(taken)) return taken;
  for (const ComPtr<IUnknown>& sink : sinks) {
    HRESULT hr = call(sink.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void CvConnectionPoint::UnadviseAll() {
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(sinks_);
  }
}
