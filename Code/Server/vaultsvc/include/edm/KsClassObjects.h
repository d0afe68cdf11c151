// The model's classes as this process serves them: a table of class IDs with the functions that make their
// objects, each registered as a class object of this process.
#pragma once

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>

#include <cstddef>
#include <vector>

namespace edm {

struct KsClassObject {
  const CLSID* clsid;
  CvCreateFunction create;
};

// Registers each class of the table (in process, for many users, each separately); the cookies of those
// registered are added to cookies. A class that cannot be registered is left out.
void KsRegisterClassObjects(const KsClassObject* classes, size_t count, std::vector<DWORD>& cookies);

template <size_t N>
void KsRegisterClassObjects(const KsClassObject (&classes)[N], std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(classes, N, cookies);
}

// A new, unbound object made by make, asked for iid; never aggregated.
template <HRESULT (*make)(IUnknown*, IUnknown**)>
HRESULT KsCreateUnbound(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IUnknown> made;
  HRESULT hr = make(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

}  // namespace edm
