#include "CICUserHost.h"

#include "CICGroupsHost.h"
#include "CICUsersHost.h"
#include "KsHostCalls.h"

#include <userdb/UserDatabase.h>

#include <Com/BStr.h>

#include <new>

namespace {

void ForgetInBothCaches(const std::u16string& name) {
  KsUserCacheRemove(name.c_str());
  KsWorkListNameCacheRemoveName(name.c_str());
}

}  // namespace

const CvInterfaceEntry* CICUserHost::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<CICUserHost, IICUser5>(IID_IICUser),  CvEntryAs<CICUserHost, IICUser5>(IID_IICUser2),
      CvEntryAs<CICUserHost, IICUser5>(IID_IICUser3), CvEntryAs<CICUserHost, IICUser5>(IID_IICUser4),
      CvEntry<CICUserHost, IICUser5>(),               CvEndEntry()};
  return table;
}

HRESULT CICUserHost::Create(ComPtr<IICUser> user, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICUserHost* host = new (std::nothrow) CICUserHost(std::move(user));
  if (!host) return E_OUTOFMEMORY;
  return CvFinishCreation(host, iid, ppv);
}

std::u16string CICUserHost::CurrentName() {
  BStr name;
  if (!wrapped_ || FAILED(wrapped_->get_Name(&name)) || !name.Get()) return {};
  return std::u16string(name.View());
}

HRESULT CICUserHost::put_Name(BSTR name) {
  const std::u16string old = CurrentName();
  const HRESULT hr = KsForward(wrapped_.Get(), &IICUser::put_Name, name);
  if (SUCCEEDED(hr) && !old.empty()) ForgetInBothCaches(old);
  return hr;
}

HRESULT CICUserHost::Save(SHORT mode) {
  const HRESULT hr = KsForward(wrapped_.Get(), &IICUser::Save, mode);
  if (FAILED(hr) || mode != 0) return hr;
  const std::u16string name = CurrentName();
  if (!name.empty()) ForgetInBothCaches(name);
  return hr;
}

HRESULT CICUserHost::get_Groups(IICGroups** groups) {
  return KsForwardWrapped<CICGroupsHost>(wrapped_.Get(), &IICUser::get_Groups, groups);
}

HRESULT CICUserHost::GetColleagues(SHORT kind, IICUsers** users) {
  return KsForwardWrapped<CICUsersHost>(wrapped_.Get(), &IICUser3::GetColleagues, users, kind);
}

HRESULT CICUserHost::put_Locked(SHORT locked) {
  const HRESULT hr = KsForward(wrapped_.Get(), &IICUser4::put_Locked, locked);
  if (FAILED(hr)) return hr;
  const std::u16string name = CurrentName();
  if (!name.empty()) KsWorkListNameCacheRemoveName(name.c_str());
  return hr;
}

