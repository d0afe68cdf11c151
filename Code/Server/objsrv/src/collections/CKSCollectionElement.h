// CKSCollectionElement: one entry of a keyed collection's map: an automation object (may be null), the number
// it was given when added (its dispatch member ID in synthesised type information) and its key.
#pragma once

#include "CKSBase.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>

class CKSCollectionElement final : public CKSBase {
 public:
  // Takes a reference on object (when not null) and copies key. Check Key() for a failed copy of a non-empty key.
  CKSCollectionElement(LONG number, const OLECHAR* key, IDispatch* object);

  LONG Number() const { return number_; }
  // Owned by the element; valid while it lives.
  BSTR Key() const { return key_.Get(); }
  // Borrowed: no reference for the caller.
  IDispatch* Object() const { return object_.Get(); }

 protected:
  ~CKSCollectionElement() override;

 private:
  ComPtr<IDispatch> object_;  // may be null
  LONG number_;
  BStr key_;
};
