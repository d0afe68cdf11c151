#include "CClassFactory.h"

#include "CKSCollection.h"
#include "CLibrary.h"
#include "KsErrorTable.h"

#include <new>

const CLSID CLSID_KSServer = {0x67CB6C81, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const CLSID CLSID_KSCollection = {0x67CB6C8D, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const CLSID CLSID_KSTableViewCollection = {
    0x67CB6C15, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

const KsCreatableClass kKsCreatableClasses[3] = {
    {u"KSServer", &CLSID_KSServer},
    {u"KSCollection", &CLSID_KSCollection},
    {u"KSTableViewCollection", &CLSID_KSTableViewCollection},
};

CClassFactory::CClassFactory(CLibrary* library, REFCLSID clsid) : CKSBase(nullptr), library_(library), clsid_(clsid) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IClassFactory);
  library_->AddRef();
}

CClassFactory::~CClassFactory() { library_->Release(); }

void* CClassFactory::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IClassFactory) return static_cast<IClassFactory*>(this);
  return nullptr;
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    library_->AddRef();
  } else {
    library_->Release();
  }
  return S_OK;
}

HRESULT CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return Error().Raise(E_POINTER);
  *ppvObject = nullptr;
  return Error().Guard(
      [&] { return pUnkOuter ? CreateAggregated(pUnkOuter, riid, ppvObject) : CreatePlain(riid, ppvObject); });
}

HRESULT CClassFactory::CreateAggregated(IUnknown* outer, REFIID riid, void** out) {
  if (clsid_ != CLSID_KSServer) return Error().Raise(CLASS_E_NOAGGREGATION);
  if (!KsNewServerObject) return Error().Raise(CLASS_E_CLASSNOTAVAILABLE);
  CKSBase* object = nullptr;
  HRESULT hr = KsNewServerObject(outer, library_, &object);
  if (FAILED(hr) || !object) return Error().Raise(FAILED(hr) ? hr : E_OUTOFMEMORY);
  // The inner object's own IUnknown (its GetInterface answers it; QueryInterface never delegates it).
  IUnknown* inner = nullptr;
  hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&inner));
  if (FAILED(hr)) {
    Error().AssignFrom(object->Error());
    object->Release();
    return hr;
  }
  object->Release();
  hr = inner->QueryInterface(riid, out);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, inner);
    Error().LogIfListed(hr);
  }
  inner->Release();
  return hr;
}

HRESULT CClassFactory::CreatePlain(REFIID riid, void** out) {
  CKSBase* object = nullptr;
  if (clsid_ == CLSID_KSServer) return Error().Raise(E_INVALIDARG);
  if (clsid_ == CLSID_KSCollection) {
    CKSCollection* collection = new (std::nothrow) CKSCollection(static_cast<IDispatch*>(library_));
    if (collection && !collection->Map()) {
      collection->Release();
      collection = nullptr;
    }
    object = collection;
  } else if (clsid_ == CLSID_KSTableViewCollection) {
    if (!KsNewTableViewCollection) return Error().Raise(CLASS_E_CLASSNOTAVAILABLE);
    HRESULT hr = KsNewTableViewCollection(library_, &object);
    if (FAILED(hr) && hr != E_OUTOFMEMORY) return Error().Raise(hr);
  } else {
    return Error().Raise(CLASS_E_CLASSNOTAVAILABLE);
  }
  if (!object) return Error().Raise(E_OUTOFMEMORY);
  return HandOut(object, riid, out);
}

HRESULT CClassFactory::HandOut(CKSBase* object, REFIID riid, void** out) {
  HRESULT hr = object->QueryInterface(riid, out);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, static_cast<IDispatch*>(object));
    Error().LogIfListed(hr);
  }
  object->Release();
  return hr;
}
