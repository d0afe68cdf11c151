#include "CKSOracleEngineParameters.h"

namespace {

const CKSServerEngineParameters::Kind kOracleKind{u"ORA_", u"CORVANA", kEngineServerKindOracle, u"QSORAIO.dll"};

}  // namespace

CKSOracleEngineParameters::CKSOracleEngineParameters(std::u16string libraryName)
    : CKSServerEngineParameters(std::move(libraryName), kOracleKind) {
  Error().SetInterfaceId(IID_IKSOracleEngineParameters);
  InitTypeInfo(IID_IKSOracleEngineParameters, static_cast<IKSOracleEngineParameters*>(this));
}

CKSOracleEngineParameters::~CKSOracleEngineParameters() = default;

void* CKSOracleEngineParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSOracleEngineParameters) {
    return static_cast<IKSOracleEngineParameters*>(this);
  }
  return nullptr;
}

HRESULT CKSOracleEngineParameters::get_AccountName(BSTR server, BSTR* account) {
  if (!server) return Error().Raise(E_INVALIDARG);
  return ReadAccountName(server, account);
}

HRESULT CKSOracleEngineParameters::put_AccountName(BSTR server, BSTR account) {
  if (!server) return Error().Raise(E_INVALIDARG);
  return WriteAccountName(server, account);
}

HRESULT CKSOracleEngineParameters::ChangePassword(BSTR server, BSTR oldPassword, BSTR newPassword) {
  if (!server || !oldPassword || !newPassword) return Error().Raise(E_INVALIDARG);
  return ChangeServerPassword(server, oldPassword, newPassword);
}
