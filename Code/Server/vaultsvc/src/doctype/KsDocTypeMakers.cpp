#include "doctype/KsDocTypeMakers.h"

#include "CKSDocumentTemplate.h"
#include "CKSDocumentType.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeDocumentType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                           const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSDocumentType, &CKSDocumentType::CreateNew>(creator, module, newObject,
                                                                                environment, name, out);
}

HRESULT KsCreateDocumentTypeObject(IUnknown* module, IKSDocumentType15** out) {
  return CKSDocumentType::CreateObject(module, out);
}

HRESULT KsCreateDocumentTypeInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSDocumentType::CreateClassInstance(outer, iid, out);
}

HRESULT KsCreateDocumentTemplateInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSDocumentTemplate::CreateClassInstance(outer, iid, out);
}

HRESULT KsMakeDocumentTemplate(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                               const OLECHAR* name, IKSDocumentTemplate** out, REFGUID linkClass) {
  return CKSDocumentTemplate::CreateNew(creator, module, newObject, parent, name, out, linkClass);
}

}  // namespace edm
