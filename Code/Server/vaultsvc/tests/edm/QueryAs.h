// The face of an object a test asks for: empty when the object does not answer it (or there is none), so an
// assertion on the result says which face was missing.
#pragma once

#include <Com/StdUnknown.h>
#include <Com/ComPtr.h>

template <class T>
ComPtr<T> As(IUnknown* object, REFIID iid) {
  ComPtr<T> face;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
  return face;
}
