#include "CKSQuarrystoreEngineParameters.h"

CKSQuarrystoreEngineParameters::CKSQuarrystoreEngineParameters(std::u16string libraryName)
    : CKSGenericParameters(std::u16string(), std::move(libraryName)) {
  Error().SetInterfaceId(IID_IKSQuarrystoreEngineParameters);
  InitTypeInfo(IID_IKSQuarrystoreEngineParameters, static_cast<IKSQuarrystoreEngineParameters*>(this));
}

CKSQuarrystoreEngineParameters::~CKSQuarrystoreEngineParameters() = default;

void* CKSQuarrystoreEngineParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSQuarrystoreEngineParameters) {
    return static_cast<IKSQuarrystoreEngineParameters*>(this);
  }
  return nullptr;
}

HRESULT CKSQuarrystoreEngineParameters::get_EventFileName(BSTR* name) {
  return GetText(Where::DataStoreKey, u"EventFileName", u"", name);
}
HRESULT CKSQuarrystoreEngineParameters::put_EventFileName(BSTR name) {
  return PutText(Where::DataStoreKey, u"EventFileName", name);
}
