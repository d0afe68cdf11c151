#include "CKSCollectionElement.h"

#include <Com/OleAuto.h>

CKSCollectionElement::CKSCollectionElement(LONG number, const OLECHAR* key, IDispatch* object)
    : object_(object), number_(number), key_(SysAllocString(key)) {
  if (object_) object_->AddRef();
}

CKSCollectionElement::~CKSCollectionElement() {
  SysFreeString(key_);
  if (object_) object_->Release();
}
