#include "CUserDirectory.h"

#include <Base/WideString.h>
#include <userdb/UserDatabase.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <algorithm>

namespace {

constexpr std::u16string_view kSystemAccount = u"NT AUTHORITY\\SYSTEM";

std::mutex configured_lock_;
std::shared_ptr<CUserDirectory> configured_;

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool IsServerConnection(std::u16string_view text) {
  return StartsWith(text, u"postgresql://") || StartsWith(text, u"postgres://") || text.find(u'=') != text.npos;
}

HRESULT DatabasePath(const char16_t* connection, std::string* path) {
  std::u16string text = connection ? connection : u"";
  if (IsServerConnection(text))
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"UserDatabase",
                          u"A server database (PostgreSQL) cannot hold the user database yet: its client is not part "
                          u"of the provider. Leave \"ConnectionString\" empty or name an SQLite file.");
  if (StartsWith(text, u"sqlite:")) text.erase(0, 7);
  std::string folder;
  if (const DWORD status = CvStateDir("userdb", &folder); status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  if (text.empty()) {
    *path = folder + "/userdb.sqlite";
    return S_OK;
  }
  *path = text.front() == u'/' ? WideToUtf8(text) : folder + "/" + WideToUtf8(text);
  return S_OK;
}

std::u16string NameAfterDomain(const std::u16string& domainAndName) {
  const size_t slash = domainAndName.rfind(u'\\');
  return slash == domainAndName.npos ? domainAndName : domainAndName.substr(slash + 1);
}

}  // namespace

HRESULT CUserDirectory::Configure(const char16_t* connection) {
  std::string path;
  HRESULT hr = DatabasePath(connection, &path);
  if (FAILED(hr)) return hr;
  std::unique_ptr<CUserStore> store;
  if (FAILED(hr = CUserStore::Open(path, &store))) return hr;
  std::lock_guard hold(configured_lock_);
  configured_.reset(new CUserDirectory(std::move(store)));
  return S_OK;
}

void CUserDirectory::Shutdown() {
  std::lock_guard hold(configured_lock_);
  configured_.reset();
}

HRESULT CUserDirectory::Current(std::shared_ptr<CUserDirectory>* directory) {
  {
    std::lock_guard hold(configured_lock_);
    if (configured_) {
      *directory = configured_;
      return S_OK;
    }
  }
  if (const HRESULT hr = Configure(nullptr); FAILED(hr)) return hr;
  std::lock_guard hold(configured_lock_);
  *directory = configured_;
  return *directory ? S_OK : E_UNEXPECTED;
}

std::vector<cvsec::DirectoryUser> CUserDirectory::OwnUsers() {
  std::vector<std::pair<LONG, std::u16string>> rows;
  {
    std::lock_guard hold(lock_);
    if (FAILED(store_->OwnUsers(&rows))) rows.clear();
  }
  std::vector<cvsec::DirectoryUser> users;
  for (const auto& [id, name] : rows)
    users.push_back(cvsec::DirectoryUser{name, {}, static_cast<uint32_t>(kOwnUserBase + id), 0});
  return users;
}

std::vector<cvsec::DirectoryUser> CUserDirectory::Users() {
  std::vector<cvsec::DirectoryUser> users = cvsec::DirectoryUsers();
  for (cvsec::DirectoryUser& own : OwnUsers()) users.push_back(std::move(own));
  return users;
}

std::optional<cvsec::DirectoryUser> CUserDirectory::FindUser(const std::u16string& name) {
  if (auto machine = cvsec::FindDirectoryUser(name)) return machine;
  for (cvsec::DirectoryUser& own : OwnUsers())
    if (CvIEquals(own.name, name)) return std::move(own);
  return std::nullopt;
}

namespace {

cvsec::DirectoryGroup AsDirectoryGroup(const GroupRecord& record) {
  cvsec::DirectoryGroup group;
  group.name = record.name;
  group.comment = record.description;
  group.gid = static_cast<uint32_t>(CUserDirectory::kOwnGroupBase + record.id);
  return group;
}

bool IsPlainName(const std::u16string& name) {
  return !name.empty() && name.size() <= 256 &&
         std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == u'\\'; });
}

