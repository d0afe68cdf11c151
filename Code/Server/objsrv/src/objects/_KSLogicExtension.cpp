#include "_KSLogicExtension.h"

_KSLogicExtension::_KSLogicExtension(IKSLogicExtension* extension, IUnknown* object, const OLECHAR* name)
    : CKSExtentBase(nullptr, false, object, name), extension_(extension), further_(object) {
  Error().SetInterfaceId(IID_IKSLogicExtension);
  InitTypeInfo(IID_IKSLogicExtension, static_cast<IKSLogicExtension*>(this));
}

void* _KSLogicExtension::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSLogicExtension) return static_cast<IKSLogicExtension*>(this);
  return nullptr;
}

// Calls the wrapped extension; its failure (an exception counts as E_FAIL) is taken over.
template <class Call>
HRESULT _KSLogicExtension::Forward(Call&& call) {
  if (!extension_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CvComBoundary([&] { return call(extension_.Get()); }, E_FAIL, E_FAIL);
  return Error().TakeOverFailure(hr, extension_.Get());
}

HRESULT _KSLogicExtension::Initialize(IDispatch* host, IDispatch* typedObject) {
  return Forward([&](IKSLogicExtension* extension) { return extension->Initialize(host, typedObject); });
}

HRESULT _KSLogicExtension::Terminate() {
  return Forward([](IKSLogicExtension* extension) { return extension->Terminate(); });
}
