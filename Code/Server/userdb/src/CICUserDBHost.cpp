#include "CICUserDBHost.h"

#include "CICGroupHost.h"
#include "CICGroupsHost.h"
#include "CICUserHost.h"
#include "CICUsersHost.h"
#include "KsAccountListExpansion.h"
#include "KsHostCalls.h"
#include "KsUserDatabaseSetup.h"

#include <userdb/UserDatabase.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

namespace {

// A provider that answers these to its expansion does not expand account lists.
bool MeansNoExpansion(HRESULT hr) {
  return hr == E_NOTIMPL || hr == E_NOINTERFACE || hr == static_cast<HRESULT>(0x80131501);
}

// A list result that came back VT_EMPTY becomes an empty string array.
HRESULT NeverEmpty(HRESULT hr, VARIANT* list) {
  if (FAILED(hr) || list->vt != VT_EMPTY) return hr;
  SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
  if (!empty) return E_OUTOFMEMORY;
  list->vt = VT_ARRAY | VT_BSTR;
  list->parray = empty;
  return hr;
}

}  // namespace

const CvInterfaceEntry* CICUserDBHost::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB),
                                           CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB2),
                                           CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB3),
                                           CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB4),
                                           CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB5),
                                           CvEntryAs<CICUserDBHost, IICUserDB7>(IID_IICUserDB6),
                                           CvEntry<CICUserDBHost, IICUserDB7>(),
                                           CvEndEntry()};
  return table;
}

HRESULT CICUserDBHost::Create(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IICUserDB> provider;
  const HRESULT hr = KsCreateUserDatabaseProvider(&provider);
  if (FAILED(hr)) return hr;
  if (!provider) return E_UNEXPECTED;
  CICUserDBHost* host = new (std::nothrow) CICUserDBHost(std::move(provider));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

HRESULT CICUserDBHost::get_Users(IICUsers** users) {
  return KsForwardWrapped<CICUsersHost>(provider_.Get(), &IICUserDB::get_Users, users);
}

HRESULT CICUserDBHost::get_Groups(IICGroups** groups) {
  return KsForwardWrapped<CICGroupsHost>(provider_.Get(), &IICUserDB::get_Groups, groups);
}

HRESULT CICUserDBHost::GetUserByAccount(BSTR account, IICUser** user) {
  return KsForwardWrapped<CICUserHost>(provider_.Get(), &IICUserDB::GetUserByAccount, user, account);
}

HRESULT CICUserDBHost::GetUser(VARIANT key, IICUser** user) {
  return KsForwardWrapped<CICUserHost>(provider_.Get(), &IICUserDB::GetUser, user, key);
}

HRESULT CICUserDBHost::GetGroupById(LONG id, IICGroup** group) {
  return KsForwardWrapped<CICGroupHost>(provider_.Get(), &IICUserDB::GetGroupById, group, id);
}

HRESULT CICUserDBHost::GetGroup(VARIANT key, IICGroup** group) {
  return KsForwardWrapped<CICGroupHost>(provider_.Get(), &IICUserDB::GetGroup, group, key);
}

HRESULT CICUserDBHost::GetWorkListName(BSTR key, BSTR* name) {
  if (!KsClearOutput(name)) return E_POINTER;
  bool flag = false;
  return WorkListName(false, nullptr, key, name, &flag);
}

HRESULT CICUserDBHost::GetUserName(IUnknown* naming, BSTR key, BSTR* name) {
  if (!KsClearOutput(name)) return E_POINTER;
  bool flag = false;
  return WorkListName(true, naming, key, name, &flag);
}

HRESULT CICUserDBHost::CheckAccount(IUnknown* naming, BSTR key, VARIANT_BOOL* locked, BSTR* name) {
  if (!KsClearOutput(locked) || !KsClearOutput(name)) return E_POINTER;
  bool flag = false;
  const HRESULT hr = WorkListName(true, naming, key, name, &flag);
  if (SUCCEEDED(hr)) *locked = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CICUserDBHost::WorkListName(bool withNaming, IUnknown* naming, BSTR key, BSTR* name, bool* flag) {
  if (!provider_) return E_UNEXPECTED;
  HRESULT hr = key ? KsWorkListNameCacheLookup(key, name, flag) : S_FALSE;
  if (hr != S_FALSE) return hr;
  hr = withNaming ? provider_->GetUserName(naming, key, name) : provider_->GetWorkListName(key, name);
  if (FAILED(hr) || FAILED(hr = LockedFlag(key, flag))) return hr;
  return key && *name ? KsWorkListNameCacheAdd(key, *name, *flag) : hr;
}

HRESULT CICUserDBHost::LockedFlag(BSTR key, bool* flag) {
  ComPtr<IICUser> user;
  HRESULT hr = provider_->GetUser(VariantValue(key).Get(), &user);
  if (FAILED(hr)) return hr;
  ComPtr<IICUser4> version;
  if (FAILED(hr = user->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&version)))) return hr;
  VARIANT_BOOL locked = VARIANT_FALSE;
  if (FAILED(hr = version->get_Locked(&locked))) return hr;
  *flag = locked != VARIANT_FALSE;
  return hr;
}

