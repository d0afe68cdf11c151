#include "fieldpath/KsFieldPathMakers.h"

#include "CKSFieldPathDefinition.h"
#include "CKSFieldPathLevel.h"

namespace edm {

HRESULT KsCreateFieldPathDefinition(IUnknown* module, IKSFieldPathDefinition3** out) {
  return CKSFieldPathDefinition::CreateInstanceDirect(module, out);
}

HRESULT KsCreateFieldPathLevel(IUnknown* module, IKSFieldPathLevel** out) {
  return CKSFieldPathLevel::CreateInstanceDirect(module, out);
}

HRESULT KsMakeFieldPathDefinition(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IKSFieldPathDefinition3** out) {
  return CKSFieldPathDefinition::CreateAndInitialize(creator, module, newObject, environment, name, out);
}

}  // namespace edm
