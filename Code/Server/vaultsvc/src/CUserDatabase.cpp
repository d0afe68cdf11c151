#include "CUserDatabase.h"

#include <ComRuntime/Activation.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Directory/NetApi.h>

#include <string>

namespace {

thread_local DWORD t_cookie = 0;

// "domain\account" -> "account"; a name without a domain is the account itself.
std::u16string AccountOf(BSTR logonName) {
  std::u16string name(logonName ? logonName : u"");
  const size_t slash = name.rfind(u'\\');
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

HRESULT Text(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

const CvInterfaceEntry* CUserDatabase::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CUserDatabase, IICUserDBAccounts>(), CvEndEntry()};
  return table;
}

HRESULT CUserDatabase::GetUserName(IUnknown*, BSTR logonName, BSTR* userName) {
  if (!userName) return E_POINTER;
  *userName = nullptr;
  if (!logonName || !*logonName) return E_INVALIDARG;
  return Text(AccountOf(logonName), userName);
}

HRESULT CUserDatabase::GetFullName(BSTR account, BSTR* fullName) {
  if (!fullName) return E_POINTER;
  *fullName = nullptr;
  if (!account || !*account) return E_INVALIDARG;
  const std::u16string name = AccountOf(account);
  std::u16string full = name;
  LPBYTE buffer = nullptr;
  if (NetUserGetInfo(nullptr, name.c_str(), 10, &buffer) == 0 && buffer) {
    const auto* info = reinterpret_cast<const USER_INFO_10*>(buffer);
    if (info->usri10_full_name && *info->usri10_full_name) full = info->usri10_full_name;
    NetApiBufferFree(buffer);
  }
  return Text(full, fullName);
}

HRESULT CUserDatabase::CheckAccount(IUnknown* naming, BSTR logonName, SHORT* locked, BSTR* userName) {
  if (!locked || !userName) return E_POINTER;
  *locked = 0;  // no account of the machine is locked for the vault while no lock list is kept
  return GetUserName(naming, logonName, userName);
}

HRESULT CUserDatabase::RegisterInApartment() {
  ComPtr<IUnknown> factory;
  HRESULT hr = CvClassFactory::Make(&CvCreator<CUserDatabase>::CreateInstance, IID_IUnknown,
                                    reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return CoRegisterClassObject(CLSID_ICUserDB, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &t_cookie);
}

void CUserDatabase::RevokeInApartment() {
  if (t_cookie) CoRevokeClassObject(t_cookie);
  t_cookie = 0;
}
