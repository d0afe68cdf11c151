// CClassFactory: the class object of the library's creatable classes ("KSServer", "KSCollection",
// "KSTableViewCollection"). DllGetClassObject makes one for any class ID; the class is checked only when an
// instance is asked for. A factory holds one reference on the module object, as does LockServer(TRUE).
//
// Failures of CreateInstance are raised on the factory's error object (IClassFactory's IID), so the caller finds
// their message as the thread's error information.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>

class CLibrary;

// One row of the creatable classes (registration and factory share the table).
struct KsCreatableClass {
  const OLECHAR* progId;
  const CLSID* clsid;
};
extern const KsCreatableClass kKsCreatableClasses[3];
extern const CLSID CLSID_KSServer;
extern const CLSID CLSID_KSCollection;
extern const CLSID CLSID_KSTableViewCollection;

// Constructors of the classes that later parts of the library supply (weak: absent until they exist, and the
// factory then answers CLASS_E_CLASSNOTAVAILABLE). Each returns a new object with its construction reference
// (count 1) in *object, E_OUTOFMEMORY, or another failure.
HRESULT KsNewServerObject(IUnknown* outer, CLibrary* library, CKSBase** object) __attribute__((weak));
HRESULT KsNewTableViewCollection(CLibrary* library, CKSBase** object) __attribute__((weak));

class CClassFactory final : public CKSBase, public IClassFactory {
 public:
  CClassFactory(CLibrary* library, REFCLSID clsid);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // *ppvObject null first. With an outer object only "KSServer" (riid passed to the new inner object's IUnknown);
  // without one "KSCollection" and "KSTableViewCollection". E_INVALIDARG ("KSServer" unaggregated),
  // CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, E_OUTOFMEMORY, or the new object's failure.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  // TRUE adds a reference to the module object, FALSE releases one. S_OK.
  HRESULT LockServer(BOOL fLock) override;

 protected:
  ~CClassFactory() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CreateAggregated(IUnknown* outer, REFIID riid, void** out);
  HRESULT CreatePlain(REFIID riid, void** out);
  HRESULT HandOut(ComPtr<CKSBase> object, REFIID riid, void** out);

  ComPtr<CLibrary> library_;
  CLSID clsid_;
};
