#include "reference/KsReferenceMakers.h"

#include "CKSDocRef.h"
#include "CKSDocRefType.h"
#include "CKSDocRefView.h"
#include "reference/CKSDocumentReferences.h"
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

HRESULT KsGetSystemDocRefType(CKSEDMBase& wrapper, KsSystemDocRefType which, IKSDocRefType** type) {
  return CKSDocumentReferences::GetSystemDocRefType(wrapper, which, type);
}

HRESULT KsMakeDocRefView(IUnknown* module, IUnknown* section, IUnknown* owner, IKSDocRefView** out) {
  return CKSDocRefView::Create(module, section, owner, out);
}

HRESULT KsApplyDocRefView(IKSDocRefView* view, IKSObjectQuery* query, IKSObjectQuery** result) {
  return static_cast<CKSDocRefView*>(view)->ApplyToQuery(query, result);
}

HRESULT KsCreateDocRefInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSDocRef::CreateClassInstance(outer, iid, out);
}

}  // namespace edm
