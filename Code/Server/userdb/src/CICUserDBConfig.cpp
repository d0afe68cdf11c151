#include "CICUserDBConfig.h"

#include "CUserDirectory.h"

#include <Com/ErrorInfo.h>

namespace {

constexpr ULONG kKnownOptions = 0x80000001u;

}  // namespace

const CvInterfaceEntry* CICUserDBConfig::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CICUserDBConfig, IICUserDBConfig>(), CvEndEntry()};
  return table;
}

HRESULT CICUserDBConfig::Create(IUnknown* outer, REFIID iid, void** ppv) {
  return CvCreator<CICUserDBConfig>::CreateInstance(outer, iid, ppv);
}

HRESULT CICUserDBConfig::Initialize(LONG options, BSTR connection, BSTR, BSTR) {
  if (static_cast<ULONG>(options) & ~kKnownOptions)
    return CvSetErrorInfo(E_INVALIDARG, u"UserDatabase", u"The user database's options are not known.");
  return CUserDirectory::Configure(connection);
}

HRESULT CICUserDBConfig::Shutdown() {
  CUserDirectory::Shutdown();
  return S_OK;
}
