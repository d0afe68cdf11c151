// CvClassFactory: the class object of one creatable class, and the object map a module's DllGetClassObject
// answers from.
#pragma once

#include <Base/Export.h>
#include <Com/ObjectRoot.h>

CV_BEGIN_EXPORTS

// Makes an instance: CvCreator<T>::CreateInstance or CvAggregatableCreator<T>::CreateInstance, or the class's
// own function with the same contract (*ppv null on failure; E_POINTER for null ppv).
using CvCreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

class CvClassFactory : public CvObjectRoot, public IClassFactory {
 public:
  // The factory does not count in the module lock count by itself (a caller keeps a module loaded with
  // LockServer), so a cached class object does not pin its module.
  explicit CvClassFactory(CvCreateFunction create);
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // E_POINTER for null ppv; otherwise the create function's result (CLASS_E_NOAGGREGATION, E_NOINTERFACE, ...).
  // Exceptions of the class's code become E_OUTOFMEMORY / E_UNEXPECTED.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  // TRUE adds one to the module lock count, FALSE removes one. S_OK.
  HRESULT LockServer(BOOL fLock) override;

  // A new factory for `create`, handed out as iid (owned by the caller).
  static HRESULT Make(CvCreateFunction create, REFIID iid, void** ppv);

 private:
  CvCreateFunction create_;
};

// One creatable class of a module. A map ends with an entry whose clsid is null.
struct CvObjectMapEntry {
  const CLSID* clsid;
  CvCreateFunction create;
};

// The body of DllGetClassObject: a new CvClassFactory for the map's class rclsid, handed out as riid.
// CLASS_E_CLASSNOTAVAILABLE for a class the map does not hold, E_POINTER for null ppv.
HRESULT CvGetClassObject(const CvObjectMapEntry* map, REFCLSID rclsid, REFIID riid, void** ppv);

CV_END_EXPORTS
