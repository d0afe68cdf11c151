#include "folder/KsFolderMakers.h"

#include "CKSConfigurableFolder.h"
#include "CKSExtensionMapping.h"
#include "folder/CKSFolder.h"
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

HRESULT KsCreateFolderInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSFolder::CreateClassInstance(outer, iid, out);
}

HRESULT KsCreateConfigurableFolderInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSConfigurableFolder::CreateClassInstance(outer, iid, out);
}

HRESULT KsMakeFolder(CKSError& callerError, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                     const OLECHAR* name, IKSFolder** out) {
  return CKSFolder::CreateNew(callerError, module, newObject, parent, name, out);
}

HRESULT KsMakeFolderDocument(CKSError& callerError, IUnknown* section, IUnknown* module, IUnknown* documentType,
                             IDispatch* documentTemplate, IUnknown* parentFolder, LONG initialState,
                             IDispatch* workflow, IDispatch* state, BSTR logText, IDispatch* record,
                             IKSObject** newObject, IKSDocument** document) {
  return CKSFolder::CreateDocumentEx(callerError, section, module, documentType, documentTemplate, parentFolder,
                                     initialState, workflow, state, logText, record, newObject, document);
}

}  // namespace edm
