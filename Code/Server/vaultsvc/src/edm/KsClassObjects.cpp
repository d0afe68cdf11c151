#include "edm/KsClassObjects.h"

#include <ComRuntime/Activation.h>

namespace edm {

void KsRegisterClassObjects(const KsClassObject* classes, size_t count, std::vector<DWORD>& cookies) {
  for (size_t i = 0; i < count; ++i) {
    ComPtr<IUnknown> factory;
    if (FAILED(CvClassFactory::Make(classes[i].create, IID_IUnknown, reinterpret_cast<void**>(&factory)))) continue;
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(*classes[i].clsid, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTI_SEPARATE, &cookie))) {
      cookies.push_back(cookie);
    }
  }
}

}  // namespace edm
