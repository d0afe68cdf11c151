#include "CKSMSSQLParameters.h"

CKSMSSQLParameters::CKSMSSQLParameters(std::u16string dataStoreName, std::u16string engineName)
    : CKSGenericParameters(std::move(dataStoreName), std::move(engineName)) {
  Error().SetInterfaceId(IID_IKSMSSQLIIParameters);
  InitTypeInfo(IID_IKSMSSQLIIParameters, static_cast<IKSMSSQLIIParameters*>(this));
}

CKSMSSQLParameters::~CKSMSSQLParameters() = default;

void* CKSMSSQLParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSGenericParameters || iid == IID_IKSMSSQLIIParameters) {
    return static_cast<IKSMSSQLIIParameters*>(this);
  }
  if (iid == IID_IKSMSSQLParameters) return static_cast<IKSMSSQLParameters*>(this);
  return CKSGenericParameters::GetInterface(iid);
}

HRESULT CKSMSSQLParameters::get_TempTableTreshold(LONG* threshold) {
  return GetNumber(Where::CompoundItemService, u"TempTableTreshold", 20, threshold);
}
HRESULT CKSMSSQLParameters::put_TempTableTreshold(LONG threshold) {
  return PutNumber(Where::CompoundItemService, u"TempTableTreshold", static_cast<DWORD>(threshold));
}
HRESULT CKSMSSQLParameters::get_AttributesCacheSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"AttributesCacheSize", 128, size);
}
HRESULT CKSMSSQLParameters::put_AttributesCacheSize(LONG size) {
  return PutNumber(Where::CompoundItemService, u"AttributesCacheSize", static_cast<DWORD>(size));
}
HRESULT CKSMSSQLParameters::get_LinksCacheSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"LinksCacheSize", 128, size);
}
HRESULT CKSMSSQLParameters::put_LinksCacheSize(LONG size) {
  return PutNumber(Where::CompoundItemService, u"LinksCacheSize", static_cast<DWORD>(size));
}

HRESULT CKSMSSQLParameters::ReservedMethod1() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMSSQLParameters::ReservedMethod2() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSMSSQLParameters::ReservedMethod3() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSMSSQLParameters::get_IndexPath(BSTR* path) {
  return GetText(Where::CompoundItemService, u"IndexPath", u"", path);
}
HRESULT CKSMSSQLParameters::get_LogPath(BSTR* path) { return GetText(Where::CompoundItemService, u"LogPath", u"", path); }
HRESULT CKSMSSQLParameters::get_Servername(BSTR* name) {
  return GetText(Where::CompoundItemService, u"Servername", u"", name);
}
