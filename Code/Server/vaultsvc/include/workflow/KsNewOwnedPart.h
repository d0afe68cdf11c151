// Making a new part of a workflow configuration object (a condition of a transition, a property filter of an
// interlock): a new object of the part's class in the owner's section, bound to a new wrapper of the part's
// class and named among the owner's parts, then linked below the owner.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

namespace edm {

// A new object of the class named by classId in owner's section (counted). The meta store's and section's
// failures are taken over on owner's error object.
HRESULT KsCreateObjectOfClass(CKSEDMBase& owner, UINT classId, IKSObject** object);

// The new part as Face (counted into *out, which the caller has cleared): Part::CreateNew binds and names it,
// then it is linked below owner's bound object over linkClass as its last child. Any failure is returned with
// the part's object left unlinked.
template <class Part, class Face>
HRESULT KsNewOwnedPart(CKSEDMBase& owner, UINT classId, REFGUID linkClass, BSTR name, Face** out) {
  ComPtr<IKSObject> object;
  HRESULT hr = KsCreateObjectOfClass(owner, classId, &object);
  if (FAILED(hr)) return hr;
  ComPtr<Face> made;
  hr = Part::CreateNew(owner.Error(), owner.Module(), object.Get(), owner.PersistentObject(), name, &made);
  if (FAILED(hr)) return hr;
  hr = owner.PersistentObject()->AddRelation(nullptr, object.Get(), linkClass, 1);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, owner.PersistentObject());
  *out = made.Detach();
  return S_OK;
}

}  // namespace edm
