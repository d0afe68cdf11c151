// CKSServerController: the controlling outer object of the object-layer server that a repository creates in its
// own apartment. The server delegates its reference counting here, so the server pointer the repository keeps
// holds this object; the last release of that pointer destroys the controller, which then drops the module object.
// It answers IUnknown, IKSInternalInfo and the base's interfaces; it has no methods of its own.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>

class CKSServerController : public CKSBase {
 public:
  // module: the repository's module object (one reference kept; may be null).
  explicit CKSServerController(IUnknown* module);

 private:
  ~CKSServerController() override = default;
  ComPtr<IUnknown> module_;
};
