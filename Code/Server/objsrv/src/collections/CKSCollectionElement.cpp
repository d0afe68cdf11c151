#include "CKSCollectionElement.h"

#include <Com/OleAuto.h>

CKSCollectionElement::CKSCollectionElement(LONG number, const OLECHAR* key, IDispatch* object)
    : object_(object), number_(number), key_(key) {}

CKSCollectionElement::~CKSCollectionElement() = default;
