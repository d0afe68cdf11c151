// CKSExtentBase: a dispatch driver that also keeps one object and a name (the base of the extension adapters).
#pragma once

#include "CKSDispatchDriver.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>

class CKSExtentBase : public CKSDispatchDriver {
 public:
  // target as for CKSDispatchDriver; object: counted (may be null); name: copied (may be null).
  CKSExtentBase(IDispatch* target, bool ownsTarget, IUnknown* object, const OLECHAR* name);

  IUnknown* Object() const { return object_.Get(); }
  // Owned by the object; null when none was given or the copy failed.
  BSTR Name() const { return name_.Get(); }

 protected:
  ~CKSExtentBase() override;

 private:
  ComPtr<IUnknown> object_;
  BStr name_;
};
