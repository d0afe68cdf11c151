#include "CICUser.h"

#include "CICGroups.h"
#include "CICUsers.h"
#include "KsAccountSids.h"
#include "KsProviderAnswers.h"

#include <Com/OleAuto.h>

#include <algorithm>
#include <new>

const CvInterfaceEntry* CICUser::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<CICUser, IICUser4>(IID_IICUser), CvEntryAs<CICUser, IICUser4>(IID_IICUser2),
      CvEntryAs<CICUser, IICUser4>(IID_IICUser3), CvEntry<CICUser, IICUser4>(), CvEndEntry()};
  return table;
}

HRESULT CICUser::Create(const cvsec::DirectoryUser& account, REFIID iid, void** ppv) {
  *ppv = nullptr;
  std::shared_ptr<CUserDirectory> directory;
  const HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  CICUser* user = new (std::nothrow) CICUser(std::move(directory), account);
  if (!user) return E_OUTOFMEMORY;
  return CvFinishCreation(user, iid, ppv);
}

HRESULT CICUser::get_Id(LONG* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LONG>(account_.uid);
  return S_OK;
}

HRESULT CICUser::get_Name(BSTR* name) {
  return KsAnswerText(record_.workListName.empty() ? account_.name : record_.workListName, name);
}

HRESULT CICUser::put_Name(BSTR name) {
  const std::u16string given = name ? name : u"";
  // The account name itself is the default, kept as no stored name so that it follows the account.
  record_.workListName = given == account_.name ? std::u16string() : given;
  return S_OK;
}

HRESULT CICUser::get_AccountName(BSTR* account) { return KsAnswerText(account_.name, account); }

HRESULT CICUser::get_FullName(BSTR* fullName) {
  return KsAnswerText(account_.fullName.empty() ? account_.name : account_.fullName, fullName);
}

HRESULT CICUser::get_Email(BSTR* email) { return KsAnswerText(record_.email, email); }
HRESULT CICUser::put_Email(BSTR email) {
  record_.email = email ? email : u"";
  return S_OK;
}
HRESULT CICUser::get_Recipient(BSTR* recipient) { return KsAnswerText(record_.recipient, recipient); }
HRESULT CICUser::put_Recipient(BSTR recipient) {
  record_.recipient = recipient ? recipient : u"";
  return S_OK;
}
HRESULT CICUser::get_ToDoList(BSTR* list) { return KsAnswerText(record_.toDoList, list); }
HRESULT CICUser::put_ToDoList(BSTR list) {
  record_.toDoList = list ? list : u"";
  return S_OK;
}

HRESULT CICUser::get_Sid(BSTR* sid) { return KsAnswerText(KsAccountSidText(account_.name), sid); }

HRESULT CICUser::get_GroupNames(VARIANT* names) { return KsAnswerTexts(cvsec::DirectoryGroupsOfUser(account_), names); }

HRESULT CICUser::get_Domain(BSTR* domain) { return KsAnswerText(cvsec::AccountDomainName(), domain); }

HRESULT CICUser::get_IsAdministrator(VARIANT_BOOL* administrator) {
  const std::vector<std::u16string> groups = cvsec::DirectoryGroupsOfUser(account_);
  return KsAnswerFlag(std::find(groups.begin(), groups.end(), u"Administrators") != groups.end(), administrator);
}

HRESULT CICUser::Save(SHORT mode) {
  if (mode != 0) return directory_->Record(account_.name, &record_);
  // The locked flag is the stored one: it is set on its own, at once.
  UserRecord stored;
  HRESULT hr = directory_->Record(account_.name, &stored);
  if (FAILED(hr)) return hr;
  record_.locked = stored.locked;
  // Two users must not share a name: the vault would not know whose To-Do list it is.
  if (!record_.workListName.empty() && record_.workListName != stored.workListName &&
      FAILED(hr = directory_->CheckNameFree(account_.name, record_.workListName)))
    return hr;
  return directory_->SetRecord(account_.name, record_);
}

HRESULT CICUser::get_Groups(IICGroups** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  std::vector<cvsec::DirectoryGroup> found;
  for (const std::u16string& name : cvsec::DirectoryGroupsOfUser(account_))
    if (auto group = cvsec::FindDirectoryGroup(name)) found.push_back(std::move(*group));
  return CICGroups::Create(std::move(found), IID_IICGroups, reinterpret_cast<void**>(groups));
}

HRESULT CICUser::get_Disabled(VARIANT_BOOL* disabled) {
  return KsAnswerFlag(!cvsec::IsAccountUsable(account_.name), disabled);
}

HRESULT CICUser::GetColleagues(SHORT, IICUsers** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  std::vector<cvsec::DirectoryUser> found;
  for (const cvsec::DirectoryUser& other : cvsec::DirectoryUsers()) {
    if (other.name == account_.name) {
      found.push_back(other);
      continue;
    }
    // The built-in groups hold every user (or every administrator): only the machine's own groups count.
    for (const std::u16string& name : cvsec::DirectoryGroupsOfUser(other)) {
      auto group = cvsec::FindDirectoryGroup(name);
      if (!group || group->builtin) continue;
      std::vector<std::u16string> members;
      if (SUCCEEDED(directory_->GroupMembers(name, &members)) &&
          std::find(members.begin(), members.end(), account_.name) != members.end()) {
        found.push_back(other);
        break;
      }
    }
  }
  return CICUsers::Create(std::move(found), IID_IICUsers, reinterpret_cast<void**>(users));
}

HRESULT CICUser::get_Locked(VARIANT_BOOL* locked) { return KsAnswerFlag(record_.locked, locked); }

HRESULT CICUser::put_Locked(SHORT locked) {
  UserRecord stored;
  HRESULT hr = directory_->Record(account_.name, &stored);
  if (FAILED(hr)) return hr;
  stored.locked = locked != 0;
  if (FAILED(hr = directory_->SetRecord(account_.name, stored))) return hr;
  record_.locked = stored.locked;
  return S_OK;
}