HRESULT CICUserHost::get_Id(LONG* id) { return KsForward(wrapped_.Get(), &IICUser::get_Id, id); }
HRESULT CICUserHost::get_Name(BSTR* name) { return KsForward(wrapped_.Get(), &IICUser::get_Name, name); }
HRESULT CICUserHost::get_AccountName(BSTR* account) {
  return KsForward(wrapped_.Get(), &IICUser::get_AccountName, account);
}
HRESULT CICUserHost::Slot11() { return KsForward(wrapped_.Get(), &IICUser::Slot11); }
HRESULT CICUserHost::get_FullName(BSTR* fullName) {
  return KsForward(wrapped_.Get(), &IICUser::get_FullName, fullName);
}
HRESULT CICUserHost::Slot13() { return KsForward(wrapped_.Get(), &IICUser::Slot13); }
HRESULT CICUserHost::get_Email(BSTR* email) { return KsForward(wrapped_.Get(), &IICUser::get_Email, email); }
HRESULT CICUserHost::put_Email(BSTR email) { return KsForward(wrapped_.Get(), &IICUser::put_Email, email); }
HRESULT CICUserHost::get_Recipient(BSTR* recipient) {
  return KsForward(wrapped_.Get(), &IICUser::get_Recipient, recipient);
}
HRESULT CICUserHost::put_Recipient(BSTR recipient) {
  return KsForward(wrapped_.Get(), &IICUser::put_Recipient, recipient);
}
HRESULT CICUserHost::get_ToDoList(BSTR* list) { return KsForward(wrapped_.Get(), &IICUser::get_ToDoList, list); }
HRESULT CICUserHost::put_ToDoList(BSTR list) { return KsForward(wrapped_.Get(), &IICUser::put_ToDoList, list); }
HRESULT CICUserHost::get_Sid(BSTR* sid) { return KsForward(wrapped_.Get(), &IICUser::get_Sid, sid); }
HRESULT CICUserHost::Slot21() { return KsForward(wrapped_.Get(), &IICUser::Slot21); }
HRESULT CICUserHost::get_GroupNames(VARIANT* names) {
  return KsForward(wrapped_.Get(), &IICUser::get_GroupNames, names);
}
HRESULT CICUserHost::Slot23() { return KsForward(wrapped_.Get(), &IICUser::Slot23); }
HRESULT CICUserHost::get_Domain(BSTR* domain) { return KsForward(wrapped_.Get(), &IICUser::get_Domain, domain); }
HRESULT CICUserHost::Slot25() { return KsForward(wrapped_.Get(), &IICUser::Slot25); }
HRESULT CICUserHost::get_IsAdministrator(VARIANT_BOOL* administrator) {
  return KsForward(wrapped_.Get(), &IICUser::get_IsAdministrator, administrator);
}
HRESULT CICUserHost::Slot27() { return KsForward(wrapped_.Get(), &IICUser::Slot27); }
HRESULT CICUserHost::Slot30() { return KsForward(wrapped_.Get(), &IICUser::Slot30); }
HRESULT CICUserHost::Slot31() { return KsForward(wrapped_.Get(), &IICUser::Slot31); }
HRESULT CICUserHost::Slot32(VARIANT* value) { return KsForward(wrapped_.Get(), &IICUser::Slot32, value); }
HRESULT CICUserHost::Slot33() { return KsForward(wrapped_.Get(), &IICUser::Slot33); }
HRESULT CICUserHost::Slot34() { return KsForward(wrapped_.Get(), &IICUser::Slot34); }
HRESULT CICUserHost::Slot35() { return KsForward(wrapped_.Get(), &IICUser::Slot35); }
HRESULT CICUserHost::Slot36(VARIANT* value) { return KsForward(wrapped_.Get(), &IICUser::Slot36, value); }
HRESULT CICUserHost::Slot37() { return KsForward(wrapped_.Get(), &IICUser::Slot37); }
HRESULT CICUserHost::Slot38() { return KsForward(wrapped_.Get(), &IICUser::Slot38); }
HRESULT CICUserHost::Slot39() { return KsForward(wrapped_.Get(), &IICUser::Slot39); }
HRESULT CICUserHost::get_Disabled(VARIANT_BOOL* disabled) {
  return KsForward(wrapped_.Get(), &IICUser2::get_Disabled, disabled);
}
HRESULT CICUserHost::Slot41(SHORT value) { return KsForward(wrapped_.Get(), &IICUser2::Slot41, value); }
HRESULT CICUserHost::Slot42(BSTR* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot42, value); }
HRESULT CICUserHost::Slot43() { return KsForward(wrapped_.Get(), &IICUser2::Slot43); }
HRESULT CICUserHost::Slot44(BSTR* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot44, value); }
HRESULT CICUserHost::Slot45() { return KsForward(wrapped_.Get(), &IICUser2::Slot45); }
HRESULT CICUserHost::Slot46(BSTR* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot46, value); }
HRESULT CICUserHost::Slot47() { return KsForward(wrapped_.Get(), &IICUser2::Slot47); }
HRESULT CICUserHost::Slot48(VARIANT* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot48, value); }
HRESULT CICUserHost::Slot49() { return KsForward(wrapped_.Get(), &IICUser2::Slot49); }
HRESULT CICUserHost::Slot50(BSTR* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot50, value); }
HRESULT CICUserHost::Slot51() { return KsForward(wrapped_.Get(), &IICUser2::Slot51); }
HRESULT CICUserHost::Slot52(VARIANT* value) { return KsForward(wrapped_.Get(), &IICUser2::Slot52, value); }
HRESULT CICUserHost::Slot53() { return KsForward(wrapped_.Get(), &IICUser2::Slot53); }
HRESULT CICUserHost::get_Locked(VARIANT_BOOL* locked) {
  return KsForward(wrapped_.Get(), &IICUser4::get_Locked, locked);
}

