// Accounts read from a text file (see AccountStore.h). The file is read once, when the store is made.
#include "AccountStore.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace cvsec {

namespace {

std::vector<std::string> Split(const std::string& line, char separator, size_t maxFields) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < maxFields) {
    size_t end = line.find(separator, start);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::optional<uint32_t> ParseId(const std::string& text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

class FileAccountStore : public AccountStore {
 public:
  explicit FileAccountStore(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) Add(line);
  }

  std::optional<UserAccount> UserByName(const std::string& name) override {
    return Find(users_, [&](const UserAccount& u) { return u.name == name; });
  }
  std::optional<UserAccount> UserById(uint32_t uid) override {
    return Find(users_, [&](const UserAccount& u) { return u.uid == uid; });
  }
  std::optional<GroupAccount> GroupByName(const std::string& name) override {
    return Find(groups_, [&](const GroupAccount& g) { return g.name == name; });
  }
  std::optional<GroupAccount> GroupById(uint32_t gid) override {
    return Find(groups_, [&](const GroupAccount& g) { return g.gid == gid; });
  }

  std::vector<uint32_t> GroupIdsOf(const UserAccount& user) override {
    std::vector<uint32_t> ids{user.gid};
    for (const GroupAccount& g : groups_) {
      const bool member = std::find(g.members.begin(), g.members.end(), user.name) != g.members.end();
      if (member && g.gid != user.gid) ids.push_back(g.gid);
    }
    return ids;
  }

  std::vector<UserAccount> AllUsers() override { return users_; }
  std::vector<GroupAccount> AllGroups() override { return groups_; }

 private:
  template <typename T, typename Pred>
  static std::optional<T> Find(const std::vector<T>& items, Pred pred) {
    auto it = std::find_if(items.begin(), items.end(), pred);
    return it == items.end() ? std::nullopt : std::optional<T>(*it);
  }

  // Malformed lines are skipped: a test file with a typo shows up as a missing account.
  void Add(const std::string& line) {
    if (line.rfind("user:", 0) == 0) {
      std::vector<std::string> f = Split(line, ':', 6);  // the hash, last, may hold ':'
      std::optional<uint32_t> uid = f.size() == 6 ? ParseId(f[2]) : std::nullopt;
      std::optional<uint32_t> gid = f.size() == 6 ? ParseId(f[3]) : std::nullopt;
      if (uid && gid && !f[1].empty()) users_.push_back(UserAccount{f[1], *uid, *gid, f[4], f[5]});
    } else if (line.rfind("group:", 0) == 0) {
      std::vector<std::string> f = Split(line, ':', 4);
      std::optional<uint32_t> gid = f.size() == 4 ? ParseId(f[2]) : std::nullopt;
      if (!gid || f[1].empty()) return;
      GroupAccount group{f[1], *gid, {}};
      if (!f[3].empty()) group.members = Split(f[3], ',', SIZE_MAX);
      groups_.push_back(std::move(group));
    }
  }

  std::vector<UserAccount> users_;
  std::vector<GroupAccount> groups_;
};

}  // namespace

std::unique_ptr<AccountStore> MakeFileAccountStore(const std::string& path) {
  return std::make_unique<FileAccountStore>(path);
}

}  // namespace cvsec
