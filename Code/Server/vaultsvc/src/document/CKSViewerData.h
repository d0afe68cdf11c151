// CKSViewerData: the part of a document that holds its viewer data (property set "KSViewerPropertySet"). It has no
// interface of its own beyond the wrapper's: the document reads and writes its property through it. It lives
// inside its document: references count on the document, which ends it with Destroy.
// Threads: the document's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

namespace edm {

class CKSViewerData : public CKSEDMBase {
 public:
  // owner: the document (not counted); module: the document's module (may be null).
  CKSViewerData(IUnknown* owner, IUnknown* module);
  void Destroy() { delete this; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

 protected:
  ~CKSViewerData() override = default;

 private:
  IUnknown* owner_;
};

}  // namespace edm
