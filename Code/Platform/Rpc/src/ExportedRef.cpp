// An exported reference: its object is released on the apartment that exported it (an STA object must not see
// its last Release on the I/O thread).
#include "WireValue.h"

#include <Com/StdInterfaces.h>
#include <ComRuntime/RemoteHooks.h>

namespace {

void ReleaseOnApartment(void* object) { static_cast<IUnknown*>(object)->Release(); }

}  // namespace

std::shared_ptr<ExportedRef> ExportedRef::Make(IUnknown* object) {
  CvApartment* apartment = CvAcquireCurrentApartment();
  if (!apartment || !object) {
    CvReleaseApartment(apartment);
    return nullptr;
  }
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
    CvReleaseApartment(apartment);
    return nullptr;
  }
  return std::shared_ptr<ExportedRef>(new ExportedRef(identity, apartment));
}

std::shared_ptr<ExportedRef> ExportedRef::Adopt(IUnknown* object, CvApartment* apartment) {
  return std::shared_ptr<ExportedRef>(new ExportedRef(object, apartment));
}

ExportedRef::~ExportedRef() {
  // An apartment that has ended released what it owned; its objects are gone or free-threaded.
  if (!CvPostToApartment(apartment_, &ReleaseOnApartment, object_)) object_->Release();
  CvReleaseApartment(apartment_);
}
