#include "CICUser.h"

#include "CICGroups.h"
#include "CICUsers.h"
#include "KsAccountSids.h"
#include "KsProviderAnswers.h"
#include "KsWriteAccess.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <new>

const CvInterfaceEntry* CICUser::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<CICUser, IICUser5>(IID_IICUser),  CvEntryAs<CICUser, IICUser5>(IID_IICUser2),
      CvEntryAs<CICUser, IICUser5>(IID_IICUser3), CvEntryAs<CICUser, IICUser5>(IID_IICUser4),
      CvEntry<CICUser, IICUser5>(),               CvEndEntry()};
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
  if (record_.fullName) return KsAnswerText(*record_.fullName, fullName);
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
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr) || FAILED(hr = CheckManager())) return hr;
  // The locked flag is the stored one: it is set on its own, at once.
  UserRecord stored;
  hr = directory_->Record(account_.name, &stored);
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
  // The database's own groups the user is a member of: the machine's directory does not know them.
  for (cvsec::DirectoryGroup& group : directory_->Groups()) {
    std::vector<std::u16string> members;
    if (!CUserDirectory::IsOwnGroup(group) || FAILED(directory_->GroupMembers(group.name, &members))) continue;
    if (std::any_of(members.begin(), members.end(),
                    [&](const std::u16string& member) { return CvToLower(member) == CvToLower(account_.name); }))
      found.push_back(std::move(group));
  }
  return CICGroups::Create(std::move(found), IID_IICGroups, reinterpret_cast<void**>(groups));
}

HRESULT CICUser::get_Disabled(VARIANT_BOOL* disabled) {
  // A user of the database's own has no account to log on with: its active flag stands for it.
  if (CUserDirectory::IsOwnUser(account_)) return KsAnswerFlag(!record_.active, disabled);
  return KsAnswerFlag(!cvsec::IsAccountUsable(account_.name), disabled);
}

HRESULT CICUser::GetColleagues(SHORT, IICUsers** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  std::vector<cvsec::DirectoryUser> found;
  for (const cvsec::DirectoryUser& other : directory_->Users()) {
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
  HRESULT hr = KsCheckUserDatabaseWriter();
  if (FAILED(hr)) return hr;
  UserRecord stored;
  hr = directory_->Record(account_.name, &stored);
  if (FAILED(hr)) return hr;
  stored.locked = locked != 0;
  if (FAILED(hr = directory_->SetRecord(account_.name, stored))) return hr;
  record_.locked = stored.locked;
  return S_OK;
}

namespace {

HRESULT SetText(BSTR value, std::u16string* field) {
  *field = value ? value : u"";
  return S_OK;
}

HRESULT InvalidValue(const std::u16string& text) {
  return CvSetErrorInfo(E_INVALIDARG, u"UserDatabase", text.c_str());
}

// Inserts item at position (past the end appends); an empty item, a negative position or an item the list holds
// already (case ignored) is refused.
HRESULT InsertItem(BSTR item, LONG position, const char16_t* what, std::vector<std::u16string>* list) {
  const std::u16string text = item ? item : u"";
  if (text.empty() || position < 0) return InvalidValue(std::u16string(u"An empty ") + what + u" cannot be added.");
  for (const std::u16string& present : *list)
    if (CvIEquals(present, text)) {
      const std::u16string message = std::u16string(u"The ") + what + u" '" + text + u"' is listed already.";
      return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", message.c_str());
    }
  const size_t at = std::min(static_cast<size_t>(position), list->size());
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), text);
  return S_OK;
}

HRESULT ClearItems(std::vector<std::u16string>* list) {
  list->clear();
  return S_OK;
}

