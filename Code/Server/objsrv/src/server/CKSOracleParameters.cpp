#include "CKSOracleParameters.h"

namespace {

// The face's earlier identifier, answered with the same interface.
constexpr IID kOracleParametersFirstFace = {
    0x77CB6B1D, 0xB4AD, 0x21D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

}  // namespace

CKSOracleParameters::CKSOracleParameters(std::u16string dataStoreName, std::u16string engineName)
    : CKSGenericParameters(std::move(dataStoreName), std::move(engineName)) {
  Error().SetInterfaceId(IID_IKSOracleParameters2);
  InitTypeInfo(IID_IKSOracleParameters2, static_cast<IKSOracleParameters2*>(this));
}

CKSOracleParameters::~CKSOracleParameters() = default;

void* CKSOracleParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSGenericParameters || iid == kOracleParametersFirstFace ||
      iid == IID_IKSOracleParameters2) {
    return static_cast<IKSOracleParameters2*>(this);
  }
  return CKSGenericParameters::GetInterface(iid);
}

HRESULT CKSOracleParameters::get_IndexPath(BSTR* path) {
  return GetText(Where::CompoundItemService, u"IndexPath", u"", path);
}
HRESULT CKSOracleParameters::get_LogPath(BSTR* path) {
  return GetText(Where::CompoundItemService, u"LogPath", u"", path);
}
HRESULT CKSOracleParameters::get_InstanceName(BSTR* name) {
  return GetText(Where::CompoundItemService, u"InstanceName", u"", name);
}
HRESULT CKSOracleParameters::get_IsLocal(VARIANT_BOOL* local) {
  return GetFlag(Where::CompoundItemService, u"IsLocal", local, E_INVALIDARG);
}
HRESULT CKSOracleParameters::get_Schemaname(BSTR* name) {
  return GetText(Where::CompoundItemService, u"Schemaname", u"", name);
}
