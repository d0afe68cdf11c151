#include "folder/KsFolderMakers.h"

#include "CKSExtensionMapping.h"
#include "CKSFolderType.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeFolderType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSFolderType, &CKSFolderType::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeExtensionMapping(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                               const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSExtensionMapping, &CKSExtensionMapping::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsCreateFolderTypeObject(IUnknown* module, IKSFolderType** out) {
  return CKSFolderType::CreateObject(module, out);
}

HRESULT KsCreateFolderTypeInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSFolderType::CreateClassInstance(outer, iid, out);
}

HRESULT KsCreateExtensionMappingInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSExtensionMapping::CreateClassInstance(outer, iid, out);
}

}  // namespace edm
