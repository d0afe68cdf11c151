#include "reference/KsReferenceMakers.h"

#include "CKSDocRefType.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeDocRefType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSDocRefType, &CKSDocRefType::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsCreateDocRefTypeInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSDocRefType::CreateClassInstance(outer, iid, out);
}

HRESULT KsSetTypeOfDocRefType(IKSDocRefType5* type, LONG kind) {
  return static_cast<CKSDocRefType*>(type)->SetTypeOfDocRefType(kind);
}

}  // namespace edm
