#include "KsKeptClassObject.h"

#include <Base/Boundary.h>
#include <ComRuntime/Activation.h>

#include <utility>

HRESULT KsKeptClassObject::CreateInstance(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A throwing class object fails the creation as it failed CoCreateInstance.
  return CvComBoundary([&] {
    ComPtr<IClassFactory> factory;
    const HRESULT hr = ClassObject(factory);
    return FAILED(hr) ? hr : factory->CreateInstance(nullptr, iid, out);
  });
}

void KsKeptClassObject::Forget() {
  ComPtr<IClassFactory> released;  // let go outside the lock: its Release may run any code
  std::lock_guard lock(mutex_);
  released = std::move(kept_);
  mark_ = CvActivationMark{};
}

HRESULT KsKeptClassObject::ClassObject(ComPtr<IClassFactory>& factory) {
  // The mark is taken before the class object is found: a change in between shows as a change next time.
  CvActivationMark now;
  const bool marked = SUCCEEDED(CvGetActivationMark(&now));
  ComPtr<IClassFactory> released;
  {
    std::lock_guard lock(mutex_);
    if (marked && kept_ && mark_ == now) {
      factory = kept_;
      return S_OK;
    }
  }
  const HRESULT hr = CoGetClassObject(clsid_, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
  std::lock_guard lock(mutex_);
  // What was kept is stale (or another apartment's): a failed look lets it go as well.
  released = std::move(kept_);
  mark_ = CvActivationMark{};
  if (SUCCEEDED(hr) && marked) {
    kept_ = factory;
    mark_ = now;
  }
  return hr;
}
