// CKSContextWrapper: the binding a model object over a context of the object layer shares with every other such
// object (work packages, work lists): bound means the context is set, through IPersistKSContext or through
// IPersistKSObject with the context object; the class ID answers both faces.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Com/ComPtr.h>

namespace edm {

class CKSContextWrapper : public CKSEDMBase, public IPersistKSContext {
 public:
  // IPersistKSContext (GetClassID also serves IPersistKSObject): the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;
  HRESULT InitializeContext(IKSContext* context) override;
  HRESULT get_KSContext(IKSContext** context) override;
  HRESULT get_KSObject(IUnknown** object) override { return GetPersistentObject(object); }
  // IPersistKSObject: binds to the context the object stands for.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

 protected:
  // notBound: the class's code for an operation on an object not bound yet.
  CKSContextWrapper(LONG propertySetId, IUnknown* module, REFCLSID classId, HRESULT notBound);
  ~CKSContextWrapper() override = default;

  HRESULT NotBound() { return Error().Raise(notBound_); }

  ComPtr<IKSContext> context_;

 private:
  const CLSID classId_;
  const HRESULT notBound_;
};

}  // namespace edm
