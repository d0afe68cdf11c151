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
}

CClassFactory::~CClassFactory() = default;

void* CClassFactory::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IClassFactory) return static_cast<IClassFactory*>(this);
  return nullptr;
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
  // A lock is a reference on the module object that no pointer holds: taken by detaching a new one, given back
  // by attaching it to a pointer that goes at once.
  if (fLock) {
    ComPtr<CLibrary>(library_).Detach();
  } else {
    ComPtr<CLibrary> unlocked;
    unlocked.Attach(library_.Get());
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
  ComPtr<CKSBase> object;
  HRESULT hr = KsNewServerObject(outer, library_.Get(), &object);
  if (FAILED(hr) || !object) return Error().Raise(FAILED(hr) ? hr : E_OUTOFMEMORY);
  // The inner object's own IUnknown (its GetInterface answers it; QueryInterface never delegates it).
  ComPtr<IUnknown> inner;
  hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&inner));
  if (FAILED(hr)) {
    Error().AssignFrom(object->Error());
    return hr;
  }
  object = nullptr;  // the inner IUnknown now keeps the new object
  hr = inner->QueryInterface(riid, out);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, inner.Get());
    Error().LogIfListed(hr);
  }
  return hr;
}

HRESULT CClassFactory::CreatePlain(REFIID riid, void** out) {
  ComPtr<CKSBase> object;
  if (clsid_ == CLSID_KSServer) return Error().Raise(E_INVALIDARG);
  if (clsid_ == CLSID_KSCollection) {
    ComPtr<CKSCollection> collection;
    collection.Attach(new (std::nothrow) CKSCollection(static_cast<IDispatch*>(library_.Get())));
    if (collection && !collection->Map()) collection = nullptr;
    object = collection;
  } else if (clsid_ == CLSID_KSTableViewCollection) {
    if (!KsNewTableViewCollection) return Error().Raise(CLASS_E_CLASSNOTAVAILABLE);
    HRESULT hr = KsNewTableViewCollection(library_.Get(), &object);
    if (FAILED(hr) && hr != E_OUTOFMEMORY) return Error().Raise(hr);
  } else {
    return Error().Raise(CLASS_E_CLASSNOTAVAILABLE);
  }
  if (!object) return Error().Raise(E_OUTOFMEMORY);
  return HandOut(std::move(object), riid, out);
}

// The new object's construction reference goes with object; the caller gets the one *out holds.
HRESULT CClassFactory::HandOut(ComPtr<CKSBase> object, REFIID riid, void** out) {
  HRESULT hr = object->QueryInterface(riid, out);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, static_cast<IDispatch*>(object.Get()));
    Error().LogIfListed(hr);
  }
  return hr;
}
