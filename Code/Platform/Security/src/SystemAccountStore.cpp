// The machine's accounts through the C library's name service (local files, and directory users on a joined
// machine). The reentrant calls grow their buffer until the record fits.
#include "AccountStore.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>

namespace cvsec {

namespace {

// Runs a *_r lookup with a growing buffer; false when there is no such entry or the lookup fails.
template <typename Record>
bool Lookup(const std::function<int(Record*, char*, size_t, Record**)>& call, Record* record,
            std::vector<char>* buffer) {
  buffer->resize(1024);
  for (;;) {
    Record* result = nullptr;
    const int rc = call(record, buffer->data(), buffer->size(), &result);
    if (rc == ERANGE && buffer->size() < (1u << 20)) {
      buffer->resize(buffer->size() * 4);
      continue;
    }
    return rc == 0 && result != nullptr;
  }
}

UserAccount FromPasswd(const passwd& pw) {
  std::string gecos = pw.pw_gecos ? pw.pw_gecos : "";
  return UserAccount{pw.pw_name, pw.pw_uid, pw.pw_gid, gecos.substr(0, gecos.find(',')), ""};
}

GroupAccount FromGroup(const group& gr) {
  GroupAccount account{gr.gr_name, gr.gr_gid, {}};
  for (char** m = gr.gr_mem; m && *m; ++m) account.members.emplace_back(*m);
  return account;
}

class SystemAccountStore : public AccountStore {
 public:
  std::optional<UserAccount> UserByName(const std::string& name) override {
    return User([&](passwd* r, char* b, size_t n, passwd** out) { return getpwnam_r(name.c_str(), r, b, n, out); });
  }
  std::optional<UserAccount> UserById(uint32_t uid) override {
    return User([&](passwd* r, char* b, size_t n, passwd** out) { return getpwuid_r(uid, r, b, n, out); });
  }
  std::optional<GroupAccount> GroupByName(const std::string& name) override {
    return Group([&](group* r, char* b, size_t n, group** out) { return getgrnam_r(name.c_str(), r, b, n, out); });
  }
  std::optional<GroupAccount> GroupById(uint32_t gid) override {
    return Group([&](group* r, char* b, size_t n, group** out) { return getgrgid_r(gid, r, b, n, out); });
  }

  std::vector<uint32_t> GroupIdsOf(const UserAccount& user) override {
    std::vector<gid_t> ids(32);
    int count = static_cast<int>(ids.size());
    while (getgrouplist(user.name.c_str(), user.gid, ids.data(), &count) < 0) {
      if (count <= static_cast<int>(ids.size())) count = static_cast<int>(ids.size()) * 2;
      ids.resize(count);
    }
    std::vector<uint32_t> result{user.gid};
    for (int i = 0; i < count; ++i) {
      if (ids[i] != user.gid) result.push_back(ids[i]);
    }
    return result;
  }

  // The name service's enumeration keeps one position per process: one enumeration at a time.
  std::vector<UserAccount> AllUsers() override {
    std::lock_guard<std::mutex> lock(EnumerationMutex());
    std::vector<UserAccount> users;
    std::vector<char> buffer(16384);
    passwd record{};
    passwd* result = nullptr;
    setpwent();
    for (;;) {
      const int rc = getpwent_r(&record, buffer.data(), buffer.size(), &result);
      if (rc == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 4);
        continue;
      }
      if (rc != 0 || !result) break;
      users.push_back(FromPasswd(record));
    }
    endpwent();
    return users;
  }

  std::vector<GroupAccount> AllGroups() override {
    std::lock_guard<std::mutex> lock(EnumerationMutex());
    std::vector<GroupAccount> groups;
    std::vector<char> buffer(16384);
    group record{};
    group* result = nullptr;
    setgrent();
    for (;;) {
      const int rc = getgrent_r(&record, buffer.data(), buffer.size(), &result);
      if (rc == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 4);
        continue;
      }
      if (rc != 0 || !result) break;
      groups.push_back(FromGroup(record));
    }
    endgrent();
    return groups;
  }

 private:
  static std::mutex& EnumerationMutex() {
    static std::mutex mutex;
    return mutex;
  }

  static std::optional<UserAccount> User(const std::function<int(passwd*, char*, size_t, passwd**)>& call) {
    passwd record{};
    std::vector<char> buffer;
    if (!Lookup<passwd>(call, &record, &buffer)) return std::nullopt;
    return FromPasswd(record);
  }
  static std::optional<GroupAccount> Group(const std::function<int(group*, char*, size_t, group**)>& call) {
    group record{};
    std::vector<char> buffer;
    if (!Lookup<group>(call, &record, &buffer)) return std::nullopt;
    return FromGroup(record);
  }
};

}  // namespace

std::unique_ptr<AccountStore> MakeSystemAccountStore() { return std::make_unique<SystemAccountStore>(); }

}  // namespace cvsec