HRESULT CICUserDBHost::GetUserValue(BSTR user, VARIANT_BOOL id, VARIANT* value) {
  return NeverEmpty(KsForward(provider_.Get(), &IICUserDB4::GetUserValue, user, id, value), value);
}

HRESULT CICUserDBHost::GetGroupNames(VARIANT* names) {
  return NeverEmpty(KsForward(provider_.Get(), &IICUserDB4::GetGroupNames, names), names);
}

HRESULT CICUserDBHost::ExpandAccountList(VARIANT accounts, VARIANT_BOOL recurse, VARIANT order, VARIANT* names) {
  if (!KsClearOutput(names)) return E_POINTER;
  if (!provider_) return E_UNEXPECTED;
  if (providerExpands_) {
    const HRESULT hr = KsForward(provider_.Get(), &IICUserDB6::ExpandAccountList, accounts, recurse, order, names);
    if (!MeansNoExpansion(hr)) return hr;
    providerExpands_ = false;
    VariantClear(names);
  }
  return KsAccountListExpansion::Run(this, accounts, recurse, order, names);
}

HRESULT CICUserDBHost::Slot11() { return KsForward(provider_.Get(), &IICUserDB::Slot11); }
HRESULT CICUserDBHost::Slot14() { return KsForward(provider_.Get(), &IICUserDB::Slot14); }
HRESULT CICUserDBHost::GetDisplayName(BSTR account, BSTR* name) {
  return KsForward(provider_.Get(), &IICUserDB::GetDisplayName, account, name);
}
HRESULT CICUserDBHost::GetFullName(BSTR account, BSTR* fullName) {
  return KsForward(provider_.Get(), &IICUserDB::GetFullName, account, fullName);
}
HRESULT CICUserDBHost::GetGroupsOfUser(BSTR account, VARIANT_BOOL nested, VARIANT* names) {
  return KsForward(provider_.Get(), &IICUserDB::GetGroupsOfUser, account, nested, names);
}
HRESULT CICUserDBHost::GetAccountList(VARIANT selector, LONG options, VARIANT* accounts) {
  return KsForward(provider_.Get(), &IICUserDB2::GetAccountList, selector, options, accounts);
}
HRESULT CICUserDBHost::Slot21(VARIANT first, VARIANT second, VARIANT third, VARIANT* value) {
  return KsForward(provider_.Get(), &IICUserDB3::Slot21, first, second, third, value);
}
HRESULT CICUserDBHost::GetObjectType(BSTR name, LONG* kind) {
  return KsForward(provider_.Get(), &IICUserDB4::GetObjectType, name, kind);
}

HRESULT CICUserDBHost::GetAccountOwner(BSTR account, BSTR* owner) {
  return KsForward(provider_.Get(), &IICUserDB7::GetAccountOwner, account, owner);
}

HRESULT CICUserDBHost::CreateGroup(BSTR name, IICGroup** group) {
  return KsForwardWrapped<CICGroupHost>(provider_.Get(), &IICUserDB7::CreateGroup, group, name);
}

HRESULT CICUserDBHost::DeleteGroup(VARIANT key) { return KsForward(provider_.Get(), &IICUserDB7::DeleteGroup, key); }

HRESULT CICUserDBHost::CreateUser(BSTR name, IICUser** user) {
  return KsForwardWrapped<CICUserHost>(provider_.Get(), &IICUserDB7::CreateUser, user, name);
}

HRESULT CICUserDBHost::DeleteUser(VARIANT key) { return KsForward(provider_.Get(), &IICUserDB7::DeleteUser, key); }