HRESULT InvalidName(const std::u16string& name) {
  const std::u16string text = u"'" + name + u"' cannot name a user or group: a name is not empty and holds no \\ "
                                            u"and no control characters.";
  return CvSetErrorInfo(E_INVALIDARG, u"UserDatabase", text.c_str());
}

}  // namespace

std::vector<GroupRecord> CUserDirectory::OwnGroups() {
  std::vector<GroupRecord> groups;
  std::lock_guard hold(lock_);
  if (FAILED(store_->Groups(&groups))) groups.clear();
  return groups;
}

std::vector<cvsec::DirectoryGroup> CUserDirectory::Groups() {
  std::vector<cvsec::DirectoryGroup> groups = cvsec::DirectoryGroups();
  for (const GroupRecord& record : OwnGroups()) groups.push_back(AsDirectoryGroup(record));
  return groups;
}

std::optional<cvsec::DirectoryGroup> CUserDirectory::FindGroup(const std::u16string& name) {
  if (auto machine = cvsec::FindDirectoryGroup(name)) return machine;
  for (const GroupRecord& record : OwnGroups())
    if (CvIEquals(record.name, name)) return AsDirectoryGroup(record);
  return std::nullopt;
}

HRESULT CUserDirectory::CheckGroupName(const std::u16string& name, LONG id) {
  if (!IsPlainName(name)) return InvalidName(name);
  const auto holder = FindGroup(name);
  if (holder && holder->gid != static_cast<uint32_t>(kOwnGroupBase + id)) {
    const std::u16string text = u"A group named '" + holder->name + u"' exists already.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", text.c_str());
  }
  return S_OK;
}

HRESULT CUserDirectory::CreateGroup(const std::u16string& name, cvsec::DirectoryGroup* group) {
  HRESULT hr = CheckGroupName(name, -1);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  {
    std::lock_guard hold(lock_);
    if (FAILED(hr = store_->AddGroup(name, &id))) return hr;
  }
  *group = AsDirectoryGroup(GroupRecord{id, name, {}, {}});
  return S_OK;
}

HRESULT CUserDirectory::CreateUser(const std::u16string& name, cvsec::DirectoryUser* user) {
  if (!IsPlainName(name)) return InvalidName(name);
  HRESULT hr = CheckNameFree(std::u16string(), name);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  {
    std::lock_guard hold(lock_);
    if (FAILED(hr = store_->AddUser(name, &id))) return hr;
  }
  *user = cvsec::DirectoryUser{name, {}, static_cast<uint32_t>(kOwnUserBase + id), 0};
  return S_OK;
}

HRESULT CUserDirectory::DeleteUser(const cvsec::DirectoryUser& user) {
  if (!IsOwnUser(user)) {
    const std::u16string text = u"The user '" + user.name + u"' is one of the computer's accounts: the system deletes it.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"UserDatabase", text.c_str());
  }
  std::u16string name;
  HRESULT hr = WorkListName(user.name, &name);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard hold(lock_);
    const LONG uid = static_cast<LONG>(user.uid);
    if (FAILED(hr = store_->RemoveUser(uid - kOwnUserBase, user.name, uid))) return hr;
  }
  KsUserCacheRemove(user.name.c_str());
  KsWorkListNameCacheRemoveName(name.c_str());
  return S_OK;
}

HRESULT CUserDirectory::GroupRecordOf(const cvsec::DirectoryGroup& group, GroupRecord* record) {
  for (const GroupRecord& own : OwnGroups()) {
    if (static_cast<uint32_t>(kOwnGroupBase + own.id) == group.gid) {
      *record = own;
      return S_OK;
    }
  }
  const std::u16string text = u"The group '" + group.name + u"' is not known.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_GroupNotFound), u"UserDatabase", text.c_str());
}

HRESULT CUserDirectory::WriteGroup(const GroupRecord& record) {
  const HRESULT hr = CheckGroupName(record.name, record.id);
  if (FAILED(hr)) return hr;
  std::lock_guard hold(lock_);
  return store_->WriteGroup(record);
}

HRESULT CUserDirectory::DeleteGroup(const cvsec::DirectoryGroup& group) {
  GroupRecord record;
  const HRESULT hr = GroupRecordOf(group, &record);
  if (FAILED(hr)) return hr;
  std::lock_guard hold(lock_);
  return store_->RemoveGroup(record.id);
}

