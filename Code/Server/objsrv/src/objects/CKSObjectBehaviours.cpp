// CKSObject: the behaviour extensions of an object's active object. The class's logic extensions are COM
// references; each names an outside class that is created and initialised with the section's host object and
// the object's typed wrapper. An exception thrown by an extension never passes: it counts as E_FAIL.
#include "CKSObject.h"

#include <ComRuntime/Activation.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

HRESULT CKSObject::AttachExtensions(const std::vector<GUID>& comRefIds, IKSCollection* collection) {
  if (comRefIds.empty()) return S_OK;
  ComPtr<IDispatch> host, typed;
  HRESULT hr = GetSection()->CreateHostObject(&host);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (FAILED(hr = GetTypedObject(&typed))) return hr;
  for (const GUID& id : comRefIds) {
    if (FAILED(hr = AttachExtension(id, host.Get(), typed.Get(), collection))) return hr;
  }
  return S_OK;
}

HRESULT CKSObject::AttachExtension(REFGUID comRefId, IDispatch* host, IDispatch* typed, IKSCollection* collection) {
  ComPtr<IKSObject> reference;
  HRESULT hr = OpenById(comRefId, &reference);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> internal;
  if (FAILED(hr = Error().Ask(reference.Get(), IID_IInternalKSObject2, &internal))) return hr;
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = internal->GetTypedObject(&wrapper))) return Error().TakeOver(hr, internal.Get());
  if (!wrapper) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSComRef> comRef;
  if (FAILED(hr = Error().Ask(wrapper.Get(), IID_IKSComRef, &comRef))) return hr;
  BStr name, classText;
  if (FAILED(hr = comRef->get_Name(&name)) || FAILED(hr = comRef->get_CLSID(&classText))) {
    return Error().TakeOver(hr, comRef.Get());
  }
  const OLECHAR* text = classText.Get() ? classText.Get() : u"";
  CLSID clsid{};
  if (!*text || (FAILED(CLSIDFromString(text, &clsid)) && FAILED(CLSIDFromProgID(text, &clsid)))) {
    return Error().Raise(KSOM_E_CLASSNOTREGISTERED, 0, text);
  }
  ComPtr<IKSLogicExtension> extension;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IKSLogicExtension, reinterpret_cast<void**>(&extension));
  if (FAILED(hr)) {
    Error().Raise(hr);
    return Error().Raise(KSOM_E_CANNOTCREATEINSTANCE, 1, text);
  }
  bool thrown = true;
  hr = Error().Guard([&] {
    HRESULT result = extension->Initialize(host, typed);
    thrown = false;
    return result;
  });
  if (FAILED(hr)) return thrown ? hr : Error().TakeOver(hr, extension.Get());
  hr = collection->Add(name, extension.Get());
  return FAILED(hr) ? Error().TakeOver(hr, collection) : S_OK;
}