HRESULT CICUserHost::put_FullName(BSTR fullName) { return KsForward(wrapped_.Get(), &IICUser5::put_FullName, fullName); }
HRESULT CICUserHost::get_Initials(BSTR* initials) { return KsForward(wrapped_.Get(), &IICUser5::get_Initials, initials); }
HRESULT CICUserHost::put_Initials(BSTR initials) { return KsForward(wrapped_.Get(), &IICUser5::put_Initials, initials); }
HRESULT CICUserHost::get_Title(BSTR* title) { return KsForward(wrapped_.Get(), &IICUser5::get_Title, title); }
HRESULT CICUserHost::put_Title(BSTR title) { return KsForward(wrapped_.Get(), &IICUser5::put_Title, title); }
HRESULT CICUserHost::get_OrganizationalUnit(BSTR* unit) { return KsForward(wrapped_.Get(), &IICUser5::get_OrganizationalUnit, unit); }
HRESULT CICUserHost::put_OrganizationalUnit(BSTR unit) { return KsForward(wrapped_.Get(), &IICUser5::put_OrganizationalUnit, unit); }
HRESULT CICUserHost::get_Description(BSTR* description) { return KsForward(wrapped_.Get(), &IICUser5::get_Description, description); }
HRESULT CICUserHost::put_Description(BSTR description) { return KsForward(wrapped_.Get(), &IICUser5::put_Description, description); }
HRESULT CICUserHost::get_Manager(VARIANT* manager) { return KsForward(wrapped_.Get(), &IICUser5::get_Manager, manager); }
HRESULT CICUserHost::put_Manager(VARIANT manager) { return KsForward(wrapped_.Get(), &IICUser5::put_Manager, manager); }
HRESULT CICUserHost::get_Active(VARIANT_BOOL* active) { return KsForward(wrapped_.Get(), &IICUser5::get_Active, active); }
HRESULT CICUserHost::put_Active(VARIANT_BOOL active) { return KsForward(wrapped_.Get(), &IICUser5::put_Active, active); }
HRESULT CICUserHost::get_Accounts(VARIANT* accounts) { return KsForward(wrapped_.Get(), &IICUser5::get_Accounts, accounts); }
HRESULT CICUserHost::AddAccount(BSTR account, LONG position) { return KsForward(wrapped_.Get(), &IICUser5::AddAccount, account, position); }
HRESULT CICUserHost::ClearAccounts() { return KsForward(wrapped_.Get(), &IICUser5::ClearAccounts); }
HRESULT CICUserHost::get_EmailAddresses(VARIANT* addresses) { return KsForward(wrapped_.Get(), &IICUser5::get_EmailAddresses, addresses); }
HRESULT CICUserHost::AddEmailAddress(BSTR address, LONG position) { return KsForward(wrapped_.Get(), &IICUser5::AddEmailAddress, address, position); }
HRESULT CICUserHost::ClearEmailAddresses() { return KsForward(wrapped_.Get(), &IICUser5::ClearEmailAddresses); }
HRESULT CICUserHost::get_ExternalUser(VARIANT_BOOL* external) { return KsForward(wrapped_.Get(), &IICUser5::get_ExternalUser, external); }
HRESULT CICUserHost::put_ExternalUser(VARIANT_BOOL external) { return KsForward(wrapped_.Get(), &IICUser5::put_ExternalUser, external); }
HRESULT CICUserHost::get_ExternalKey(BSTR* key) { return KsForward(wrapped_.Get(), &IICUser5::get_ExternalKey, key); }
HRESULT CICUserHost::put_ExternalKey(BSTR key) { return KsForward(wrapped_.Get(), &IICUser5::put_ExternalKey, key); }
HRESULT CICUserHost::get_Address(BSTR* address) { return KsForward(wrapped_.Get(), &IICUser5::get_Address, address); }
HRESULT CICUserHost::put_Address(BSTR address) { return KsForward(wrapped_.Get(), &IICUser5::put_Address, address); }
HRESULT CICUserHost::get_DateAdded(DATE* added) { return KsForward(wrapped_.Get(), &IICUser5::get_DateAdded, added); }
HRESULT CICUserHost::put_DateAdded(DATE added) { return KsForward(wrapped_.Get(), &IICUser5::put_DateAdded, added); }
HRESULT CICUserHost::get_DateModified(DATE* modified) { return KsForward(wrapped_.Get(), &IICUser5::get_DateModified, modified); }
HRESULT CICUserHost::put_DateModified(DATE modified) { return KsForward(wrapped_.Get(), &IICUser5::put_DateModified, modified); }
HRESULT CICUserHost::get_AddedBy(VARIANT* user) { return KsForward(wrapped_.Get(), &IICUser5::get_AddedBy, user); }
HRESULT CICUserHost::put_AddedBy(VARIANT user) { return KsForward(wrapped_.Get(), &IICUser5::put_AddedBy, user); }
HRESULT CICUserHost::get_ModifiedBy(VARIANT* user) { return KsForward(wrapped_.Get(), &IICUser5::get_ModifiedBy, user); }
HRESULT CICUserHost::put_ModifiedBy(VARIANT user) { return KsForward(wrapped_.Get(), &IICUser5::put_ModifiedBy, user); }

HRESULT CICUserHost::Update(VARIANT_BOOL flag) {
  const HRESULT hr = KsForward(wrapped_.Get(), &IICUser5::Update, flag);
  if (FAILED(hr)) return hr;
  const std::u16string name = CurrentName();
  if (!name.empty()) ForgetInBothCaches(name);
  return hr;
}

HRESULT CICUserHost::GetUsers(VARIANT_BOOL offered, IICUsers** users) {
  return KsForwardWrapped<CICUsersHost>(wrapped_.Get(), &IICUser5::GetUsers, users, offered);
}
