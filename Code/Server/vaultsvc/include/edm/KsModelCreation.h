// KsModelCreation: the document model's one creation table. A room makes an object of a class another room holds
// by the class's ID, through the creator that room gives its class, and uses it through its interfaces: it never
// names the other room's class. The table is defined once, at the top of the model (src/creation/), so that it may
// name every room's creator while the rooms below it name none.
// Threads: the object is made in the calling apartment, as the creator itself would make it.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>

struct IKSSection;

class CKSError;

namespace edm {

// A maker of a new configuration object of the vault, in the environment's form: binds a model object of the
// maker's class to newObject, names it among the objects of its kind below environment and hands out its main
// interface as IDispatch. A room offers one for each configuration class it holds, in its public face.
using KsConfigurationMaker = HRESULT (*)(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                         IUnknown* environment, const OLECHAR* name, IDispatch** out);

// A class's own creator of a new configuration object (answering its main interface) as a configuration maker.
template <class Interface, HRESULT (*Create)(CKSError&, IUnknown*, IUnknown*, IUnknown*, const OLECHAR*, Interface**)>
HRESULT KsMakeConfigurationObject(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IDispatch** out) {
  ComPtr<Interface> made;
  const HRESULT hr = Create(creator, module, newObject, environment, name, &made);
  if (SUCCEEDED(hr)) *out = made.Detach();
  return hr;
}

// A new object of class clsid, asked for iid, made by its room's own creator without an outer object (not through
// the apartment's class objects, which a process need not have registered). E_POINTER for null out;
// CLASS_E_CLASSNOTAVAILABLE for a class the table does not hold; otherwise the creator's answer.
HRESULT KsCreateModelObject(REFCLSID clsid, REFIID iid, void** out);

// A new repository bound to section (not its owner), made through the table, as IDispatch: the repository an
// object of the section answers for. Failures are reported on error.
HRESULT KsRepositoryForSection(CKSError& error, IKSSection* section, IDispatch** repository);

}  // namespace edm