HRESULT AnswerDate(double value, DATE* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

HRESULT CICUser::put_FullName(BSTR fullName) {
  record_.fullName = std::u16string(fullName ? fullName : u"");
  return S_OK;
}
HRESULT CICUser::get_Initials(BSTR* initials) { return KsAnswerText(record_.initials, initials); }
HRESULT CICUser::put_Initials(BSTR initials) { return SetText(initials, &record_.initials); }
HRESULT CICUser::get_Title(BSTR* title) { return KsAnswerText(record_.title, title); }
HRESULT CICUser::put_Title(BSTR title) { return SetText(title, &record_.title); }
HRESULT CICUser::get_OrganizationalUnit(BSTR* unit) { return KsAnswerText(record_.organizationalUnit, unit); }
HRESULT CICUser::put_OrganizationalUnit(BSTR unit) { return SetText(unit, &record_.organizationalUnit); }
HRESULT CICUser::get_Description(BSTR* description) { return KsAnswerText(record_.description, description); }
HRESULT CICUser::put_Description(BSTR description) { return SetText(description, &record_.description); }
HRESULT CICUser::get_Manager(VARIANT* manager) { return KsAnswerUserId(record_.manager, manager); }
HRESULT CICUser::put_Manager(VARIANT manager) { return KsReadUserId(manager, &record_.manager); }
HRESULT CICUser::get_Active(VARIANT_BOOL* active) { return KsAnswerFlag(record_.active, active); }
HRESULT CICUser::put_Active(VARIANT_BOOL active) {
  record_.active = active != VARIANT_FALSE;
  return S_OK;
}

HRESULT CICUser::Update(VARIANT_BOOL) { return Save(0); }

HRESULT CICUser::get_Accounts(VARIANT* accounts) { return KsAnswerRows(record_.accounts, accounts); }
HRESULT CICUser::AddAccount(BSTR account, LONG position) {
  return InsertItem(account, position, u"account", &record_.accounts);
}
HRESULT CICUser::ClearAccounts() { return ClearItems(&record_.accounts); }
HRESULT CICUser::get_EmailAddresses(VARIANT* addresses) { return KsAnswerRows(record_.emailAddresses, addresses); }
HRESULT CICUser::AddEmailAddress(BSTR address, LONG position) {
  return InsertItem(address, position, u"e-mail address", &record_.emailAddresses);
}
HRESULT CICUser::ClearEmailAddresses() { return ClearItems(&record_.emailAddresses); }

HRESULT CICUser::get_ExternalUser(VARIANT_BOOL* external) { return KsAnswerFlag(record_.external, external); }
HRESULT CICUser::put_ExternalUser(VARIANT_BOOL external) {
  record_.external = external != VARIANT_FALSE;
  return S_OK;
}
HRESULT CICUser::get_ExternalKey(BSTR* key) { return KsAnswerText(record_.externalKey, key); }
HRESULT CICUser::put_ExternalKey(BSTR key) { return SetText(key, &record_.externalKey); }
HRESULT CICUser::get_Address(BSTR* address) { return KsAnswerText(record_.address, address); }
HRESULT CICUser::put_Address(BSTR address) { return SetText(address, &record_.address); }

HRESULT CICUser::get_DateAdded(DATE* added) { return AnswerDate(record_.dateAdded, added); }
HRESULT CICUser::put_DateAdded(DATE added) {
  record_.dateAdded = added;
  return S_OK;
}
HRESULT CICUser::get_DateModified(DATE* modified) { return AnswerDate(record_.dateModified, modified); }
HRESULT CICUser::put_DateModified(DATE modified) {
  record_.dateModified = modified;
  return S_OK;
}
HRESULT CICUser::get_AddedBy(VARIANT* user) { return KsAnswerUserId(record_.addedBy, user); }
HRESULT CICUser::put_AddedBy(VARIANT user) { return KsReadUserId(user, &record_.addedBy); }
HRESULT CICUser::get_ModifiedBy(VARIANT* user) { return KsAnswerUserId(record_.modifiedBy, user); }
HRESULT CICUser::put_ModifiedBy(VARIANT user) { return KsReadUserId(user, &record_.modifiedBy); }

std::vector<LONG> CICUser::ManagerChain(const std::vector<cvsec::DirectoryUser>& users) {
  std::vector<LONG> chain;
  std::optional<LONG> next = record_.manager;
  while (next && std::find(chain.begin(), chain.end(), *next) == chain.end()) {
    chain.push_back(*next);
    auto manager = std::find_if(users.begin(), users.end(),
                                [&](const cvsec::DirectoryUser& user) { return static_cast<LONG>(user.uid) == *next; });
    UserRecord record;
    if (manager == users.end() || manager->uid == account_.uid ||
        FAILED(directory_->Record(manager->name, &record)))
      break;
    next = record.manager;
  }
  return chain;
}

HRESULT CICUser::CheckManager() {
  if (!record_.manager) return S_OK;
  const std::vector<cvsec::DirectoryUser> users = directory_->Users();
  const bool known = std::any_of(users.begin(), users.end(), [&](const cvsec::DirectoryUser& user) {
    return static_cast<LONG>(user.uid) == *record_.manager;
  });
  if (!known) return InvalidValue(u"The manager is no user of the user database.");
  const std::vector<LONG> chain = ManagerChain(users);
  if (std::find(chain.begin(), chain.end(), static_cast<LONG>(account_.uid)) != chain.end())
    return InvalidValue(u"A user cannot be managed by itself or by one of the users it manages.");
  return S_OK;
}

HRESULT CICUser::GetUsers(VARIANT_BOOL offered, IICUsers** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  std::vector<std::u16string> subordinates;
  HRESULT hr = directory_->Subordinates(static_cast<LONG>(account_.uid), &subordinates);
  if (FAILED(hr)) return hr;
  const std::vector<cvsec::DirectoryUser> all = directory_->Users();
  const std::vector<LONG> managers = ManagerChain(all);
  std::vector<cvsec::DirectoryUser> found;
  for (const cvsec::DirectoryUser& user : all) {
    const bool subordinate = std::find(subordinates.begin(), subordinates.end(), user.name) != subordinates.end();
    const bool manager = std::find(managers.begin(), managers.end(), static_cast<LONG>(user.uid)) != managers.end();
    const bool offer = user.name != account_.name && !subordinate && !manager;
    if (offered ? offer : subordinate) found.push_back(user);
  }
  return CICUsers::Create(std::move(found), IID_IICUsers, reinterpret_cast<void**>(users));
}
