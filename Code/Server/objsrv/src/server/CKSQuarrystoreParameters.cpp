#include "CKSQuarrystoreParameters.h"

CKSQuarrystoreParameters::CKSQuarrystoreParameters(std::u16string dataStoreName, std::u16string engineName)
    : CKSGenericParameters(std::move(dataStoreName), std::move(engineName)) {
  Error().SetInterfaceId(IID_IKSQuarrystoreParameters);
  InitTypeInfo(IID_IKSQuarrystoreParameters, static_cast<IKSQuarrystoreParameters*>(this));
}

CKSQuarrystoreParameters::~CKSQuarrystoreParameters() = default;

void* CKSQuarrystoreParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSGenericParameters || iid == IID_IKSQuarrystoreParameters) {
    return static_cast<IKSQuarrystoreParameters*>(this);
  }
  if (iid == IID_IInternalKSQuarrystoreParameters || iid == IID_IInternalKSQuarrystoreParameters2) {
    return static_cast<IInternalKSQuarrystoreParameters2*>(this);
  }
  return CKSGenericParameters::GetInterface(iid);
}

HRESULT CKSQuarrystoreParameters::DataPathText(std::u16string& path) {
  const HRESULT hr = ReadText(Where::CompoundItemService, u"Databasename", u"", path);
  if (FAILED(hr)) return hr;
  const size_t last = path.find_last_of(u"\\/");
  if (last != std::u16string::npos && last >= 3) path.resize(last);
  return S_OK;
}

HRESULT CKSQuarrystoreParameters::get_MaximumLogSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"MaximumLogSize", 8, size);
}
HRESULT CKSQuarrystoreParameters::put_MaximumLogSize(LONG size) {
  return PutNumber(Where::CompoundItemService, u"MaximumLogSize", static_cast<DWORD>(size));
}
HRESULT CKSQuarrystoreParameters::get_MinimumSnapshotInterval(LONG* interval) {
  return GetNumber(Where::CompoundItemService, u"MinimumSnapshotInterval", 240, interval);
}
HRESULT CKSQuarrystoreParameters::put_MinimumSnapshotInterval(LONG interval) {
  return PutNumber(Where::CompoundItemService, u"MinimumSnapshotInterval", static_cast<DWORD>(interval));
}

HRESULT CKSQuarrystoreParameters::get_AllowSnapshot(LONG* allow) {
  if (!allow) return Error().Raise(E_INVALIDARG);
  DWORD data = 1;
  const HRESULT hr = ReadNumber(Where::CompoundItemService, u"AllowSnapshot", 1, data);
  *allow = data ? 1 : 0;
  return hr;
}
HRESULT CKSQuarrystoreParameters::put_AllowSnapshot(LONG allow) {
  return PutNumber(Where::CompoundItemService, u"AllowSnapshot", allow ? 1 : 0);
}
HRESULT CKSQuarrystoreParameters::get_CreateSnapshotForExistingLog(LONG* create) {
  if (!create) return Error().Raise(E_INVALIDARG);
  DWORD data = 0;
  const HRESULT hr = ReadNumber(Where::CompoundItemService, u"CreateSnapshotForExistingLog", 0, data);
  *create = data ? 1 : 0;
  return hr;
}
HRESULT CKSQuarrystoreParameters::put_CreateSnapshotForExistingLog(LONG create) {
  return PutNumber(Where::CompoundItemService, u"CreateSnapshotForExistingLog", create ? 1 : 0);
}