HRESULT CUserDirectory::SetMember(const cvsec::DirectoryGroup& group, const std::u16string& user, bool member) {
  GroupRecord record;
  const HRESULT hr = GroupRecordOf(group, &record);
  if (FAILED(hr)) return hr;
  std::lock_guard hold(lock_);
  return store_->SetMember(record.id, user, member);
}

HRESULT CUserDirectory::GroupMembers(const std::u16string& group, std::vector<std::u16string>* users) {
  users->clear();
  const auto found = FindGroup(group);
  if (!found) {
    const std::u16string text = u"The group '" + group + u"' is not known.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_GroupNotFound), u"UserDatabase", text.c_str());
  }
  if (IsOwnGroup(*found)) {
    GroupRecord record;
    const HRESULT hr = GroupRecordOf(*found, &record);
    if (FAILED(hr)) return hr;
    std::lock_guard hold(lock_);
    return store_->GroupMembers(record.id, users);
  }
  for (const auto& member : cvsec::DirectoryGroupMembers(*found))
    if (member.use == SidTypeUser) users->push_back(NameAfterDomain(member.domainAndName));
  return S_OK;
}

HRESULT CUserDirectory::ResolveAccount(const char16_t* logonName, cvsec::DirectoryUser* user) {
  const std::u16string given = logonName ? logonName : u"";
  const size_t slash = given.rfind(u'\\');
  // The server's own account: its maintenance programs and scheduled work log on under it.
  if (CvIEquals(given, kSystemAccount)) {
    *user = cvsec::DirectoryUser{u"SYSTEM", u"SYSTEM", 0, 0};
    return S_OK;
  }
  bool known = !given.empty();
  if (known && slash != given.npos) {
    const std::u16string domain = given.substr(0, slash);
    known = cvsec::IsThisComputerName(domain) || CvIEquals(domain, cvsec::AccountDomainName());
  }
  if (known) {
    if (auto found = FindUser(NameAfterDomain(given))) {
      *user = std::move(*found);
      return S_OK;
    }
  }
  const std::u16string text = u"The user '" + given + u"' is not known to the user database.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_UserNotFound), u"UserDatabase", text.c_str());
}

HRESULT CUserDirectory::Record(const std::u16string& account, UserRecord* record) {
  std::lock_guard hold(lock_);
  return store_->Read(account, record);
}

HRESULT CUserDirectory::SetRecord(const std::u16string& account, const UserRecord& record) {
  std::u16string oldName;
  HRESULT hr = WorkListName(account, &oldName);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard hold(lock_);
    for (const std::u16string& name : record.accounts) {
      std::u16string owner;
      if (FAILED(hr = store_->AccountOwner(name, &owner))) return hr;
      if (!owner.empty() && owner != account) {
        const std::u16string text = u"The account '" + name + u"' belongs to the user '" + owner + u"'.";
        return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", text.c_str());
      }
    }
    if (FAILED(hr = store_->Write(account, record))) return hr;
  }
  KsUserCacheRemove(account.c_str());
  KsWorkListNameCacheRemoveName(oldName.c_str());
  return S_OK;
}

HRESULT CUserDirectory::AccountOwner(const std::u16string& name, std::u16string* owner) {
  std::lock_guard hold(lock_);
  return store_->AccountOwner(name, owner);
}

HRESULT CUserDirectory::Subordinates(LONG manager, std::vector<std::u16string>* users) {
  std::lock_guard hold(lock_);
  return store_->Subordinates(manager, users);
}

HRESULT CUserDirectory::WorkListName(const std::u16string& account, std::u16string* name) {
  UserRecord record;
  const HRESULT hr = Record(account, &record);
  if (FAILED(hr)) return hr;
  *name = record.workListName.empty() ? account : record.workListName;
  return S_OK;
}

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

HRESULT CUserDirectory::CheckNameFree(const std::u16string& account, const std::u16string& name) {
  for (const cvsec::DirectoryUser& other : Users()) {
    if (other.name == account) continue;
    std::u16string otherName;
    const HRESULT hr = WorkListName(other.name, &otherName);
    if (FAILED(hr)) return hr;
    if (SameName(other.name, name) || SameName(otherName, name)) {
      const std::u16string message = u"The name '" + name + u"' is taken by the user '" + other.name + u"'.";
      return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", message.c_str());
    }
  }
  return S_OK;
}
