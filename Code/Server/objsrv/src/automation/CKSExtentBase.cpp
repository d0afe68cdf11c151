#include "CKSExtentBase.h"

#include <Com/OleAuto.h>

CKSExtentBase::CKSExtentBase(IDispatch* target, bool ownsTarget, IUnknown* object, const OLECHAR* name)
    : CKSDispatchDriver(target, ownsTarget), object_(object), name_(name) {}

CKSExtentBase::~CKSExtentBase() = default;
