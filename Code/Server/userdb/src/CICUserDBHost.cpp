#include "CICUserDBHost.h"

#include "KsUserDatabaseSetup.h"

#include <userdb/UserDatabase.h>

#include <Com/OleAuto.h>

#include <new>

const CvInterfaceEntry* CICUserDBHost::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CICUserDBHost, IICUserDBAccounts>(), CvEndEntry()};
  return table;
}

HRESULT CICUserDBHost::Create(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IICUserDBAccounts> provider;
  const HRESULT hr = KsCreateUserDatabaseProvider(&provider);
  if (FAILED(hr)) return hr;
  if (!provider) return E_UNEXPECTED;
  CICUserDBHost* host = new (std::nothrow) CICUserDBHost(std::move(provider));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

HRESULT CICUserDBHost::GetUserName(IUnknown* naming, BSTR logonName, BSTR* userName) {
  if (!userName) return E_POINTER;
  *userName = nullptr;
  bool flag = false;
  return WorkListName(naming, logonName, userName, &flag);
}

HRESULT CICUserDBHost::GetFullName(BSTR account, BSTR* fullName) {
  if (!fullName) return E_POINTER;
  *fullName = nullptr;
  if (!provider_) return E_UNEXPECTED;
  return provider_->GetFullName(account, fullName);
}

HRESULT CICUserDBHost::CheckAccount(IUnknown* naming, BSTR logonName, SHORT* locked, BSTR* userName) {
  if (!locked || !userName) return E_POINTER;
  *locked = VARIANT_FALSE;
  *userName = nullptr;
  bool flag = false;
  const HRESULT hr = WorkListName(naming, logonName, userName, &flag);
  if (SUCCEEDED(hr)) *locked = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CICUserDBHost::WorkListName(IUnknown* naming, BSTR key, BSTR* name, bool* flag) {
  if (!provider_) return E_UNEXPECTED;
  HRESULT hr = key ? KsWorkListNameCacheLookup(key, name, flag) : S_FALSE;
  if (hr != S_FALSE) return hr;
  // One provider call gives both the name and the flag.
  SHORT locked = 0;
  if (FAILED(hr = provider_->CheckAccount(naming, key, &locked, name))) return hr;
  *flag = locked != 0;
  return key && *name ? KsWorkListNameCacheAdd(key, *name, *flag) : S_OK;
}
