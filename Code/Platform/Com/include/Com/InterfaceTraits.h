// Compile-time link from an interface type to its IID. The generated interface headers specialise
// CvInterfaceTraits for every interface that has a uuid, so generic code (smart pointers, QueryInterface
// helpers, object maps) can write CvIidOf<IFoo>() instead of naming IID_IFoo.
#pragma once

#include <Base/Export.h>
#include <Base/Guid.h>

CV_BEGIN_EXPORTS

template <typename T>
struct CvInterfaceTraits;  // no primary definition: using an interface without a uuid does not compile

template <typename T>
constexpr const IID& CvIidOf() {
  return CvInterfaceTraits<T>::iid;
}

CV_END_EXPORTS
