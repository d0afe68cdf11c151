// The classes the schema registration creates through the object layer while it runs: the environment (the meta
// store's host, which new navigation views and search queries reach through their section) and the search classes.
// The vault server serves them; a test that registers the schema in its own process serves them for the run.
#pragma once

#include "environment/CKSEDMEnvironment.h"
#include "search/KsSearchClasses.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsedmRepository.h>

#include <vector>

class EdmRegistrationClasses {
 public:
  EdmRegistrationClasses() {
    ComPtr<IClassFactory> factory;
    if (SUCCEEDED(CvClassFactory::Make(&edm::CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)))) {
      DWORD cookie = 0;
      if (SUCCEEDED(CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTI_SEPARATE, &cookie))) {
        cookies_.push_back(cookie);
      }
    }
    edm::KsRegisterSearchClasses(cookies_);
  }
  ~EdmRegistrationClasses() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  }
  EdmRegistrationClasses(const EdmRegistrationClasses&) = delete;
  EdmRegistrationClasses& operator=(const EdmRegistrationClasses&) = delete;

 private:
  std::vector<DWORD> cookies_;
};
