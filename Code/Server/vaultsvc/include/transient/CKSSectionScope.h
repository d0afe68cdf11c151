// CKSSectionScope: a model object bound to a section only (no persistent object), through which objects that are
// not wrappers themselves (the transient search objects) call the model's helpers that work in a wrapper's
// section and report on its error object. The caller takes the scope's error over when a helper fails.
//
// Threads: the caller's apartment, for the length of one operation.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Com/ComPtr.h>

namespace edm {

class CKSSectionScope final : public CKSEDMBase {
 public:
  // A scope over section (any face of it; one reference to the caller); module as a wrapper's. E_POINTER,
  // E_INVALIDARG for a null section, E_OUTOFMEMORY; a section that is not the object layer's fails as SetSection
  // does. Raised on error.
  static HRESULT Create(CKSError& error, IUnknown* module, IUnknown* section, CKSSectionScope** out);

  // The scope's failure hr, with its error information, copied to error and published there; hr returned.
  HRESULT Report(CKSError& error, HRESULT hr);

 private:
  explicit CKSSectionScope(IUnknown* module) : CKSEDMBase(0, module) {}
  ~CKSSectionScope() override = default;
};

}  // namespace edm
