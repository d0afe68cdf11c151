#include "workpackage/KsWorkPackageMakers.h"

#include "CKSWorkList.h"
#include "CKSWorkPackage.h"

namespace edm {

HRESULT KsQueryDocumentsByContextPath(CKSError& error, LONG flags, IKSSection* section, IKSObjectQuery** documents) {
  return CKSWorkPackage::QueryDocumentsByContextPath(error, flags, section, documents);
}

HRESULT KsMakeWorkPackage(IUnknown* module, IKSContext* context, IKSWorkPackage4** out) {
  return CKSWorkPackage::CreateAndInitialize(module, context, out);
}

HRESULT KsMakeWorkList(IUnknown* module, IKSContext* context, IKSWorkList4** out) {
  return CKSWorkList::CreateAndInitialize(module, context, out);
}

HRESULT KsCreateWorkPackageInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSWorkPackage::CreateClassInstance(outer, iid, out);
}

HRESULT KsCreateWorkListInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSWorkList::CreateClassInstance(outer, iid, out);
}

HRESULT KsWorkPackageOnImportDocument(IKSWorkPackage4* workPackage, LONG* onImport) {
  return static_cast<CKSWorkPackage*>(workPackage)->get_OnImportDocument(onImport);
}

HRESULT KsPutWorkPackageOnImportDocumentUnder(IKSWorkPackage4* workPackage, VARIANT_BOOL isolated, LONG onImport) {
  return static_cast<CKSWorkPackage*>(workPackage)->PutOnImportDocumentUnder(isolated, onImport);
}

}  // namespace edm
