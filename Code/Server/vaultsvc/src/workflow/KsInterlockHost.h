// What the two stored interlock classes (over documents and over folders) share: each is a stored query that holds
// an interlock part (CKSWorkflowInterlock) over its own persistent object and hands out the part's faces. Host is
// the class; it gives its part through Part() and the part's slot through PartSlot().
#pragma once

#include "CKSWorkflowInterlock.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <CKSError.h>

#include <new>

namespace edm {

// The part's faces, with a reference on the part; null while unbound or for another interface.
inline void* KsInterlockPartFace(CKSWorkflowInterlock* part, REFIID iid) {
  if (part && (iid == IID_IKSWorkflowInterlock || iid == IID_IKSWFInterlockEvaluationResult)) {
    void* face = nullptr;
    return SUCCEEDED(part->QueryInterface(iid, &face)) ? face : nullptr;
  }
  return nullptr;
}

// Binds host to object and its part of the given kind (built at the first binding, inside host) over the same
// object; a new binding forgets the part's last evaluation. The part's failure is copied into host's error.
template <class Host>
HRESULT KsBindInterlockPart(Host& host, IUnknown* section, IUnknown* object, bool projectKind) {
  HRESULT hr = host.InitPersist(section, object);
  if (FAILED(hr)) return hr;
  CKSWorkflowInterlock*& part = host.PartSlot();
  if (!part) {
    part = new (std::nothrow) CKSWorkflowInterlock(static_cast<IDispatch*>(static_cast<CKSBase*>(&host)),
                                                   host.Module(), projectKind);
    if (!part) return host.Error().Raise(E_OUTOFMEMORY);
  }
  hr = part->Bind(section, object);
  if (FAILED(hr)) {
    host.Error().AssignFrom(part->Error());
    host.Error().Publish();
    return hr;
  }
  return S_OK;
}

// The part's deletion, from its host's destruction.
inline void KsDestroyInterlockPart(CKSWorkflowInterlock*& part) {
  if (part) part->Destroy();
  part = nullptr;
}

// A new Host over the new persistent object newObject, its part made a new interlock named name of owner (not
// linked below owner); *out the part's IKSWorkflowInterlock. A failure is copied into creator.
template <class Host>
HRESULT KsNewInterlock(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                       const OLECHAR* name, IKSWorkflowInterlock** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<Host> made;
  made.Attach(new (std::nothrow) Host(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(nullptr, newObject);
  CKSError* failed = &made->Error();
  if (SUCCEEDED(hr)) {
    hr = made->PartSlot()->InitializeNew(name, owner);
    failed = &made->PartSlot()->Error();
  }
  if (FAILED(hr)) {
    creator.AssignFrom(*failed);
    creator.Publish();
    return hr;
  }
  // The part's reference counts on the interlock, which so outlives made.
  *out = ComPtr<IKSWorkflowInterlock>(static_cast<IKSWorkflowInterlock*>(made->PartSlot())).Detach();
  return S_OK;
}

// The braced text of clsid into *text, a failure raised on error.
inline HRESULT KsInterlockClassIdText(CKSError& error, REFCLSID clsid, BSTR* text) {
  if (!text) return error.Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(clsid, buffer, 40)) return error.Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace edm
