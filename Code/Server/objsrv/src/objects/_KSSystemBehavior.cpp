#include "_KSSystemBehavior.h"

#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>

#include <new>

namespace {

constexpr BYTE kOneDispatch[] = {VT_DISPATCH, 0};

}  // namespace

_KSSystemBehavior::_KSSystemBehavior(IDispatch* target) : CKSDispatchDriver(target, true) {
  Error().SetInterfaceId(IID_IKSRegisterBehavior);
  InitTypeInfo(IID_IKSRegisterBehavior, static_cast<IKSRegisterBehavior*>(this));
}

HRESULT _KSSystemBehavior::CreateInstance(IDispatch* target, IKSRegisterBehavior** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!target) return E_INVALIDARG;
  ComPtr<IDispatch> owned(target);  // the adapter's reference, taken over by it once it exists
  _KSSystemBehavior* adapter = new (std::nothrow) _KSSystemBehavior(owned.Get());
  if (!adapter) return E_OUTOFMEMORY;
  owned.Detach();
  *out = static_cast<IKSRegisterBehavior*>(adapter);  // the creation reference goes to the caller
  return S_OK;
}

void* _KSSystemBehavior::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSRegisterBehavior) return static_cast<IKSRegisterBehavior*>(this);
  return nullptr;
}

// On first use: the target's own IKSRegisterBehavior, or none (E_NOINTERFACE is no failure).
HRESULT _KSSystemBehavior::QueryBehavior() {
  if (asked_) return S_OK;
  HRESULT hr = CvComBoundary(
      [&] { return Target()->QueryInterface(IID_IKSRegisterBehavior, reinterpret_cast<void**>(&behavior_)); },
      E_FAIL, E_FAIL);
  if (hr == E_NOINTERFACE) {
    Error().Clear();
    SetErrorInfo(0, nullptr);
    hr = S_OK;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, Target());
  }
  asked_ = true;
  return S_OK;
}

HRESULT _KSSystemBehavior::RegisterSystemBehaviors(IDispatch* section) {
  if (!Target()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = QueryBehavior();
  if (FAILED(hr)) return hr;
  if (behavior_) {
    hr = CvComBoundary([&] { return behavior_->RegisterSystemBehaviors(section); }, E_FAIL, E_FAIL);
    return Error().TakeOverFailure(hr, behavior_.Get());
  }
  hr = InvokeByName(u"RegisterSystemBehaviors", DISPATCH_METHOD, VT_EMPTY, nullptr, kOneDispatch, section);
  if (FAILED(hr)) Error().LogIfListed(hr);
  return hr;
}
